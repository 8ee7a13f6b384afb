#ifndef CEF_INCLUDE_CEF_APP_H_
#define CEF_INCLUDE_CEF_APP_H_

#include "include/cef_base.h"
#include "include/cef_browser_process_handler.h"
#include "include/cef_command_line.h"
#include "include/cef_render_process_handler.h"
#include "include/internal/cef_main_args.h"
#include "include/internal/cef_types_settings.h"

// The program's hooks into the layer, one per process kind.
class CefApp : public virtual CefBaseRefCounted {
 public:
  // Called in the browser process before the layer reads its command-line
  // switches; the application may add switches. `process_type` is empty.
  virtual void OnBeforeCommandLineProcessing(const CefString& process_type,
                                             CefRefPtr<CefCommandLine> command_line) {
    (void)process_type;
    (void)command_line;
  }
  virtual CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() { return nullptr; }
  virtual CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() { return nullptr; }
};

// Sub-process entry. Inside the engine's web process (the renderer module
// calls the program's entry with a renderer command line) it keeps the
// application as the renderer's and answers 0. Elsewhere, with a "type"
// switch there is no work for this process (the engine starts its own helper
// processes) and it answers 0; without one it answers -1: this is the browser
// process and start-up goes on.
int CefExecuteProcess(const CefMainArgs& args, CefRefPtr<CefApp> application,
                      void* windows_sandbox_info);

// Starts the layer in the browser process: GTK, the web context with the
// settings' folders, user agent, inspector port and renderer module, the UI
// and IO threads. Must be called on the main thread, once.
bool CefInitialize(const CefMainArgs& args, const CefSettings& settings,
                   CefRefPtr<CefApp> application, void* windows_sandbox_info);

// Closes what is left and stops the layer's threads. Main thread, after the
// message loop has returned.
void CefShutdown();

// Runs the main thread's loop until CefQuitMessageLoop.
void CefRunMessageLoop();
void CefQuitMessageLoop();

// GTK scales by the display's own factor (GDK_SCALE) in every process, so
// there is nothing to switch on; kept so start-up code reads the same.
void CefEnableHighDPISupport();

#endif  // CEF_INCLUDE_CEF_APP_H_
