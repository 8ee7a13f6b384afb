#ifndef CEF_TESTING_UI_THREAD_TEST_H_
#define CEF_TESTING_UI_THREAD_TEST_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "libcef/task/task_internal.h"
#include "libcef/urlrequest/urlrequest_internal.h"

namespace cef_testing {

// The test thread is the UI thread; requests complete on it while it pumps.
// The transfer worker and the named threads are stopped after each test, and
// requests still loading then are dropped with them.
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

}  // namespace cef_testing

#endif  // CEF_TESTING_UI_THREAD_TEST_H_
