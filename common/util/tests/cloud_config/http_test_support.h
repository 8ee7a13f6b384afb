#ifndef COMMON_UTIL_TESTS_CLOUD_CONFIG_HTTP_TEST_SUPPORT_H_
#define COMMON_UTIL_TESTS_CLOUD_CONFIG_HTTP_TEST_SUPPORT_H_

#include "testing/support/refusing_port.h"
#include <arpa/inet.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

#include "libcef/task/task_internal.h"
#include "libcef/urlrequest/urlrequest_internal.h"

// The test thread is the UI thread; requests complete on it while it pumps.
// Requests still loading at the end are dropped with the transfer worker.
class UiThreadTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(cef_task_internal::InitUiThread()); }
  void TearDown() override {
    cef_urlrequest_internal::Shutdown();
    cef_task_internal::Shutdown();
  }

  // Pumps the UI thread until `done`; the bound only keeps a broken test from hanging.
  static bool PumpUntil(const std::function<bool()>& done, int64_t bound_ms = 20000) {
    return cef_task_internal::RunUiUntil(done, bound_ms);
  }
};

// Holds server handlers until opened; opening lets every held one go.
class Gate {
 public:
  void Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    ++waiting_;
    // A pumping UI thread looks at waiting() again.
    g_main_context_wakeup(nullptr);
    changed_.wait(lock, [this] { return open_; });
  }
  void Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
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

using testing_support::RefusingPort;

#endif  // COMMON_UTIL_TESTS_CLOUD_CONFIG_HTTP_TEST_SUPPORT_H_
