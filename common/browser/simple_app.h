#ifndef COMMON_BROWSER_SIMPLE_APP_H_
#define COMMON_BROWSER_SIMPLE_APP_H_

#include "include/cef_app.h"

// The browser process's application: adds the program's command-line
// switches before the engine reads them, reports the start once the engine is
// ready, and hands every new renderer its start-up data. No state besides its
// reference count.
class SimpleApp : public CefApp, public CefBrowserProcessHandler {
 public:
  SimpleApp();

  // CefApp
  void OnBeforeCommandLineProcessing(const CefString& process_type,
                                     CefRefPtr<CefCommandLine> command_line) override;
  CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() override { return this; }

  // CefBrowserProcessHandler
  void OnContextInitialized() override;
  void OnRenderProcessThreadCreated(CefRefPtr<CefListValue> extra_info) override;

 private:
  IMPLEMENT_REFCOUNTING(SimpleApp);
};

#endif  // COMMON_BROWSER_SIMPLE_APP_H_
