#ifndef TESTING_SUPPORT_HANDLER_GATE_H_
#define TESTING_SUPPORT_HANDLER_GATE_H_

#include <glib.h>

#include <condition_variable>
#include <mutex>

namespace testing_support {

// Holds server handlers until opened; opening lets every held one go.
class Gate {
 public:
  void Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    ++waiting_;
    // A test thread pumping the main context looks at waiting() again.
    g_main_context_wakeup(nullptr);
    changed_.wait(lock, [this] { return open_; });
  }
  void Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  // How many handlers have come to the gate (held or let go since).
  int waiting() {
    std::lock_guard<std::mutex> lock(mutex_);
    return waiting_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
  int waiting_ = 0;
};

// Opens a gate when it goes out of scope (declare it after the server), so a
// test that stops early never leaves the server waiting on a held handler.
struct OpenOnExit {
  Gate* gate;
  ~OpenOnExit() { gate->Open(); }
};

}  // namespace testing_support

#endif  // TESTING_SUPPORT_HANDLER_GATE_H_
