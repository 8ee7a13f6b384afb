/*
 * Exercises the CefV8Context wrapper over a JavaScriptCore context. It covers how Eval and the
 * internal wrappers describe thrown exceptions, how Enter and Exit nest, and what happens once
 * cef_v8_internal::ReleaseContext drops a context. After release, the context and the object
 * values tried here answer with false or null, primitives keep their values, and the native
 * handler loses the context's reference. Further tests check that an object from a separate
 * JSCContext is not usable in this one. They also check that a value whose last reference drops on
 * another thread is finished later on the owning thread's main loop.
 */
#include <thread>

#include "cef/tests/v8/v8_test_fixture.h"

namespace {

using V8ContextTest = V8Test;

TEST_F(V8ContextTest, EvalReportsWhereTheScriptThrew) {
  CefRefPtr<CefV8Value> result;
  CefRefPtr<CefV8Exception> exception;
  EXPECT_FALSE(
      context_->Eval("var a = 1;\n  missing.call();\n", "file:///page.js", 10, result, exception));
  ASSERT_TRUE(exception);
  EXPECT_FALSE(result);
  EXPECT_EQ(exception->GetMessage().ToString(), "ReferenceError: Can't find variable: missing");
  EXPECT_EQ(exception->GetScriptResourceName().ToString(), "file:///page.js");
  EXPECT_EQ(exception->GetLineNumber(), 11);
  EXPECT_EQ(exception->GetSourceLine().ToString(), "  missing.call();");
  // The exception is not left pending.
  EXPECT_EQ(jsc_context_get_exception(js_), nullptr);
  // The same out parameters are reused: a successful Eval leaves exception null and result set,
  // instead of keeping what the failed call wrote.
  EXPECT_TRUE(context_->Eval("1 + 1", "", 1, result, exception));
  EXPECT_FALSE(exception);
  EXPECT_EQ(result->GetIntValue(), 2);
}

TEST_F(V8ContextTest, UncaughtExceptionIsDescribedForTheEngine) {
  JSCValue* ignored =
      jsc_context_evaluate_with_source_uri(js_,
                                           "function inner() { throw new RangeError('deep'); }\n"
                                           "function outer() { inner(); }\nouter();",
                                           -1, "file:///x.js", 1);
  // The evaluation result itself is unneeded; only the exception left pending on the context is
  // examined.
  g_object_unref(ignored);
  JSCException* thrown = jsc_context_get_exception(js_);
  ASSERT_TRUE(thrown);
  // Both wrappers are built while the exception is still pending on the context; it is cleared
  // only afterwards.
  CefRefPtr<CefV8Exception> exception = cef_v8_internal::WrapException(thrown);
  CefRefPtr<CefV8StackTrace> trace = cef_v8_internal::WrapStackTrace(thrown);
  jsc_context_clear_exception(js_);
  EXPECT_EQ(exception->GetMessage().ToString(), "RangeError: deep");
  EXPECT_EQ(exception->GetScriptResourceName().ToString(), "file:///x.js");
  EXPECT_EQ(exception->GetLineNumber(), 1);
  // Three frames are expected: inner, outer and the global code.
  EXPECT_EQ(trace->GetFrameCount(), 3);  // inner, outer, global code
}

TEST_F(V8ContextTest, EnterAndExitNest) {
  JSCContext* other_js = jsc_context_new();
  CefRefPtr<CefV8Context> other = cef_v8_internal::WrapContext(other_js);
  EXPECT_TRUE(CefV8Context::GetCurrentContext()->IsSame(context_));
  EXPECT_FALSE(context_->IsSame(other));
  ASSERT_TRUE(context_->Enter());
  ASSERT_TRUE(other->Enter());
  EXPECT_TRUE(CefV8Context::GetEnteredContext()->IsSame(other));
  // Exit fails on a context that has another entered above it, so exits must unwind in the reverse
  // order of Enter.
  EXPECT_FALSE(context_->Exit());  // not the innermost
  EXPECT_TRUE(other->Exit());
  EXPECT_TRUE(CefV8Context::GetCurrentContext()->IsSame(context_));
  // FindContext maps the raw JSCContext back to its wrapper until ReleaseContext removes that
  // mapping; after that the wrapper can no longer be entered.
  EXPECT_TRUE(cef_v8_internal::FindContext(other_js)->IsSame(other));
  cef_v8_internal::ReleaseContext(other);
  EXPECT_FALSE(cef_v8_internal::FindContext(other_js));
  EXPECT_FALSE(other->Enter());
  // The test created other_js, so it drops its own reference only after the wrapper has been
  // released.
  g_object_unref(other_js);
}

TEST_F(V8ContextTest, ReleasedContextFailsSafely) {
  CefRefPtr<RecordingHandler> handler = new RecordingHandler(
      [](const RecordingHandler::Call&, CefRefPtr<CefV8Value>& retval, CefString&) {
        retval = CefV8Value::CreateInt(1);
        return true;
      });
  CefRefPtr<CefV8Value> function = CefV8Value::CreateFunction("f", handler);
  context_->GetGlobal()->SetValue("f", function, V8_PROPERTY_ATTRIBUTE_NONE);
  CefRefPtr<CefV8Value> object = Run("var o = {a: 1}; o");
  CefRefPtr<CefV8Value> callback = Run("(function() { return 5; })");
  CefRefPtr<CefV8Value> number = Run("42");
  CefRefPtr<CefV8Value> global = context_->GetGlobal();
  // More than one reference shows that the bound function keeps the handler alive while the
  // context is live; this is compared after release below.
  ASSERT_FALSE(handler->HasOneRef());

  context_->Exit();
  cef_v8_internal::ReleaseContext(context_);

  EXPECT_FALSE(context_->IsValid());
  EXPECT_FALSE(context_->Enter());
  EXPECT_FALSE(context_->GetGlobal());
  CefRefPtr<CefV8Value> result;
  CefRefPtr<CefV8Exception> exception;
  EXPECT_FALSE(context_->Eval("1", "", 1, result, exception));
  EXPECT_FALSE(cef_v8_internal::FindContext(js_));

  // The object, the callback, the function and the global all belong to the released context, so
  // each access below is expected to fail.
  for (CefRefPtr<CefV8Value> v : {object, callback, function, global}) {
    EXPECT_FALSE(v->IsValid());
    EXPECT_FALSE(v->IsObject());
    EXPECT_FALSE(v->IsFunction());
    EXPECT_FALSE(v->GetValue("a"));
    EXPECT_FALSE(v->SetValue("a", number, V8_PROPERTY_ATTRIBUTE_NONE));
    EXPECT_FALSE(v->HasValue("a"));
    EXPECT_FALSE(v->DeleteValue("a"));
    std::vector<CefString> keys;
    EXPECT_FALSE(v->GetKeys(keys));
    EXPECT_FALSE(v->ExecuteFunction(nullptr, {}));
    EXPECT_FALSE(v->ExecuteFunctionWithContext(context_, nullptr, {}));
    EXPECT_FALSE(v->GetFunctionHandler());
  }
  // Primitives keep their values.
  EXPECT_TRUE(number->IsValid());
  EXPECT_EQ(number->GetIntValue(), 42);
  // The context no longer keeps the handler.
  EXPECT_TRUE(handler->HasOneRef());

  // The page's script object still exists here (the test holds it); calling
  // the native function now answers undefined without reaching the handler.
  JSCValue* answer = jsc_context_evaluate(js_, "typeof f()", -1);
  // jsc_value_to_string returns an allocated copy, which g_free must release.
  char* text = jsc_value_to_string(answer);
  EXPECT_STREQ(text, "undefined");
  g_free(text);
  g_object_unref(answer);
  EXPECT_TRUE(handler->calls.empty());
}

TEST_F(V8ContextTest, ObjectsOfAnotherScriptMachineDoNotCross) {
  JSCContext* other_js = jsc_context_new();  // its own virtual machine
  CefRefPtr<CefV8Context> other = cef_v8_internal::WrapContext(other_js);
  CefRefPtr<CefV8Value> foreign;
  CefRefPtr<CefV8Exception> exception;
  ASSERT_TRUE(other->Eval("({x: 1})", "", 1, foreign, exception));
  CefRefPtr<CefV8Value> probe = Run("(function(v) { return typeof v; })");
  // foreign was made in a different virtual machine, so the probe is expected to see it as
  // undefined rather than as an object.
  CefRefPtr<CefV8Value> seen = probe->ExecuteFunction(nullptr, {foreign});
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->GetStringValue().ToString(), "undefined");
  cef_v8_internal::ReleaseContext(other);
  g_object_unref(other_js);
}

TEST_F(V8ContextTest, LastReleaseOnAnotherThreadFinishesOnTheOwner) {
  CefRefPtr<CefV8Value> object = Run("({})");
  // join guarantees that the drop has happened on the other thread before the loop of this thread
  // is inspected.
  std::thread([moved = std::move(object)]() mutable { moved = nullptr; }).join();
  // The object waits for this thread's loop, where its context lives.
  EXPECT_TRUE(g_main_context_pending(nullptr));
  // Draining the loop runs the posted finish; afterwards nothing remains pending.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_FALSE(g_main_context_pending(nullptr));
}

}  // namespace
