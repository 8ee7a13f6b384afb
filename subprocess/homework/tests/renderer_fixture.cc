/*
 * Makes the test's thread act as the renderer thread. SetUp creates a GLib main context and makes
 * it this thread's default, registers the thread as the renderer thread, and wraps a new
 * JavaScriptCore context as context_; TearDown undoes these steps in reverse order. Script
 * functions from PageFunction are backed by Recorder, which appends every call to calls_. RunUntil
 * drives the GLib loop while a test waits for posted tasks.
 */
#include "subprocess/homework/tests/renderer_fixture.h"

#include "include/cef_task.h"
#include "libcef/task/task_internal.h"
#include "libcef/v8/v8_internal.h"

class RendererFixture::Recorder : public CefV8Handler {
 public:
  explicit Recorder(std::vector<Call>* calls) : calls_(calls) {}
  // Records the function name, only the arguments that are integers (all others are dropped), and
  // whether the call ran on the renderer thread. It returns false and sets no return value.
  bool Execute(const CefString& name, CefRefPtr<CefV8Value>, const CefV8ValueList& arguments,
               CefRefPtr<CefV8Value>&, CefString&) override {
    Call call;
    call.function = name.ToString();
    for (const auto& argument : arguments)
      if (argument->IsInt()) call.ints.push_back(argument->GetIntValue());
    call.on_renderer_thread = CefCurrentlyOn(TID_RENDERER);
    calls_->push_back(call);
    return false;
  }

 private:
  // Points into the fixture's calls_, which the Recorder does not own.
  std::vector<Call>* calls_;
  IMPLEMENT_REFCOUNTING(Recorder);
};

void RendererFixture::SetUp() {
  loop_ = g_main_context_new();
  g_main_context_push_thread_default(loop_);
  ASSERT_TRUE(cef_task_internal::RegisterRendererThread());
  js_ = jsc_context_new();
  context_ = cef_v8_internal::WrapContext(js_);
}

void RendererFixture::TearDown() {
  // The context is released first. Then the loop is run without blocking until it has nothing left
  // to dispatch, so queued tasks still run while this thread is registered as the renderer thread
  // and while the JS context still exists.
  cef_v8_internal::ReleaseContext(context_);
  context_ = nullptr;
  while (g_main_context_iteration(loop_, FALSE)) {
  }
  cef_task_internal::UnregisterRendererThread();
  g_object_unref(js_);
  g_main_context_pop_thread_default(loop_);
  g_main_context_unref(loop_);
}

CefRefPtr<CefV8Value> RendererFixture::PageFunction(const std::string& name) {
  // The function is created inside the entered context and the context is exited again right
  // after, so calls made later from Eval run in the same context_.
  EXPECT_TRUE(context_->Enter());
  CefRefPtr<CefV8Value> function = CefV8Value::CreateFunction(name, new Recorder(&calls_));
  context_->Exit();
  return function;
}

bool RendererFixture::RunUntil(const std::function<bool()>& done) {
  // Returns false when done never answers true within the limit RunContextUntil is given.
  return cef_task_internal::RunContextUntil(loop_, done, 20000);
}

CefRefPtr<CefV8Value> RendererFixture::Eval(const std::string& code) {
  CefRefPtr<CefV8Value> result;
  CefRefPtr<CefV8Exception> exception;
  EXPECT_TRUE(context_->Eval(code, "", 1, result, exception))
      << code << ": " << (exception ? exception->GetMessage().ToString() : "");
  return result;
}

size_t RendererFixture::CountOf(const std::string& function) const {
  size_t n = 0;
  // A bool adds as 0 or 1, so n counts the calls whose name matches.
  for (const Call& call : calls_) n += call.function == function;
  return n;
}
