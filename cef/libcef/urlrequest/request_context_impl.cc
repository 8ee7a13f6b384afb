/*
 * Supplies the single process-wide request context.
 */
#include "include/cef_request_context.h"

namespace {

class GlobalRequestContext : public CefRequestContext {
 public:
  bool IsSame(CefRefPtr<CefRequestContext> other) override { return other.get() == this; }
  bool IsGlobal() override { return true; }

 private:
  IMPLEMENT_REFCOUNTING(GlobalRequestContext);
};

}  // namespace

CefRefPtr<CefRequestContext> CefRequestContext::GetGlobalContext() {
  // One context for the whole process, kept until exit.
  static CefRequestContext* global = [] {
    CefRequestContext* context = new GlobalRequestContext();
    context->AddRef();
    return context;
  }();
  return global;
}
