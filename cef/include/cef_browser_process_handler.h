#ifndef CEF_INCLUDE_CEF_BROWSER_PROCESS_HANDLER_H_
#define CEF_INCLUDE_CEF_BROWSER_PROCESS_HANDLER_H_

#include "include/cef_base.h"
#include "include/cef_values.h"

// Browser-process events of the application.
class CefBrowserProcessHandler : public virtual CefBaseRefCounted {
 public:
  // UI thread, once, when the layer is ready to create browsers.
  virtual void OnContextInitialized() {}
  // Called when the engine is about to start a renderer process; what the
  // handler puts into `extra_info` reaches that renderer's
  // OnRenderThreadCreated. Runs on the UI thread here.
  virtual void OnRenderProcessThreadCreated(CefRefPtr<CefListValue> extra_info) {
    (void)extra_info;
  }
};

#endif  // CEF_INCLUDE_CEF_BROWSER_PROCESS_HANDLER_H_
