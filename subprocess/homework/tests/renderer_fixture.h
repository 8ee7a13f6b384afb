#ifndef SUBPROCESS_HOMEWORK_TESTS_RENDERER_FIXTURE_H_
#define SUBPROCESS_HOMEWORK_TESTS_RENDERER_FIXTURE_H_

#include <glib.h>
#include <gtest/gtest.h>
#include <jsc/jsc.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "include/cef_v8.h"

// The test's thread as the renderer thread, with a standalone script
// context on it. Page functions made by PageFunction record each call with
// whether it ran on the renderer thread.
class RendererFixture : public ::testing::Test {
 protected:
  struct Call {
    std::string function;
    std::vector<int> ints;  // the integer arguments
    bool on_renderer_thread = false;
  };

  void SetUp() override;
  void TearDown() override;

  // A script function named `name` whose calls land in calls().
  CefRefPtr<CefV8Value> PageFunction(const std::string& name);
  // Runs renderer tasks until `done` answers true (false when it never does).
  bool RunUntil(const std::function<bool()>& done);
  // Runs `code` in the context.
  CefRefPtr<CefV8Value> Eval(const std::string& code);

  const std::vector<Call>& calls() const { return calls_; }
  size_t CountOf(const std::string& function) const;
  void ClearCalls() { calls_.clear(); }

  CefRefPtr<CefV8Context> context_;

 private:
  class Recorder;
  GMainContext* loop_ = nullptr;
  JSCContext* js_ = nullptr;
  std::vector<Call> calls_;
};

#endif  // SUBPROCESS_HOMEWORK_TESTS_RENDERER_FIXTURE_H_
