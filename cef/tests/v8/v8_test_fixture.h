#ifndef CEF_TESTS_V8_V8_TEST_FIXTURE_H_
#define CEF_TESTS_V8_V8_TEST_FIXTURE_H_

#include <gtest/gtest.h>
#include <jsc/jsc.h>

#include <functional>
#include <string>
#include <vector>

#include "include/cef_v8.h"
#include "libcef/v8/v8_internal.h"

// A standalone script context, wrapped and entered for each test, released
// at the end.
class V8Test : public ::testing::Test {
 protected:
  void SetUp() override {
    js_ = jsc_context_new();
    context_ = cef_v8_internal::WrapContext(js_);
    ASSERT_TRUE(context_);
    ASSERT_TRUE(context_->Enter());
  }
  void TearDown() override { DestroyScript(); }

  // Releases the context and drops the script with everything it still
  // holds; a test may do so early to see what that frees.
  void DestroyScript() {
    if (!js_) return;
    while (CefV8Context::InContext()) CefV8Context::GetCurrentContext()->Exit();
    cef_v8_internal::ReleaseContext(context_);
    context_ = nullptr;
    g_object_unref(js_);
    js_ = nullptr;
    // Deletions handed to this thread's loop.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }

  // Runs |code| and answers its value; fails the test when it throws.
  CefRefPtr<CefV8Value> Run(const std::string& code) {
    CefRefPtr<CefV8Value> result;
    CefRefPtr<CefV8Exception> exception;
    bool ok = context_->Eval(code, "", 1, result, exception);
    EXPECT_TRUE(ok) << code << ": " << (exception ? exception->GetMessage().ToString() : "");
    return result;
  }
  std::string RunString(const std::string& code) {
    CefRefPtr<CefV8Value> result = Run(code);
    return result ? result->GetStringValue().ToString() : "<none>";
  }

  JSCContext* js_ = nullptr;
  CefRefPtr<CefV8Context> context_;
};

// A handler that records its calls and answers through |answer|.
class RecordingHandler : public CefV8Handler {
 public:
  struct Call {
    std::string name;
    CefV8ValueList arguments;
    CefRefPtr<CefV8Context> current;
    CefRefPtr<CefV8Value> object;
  };
  using Answer = std::function<bool(const Call&, CefRefPtr<CefV8Value>&, CefString&)>;

  explicit RecordingHandler(Answer answer = nullptr) : answer_(std::move(answer)) {}

  bool Execute(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
               CefRefPtr<CefV8Value>& retval, CefString& exception) override {
    calls.push_back({name.ToString(), arguments, CefV8Context::GetCurrentContext(), object});
    return answer_ ? answer_(calls.back(), retval, exception) : false;
  }

  std::vector<Call> calls;

 private:
  Answer answer_;
  IMPLEMENT_REFCOUNTING(RecordingHandler);
};

#endif  // CEF_TESTS_V8_V8_TEST_FIXTURE_H_
