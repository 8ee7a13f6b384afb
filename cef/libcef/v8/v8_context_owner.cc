// The browser and frame a context belongs to. Kept apart because only this
// file needs their complete types.
#include "include/cef_browser.h"
#include "include/cef_frame.h"

#include "libcef/v8/v8_context_impl.h"
#include "libcef/v8/v8_internal.h"

struct ContextOwner {
  CefRefPtr<CefBrowser> browser;
  CefRefPtr<CefFrame> frame;
};

void DestroyContextOwner(ContextOwner* owner) { delete owner; }

CefRefPtr<CefBrowser> CefV8ContextImpl::GetBrowser() {
  if (!js_ || !owner_) return nullptr;
  return owner_->browser;
}

CefRefPtr<CefFrame> CefV8ContextImpl::GetFrame() {
  if (!js_ || !owner_) return nullptr;
  return owner_->frame;
}

namespace cef_v8_internal {

CefRefPtr<CefV8Context> WrapContext(JSCContext* context, CefRefPtr<CefBrowser> browser,
                                    CefRefPtr<CefFrame> frame) {
  if (!context) return nullptr;
  return MakeContext(context, new ContextOwner{browser, frame});
}

}  // namespace cef_v8_internal
