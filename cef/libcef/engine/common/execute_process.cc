/*
 * Implements CefExecuteProcess for a layer whose renderer runs inside the engine's web process.
 * While a capture is open, the application passed in is stored under the mutex and nothing runs.
 * Otherwise the command line picks the process kind: the crash handler runs, any other typed
 * process exits, and the main process is sent on.
 */
#include <mutex>

#include "include/cef_app.h"
#include "include/cef_command_line.h"
#include "libcef/crash/reporter/handler_process.h"
#include "libcef/engine/common/subprocess.h"

namespace cef_engine {
namespace {

std::mutex g_mutex;
bool g_in_renderer_entry = false;
CefRefPtr<CefApp> g_renderer_app;

}  // namespace

void BeginRendererCapture() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_in_renderer_entry = true;
  // Clears any application left from an earlier capture, so EndRendererCapture answers null when
  // the entry gave none.
  g_renderer_app = nullptr;
}

CefRefPtr<CefApp> EndRendererCapture() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_in_renderer_entry = false;
  CefRefPtr<CefApp> app = g_renderer_app;
  g_renderer_app = nullptr;
  return app;
}

}  // namespace cef_engine

int CefExecuteProcess(const CefMainArgs& args, CefRefPtr<CefApp> application,
                      void* /*windows_sandbox_info*/) {
  {
    std::lock_guard<std::mutex> lock(cef_engine::g_mutex);
    if (cef_engine::g_in_renderer_entry) {
      cef_engine::g_renderer_app = application;
      return 0;
    }
  }
  CefRefPtr<CefCommandLine> command_line = CefCommandLine::CreateCommandLine();
  command_line->InitFromArgv(args.argc, args.argv);
  if (command_line->GetSwitchValue("type") == cef_crash::kHandlerProcessType)
    return cef_crash::RunHandlerProcess(command_line);
  // -1 tells the caller it is the main process and should go on; any other typed process has
  // nothing to run here and ends with 0.
  return command_line->HasSwitch("type") ? 0 : -1;
}

void CefEnableHighDPISupport() {}
