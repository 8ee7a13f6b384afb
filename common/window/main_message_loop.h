#ifndef COMMON_WINDOW_MAIN_MESSAGE_LOOP_H_
#define COMMON_WINDOW_MAIN_MESSAGE_LOOP_H_

#include <functional>

#include "include/cef_task.h"
#include "platform/app_window.h"

// The main thread's message loop. One exists at a time: the constructor makes
// it the process-wide instance and the destructor clears that again.
class MainMessageLoop {
 public:
  static MainMessageLoop* Get();

  // Blocks until Quit; answers the loop's exit code.
  virtual int Run() = 0;
  virtual void Quit() = 0;
  // Runs `task` on the main thread. Any thread may call.
  virtual void PostTask(CefRefPtr<CefTask> task) = 0;
  virtual bool RunsTasksOnCurrentThread() const = 0;
  virtual void SetCurrentModalDialog(platform::WidgetHandle dialog) = 0;

  virtual ~MainMessageLoop();

  // Wraps `closure` into a task and posts it.
  void PostClosure(std::function<void()> closure);

 protected:
  MainMessageLoop();

 private:
  MainMessageLoop(const MainMessageLoop&) = delete;
  MainMessageLoop& operator=(const MainMessageLoop&) = delete;
};

#endif  // COMMON_WINDOW_MAIN_MESSAGE_LOOP_H_
