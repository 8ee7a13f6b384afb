// The frame's script context needs the script layer's complete types.
#include "cef/testing/fake_frame.h"

#include "include/cef_v8.h"

namespace cef_testing {

void FakeFrame::SetV8Context(CefRefPtr<CefV8Context> context) {
  std::lock_guard<std::mutex> hold(lock_);
  v8_context_ = context.get();
  v8_context_ref_ = context;
}

CefRefPtr<CefV8Context> FakeFrame::GetV8Context() {
  std::lock_guard<std::mutex> hold(lock_);
  return v8_context_;
}

}  // namespace cef_testing
