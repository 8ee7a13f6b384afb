#ifndef UPDATER_TESTS_SUPPORT_WINDOW_THREAD_H_
#define UPDATER_TESTS_SUPPORT_WINDOW_THREAD_H_

#include <glib.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "updater/copy_data.h"
#include "updater/msg_window.h"

namespace renovix_test {

// A message window of the given title served by a thread of its own (with
// its own main context), recording every data record it receives. Lets a
// test send to a window from its own thread without waiting on itself.
class WindowThread {
 public:
  struct Record {
    uintptr_t id;
    uint32_t size;
    std::string text;
  };

  // `record_timeout_ms` > 0 shortens the time a sender has for its record.
  explicit WindowThread(const std::string& title, int record_timeout_ms = 0) {
    thread_ = std::thread([this, title, record_timeout_ms] { run(title, record_timeout_ms); });
    std::unique_lock<std::mutex> lock(mutex_);
    ready_cv_.wait(lock, [this] { return ready_; });
  }
  ~WindowThread() {
    GMainLoop* loop = nullptr;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      loop = g_main_loop_ref(loop_);
    }
    // Held until the thread is joined: once the loop quits, the thread lets go
    // of the context, and the quit source's last unref below locks it.
    GMainContext* context = g_main_context_ref(g_main_loop_get_context(loop));
    // Quits from inside the loop, so a quit cannot come before the loop runs.
    GSource* quit = g_idle_source_new();
    g_source_set_callback(
        quit,
        [](gpointer l) -> gboolean {
          g_main_loop_quit(static_cast<GMainLoop*>(l));
          return G_SOURCE_REMOVE;
        },
        loop, reinterpret_cast<GDestroyNotify>(g_main_loop_unref));
    g_source_attach(quit, context);
    g_source_unref(quit);
    thread_.join();
    g_main_context_unref(context);
  }

  bool created() const { return created_; }
  std::vector<Record> records() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return records_;
  }

 private:
  class RecordingWindow : public helper::MsgWindow {
   public:
    explicit RecordingWindow(WindowThread* owner) : owner_(owner) {}
    bool ProcessWindowMessage(uint32_t message, uintptr_t, intptr_t lParam, intptr_t& result,
                              uint32_t) override {
      if (message != helper::kWmCopyData) return false;
      const auto* data = reinterpret_cast<const helper::CopyData*>(lParam);
      std::lock_guard<std::mutex> lock(owner_->mutex_);
      owner_->records_.push_back({data->dwData, data->cbData, helper::TextOfCopyData(*data)});
      result = 1;
      return true;
    }

   private:
    WindowThread* owner_;
  };

  void run(const std::string& title, int record_timeout_ms) {
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    RecordingWindow window(this);
    if (record_timeout_ms > 0) window.setIncompleteRecordTimeout(record_timeout_ms);
    created_ = window.create(title);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      loop_ = g_main_loop_new(context, FALSE);
      ready_ = true;
    }
    ready_cv_.notify_all();
    g_main_loop_run(loop_);
    window.destroy();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      g_main_loop_unref(loop_);
      loop_ = nullptr;
    }
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
  }

  mutable std::mutex mutex_;
  std::condition_variable ready_cv_;
  bool ready_ = false;
  bool created_ = false;
  GMainLoop* loop_ = nullptr;
  std::vector<Record> records_;
  std::thread thread_;
};

}  // namespace renovix_test

#endif  // UPDATER_TESTS_SUPPORT_WINDOW_THREAD_H_
