#ifndef CEF_INCLUDE_CEF_TASK_H_
#define CEF_INCLUDE_CEF_TASK_H_

#include <cstdint>

#include "include/cef_base.h"

// The named threads of the layer. Only TID_UI, TID_IO and TID_RENDERER are
// ever running here; posting to any other id answers false.
typedef enum {
  // The main thread of the browser process: the GLib default main context.
  TID_UI,
  TID_FILE_BACKGROUND,
  TID_FILE = TID_FILE_BACKGROUND,
  TID_FILE_USER_VISIBLE,
  TID_FILE_USER_BLOCKING,
  TID_PROCESS_LAUNCHER,
  // A thread of the layer with its own main context, started when first used.
  TID_IO,
  // The main thread of the web process.
  TID_RENDERER,
} cef_thread_id_t;

typedef cef_thread_id_t CefThreadId;

// A unit of work run on a named thread.
class CefTask : public virtual CefBaseRefCounted {
 public:
  virtual void Execute() = 0;
};

// Posts tasks to one named thread. A runner may be used from any thread.
// Tasks posted through the same runner run in the order they were posted,
// and never inside the call that posts them.
class CefTaskRunner : public virtual CefBaseRefCounted {
 public:
  // The runner of the named thread the caller is on, or null.
  static CefRefPtr<CefTaskRunner> GetForCurrentThread();
  // The runner of a named thread (null for an id that is not a thread id).
  static CefRefPtr<CefTaskRunner> GetForThread(CefThreadId threadId);

  virtual bool IsSame(CefRefPtr<CefTaskRunner> that) = 0;
  virtual bool BelongsToCurrentThread() = 0;
  virtual bool BelongsToThread(CefThreadId threadId) = 0;
  // False when the thread is not running; the task is then released unrun.
  virtual bool PostTask(CefRefPtr<CefTask> task) = 0;
  virtual bool PostDelayedTask(CefRefPtr<CefTask> task, int64_t delay_ms) = 0;
};

// True when the caller runs on the named thread.
bool CefCurrentlyOn(CefThreadId threadId);

// Queue `task` on the named thread; false when that thread is not running.
bool CefPostTask(CefThreadId threadId, CefRefPtr<CefTask> task);
bool CefPostDelayedTask(CefThreadId threadId, CefRefPtr<CefTask> task, int64_t delay_ms);

#endif  // CEF_INCLUDE_CEF_TASK_H_
