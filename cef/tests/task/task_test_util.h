#ifndef CEF_TESTS_TASK_TASK_TEST_UTIL_H_
#define CEF_TESTS_TASK_TASK_TEST_UTIL_H_

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include "include/cef_task.h"
#include "libcef/task/task_internal.h"

// Binds the test thread as TID_UI for each test and shuts the threads down after.
class UiThreadTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(cef_task_internal::InitUiThread()); }
  void TearDown() override { cef_task_internal::Shutdown(); }

  // Runs the UI context until `done`; the bound only stops a broken test from hanging.
  static bool PumpUntil(const std::function<bool()>& done) {
    return cef_task_internal::RunUiUntil(done, 20000);
  }
};

// A task that counts how often it ran and whether it was released.
class CountingTask : public CefTask {
 public:
  CountingTask(std::atomic<int>* runs, std::atomic<int>* releases)
      : runs_(runs), releases_(releases) {}
  ~CountingTask() override { ++*releases_; }
  void Execute() override { ++*runs_; }

 private:
  std::atomic<int>* runs_;
  std::atomic<int>* releases_;
  IMPLEMENT_REFCOUNTING(CountingTask);
};

#endif  // CEF_TESTS_TASK_TASK_TEST_UTIL_H_
