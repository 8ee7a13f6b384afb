// The sub-process program's entry, shared by the zumovahelper program and the
// renderer module that WebKit loads into its web processes.
#include "include/cef_app.h"
#include "include/cef_command_line.h"
#include "libcef/engine/common/subprocess.h"
#include "platform/debug_output.h"
#include "subprocess/client_app_renderer.h"

int CefSubprocessEntry(int argc, char* argv[]) {
  CefEnableHighDPISupport();
  CefMainArgs main_args(argc, argv);
  CefRefPtr<CefCommandLine> command_line = CefCommandLine::CreateCommandLine();
  command_line->InitFromArgv(argc, argv);

  CefRefPtr<CefApp> app;
  if (client::ClientApp::GetProcessType(command_line) == client::ClientApp::RendererProcess) {
    platform::WriteDebugOutput("cef Render Process");
    app = new client::ClientAppRenderer();
  }
  const int exit_code = CefExecuteProcess(main_args, app, nullptr);
  return exit_code >= 0 ? exit_code : 0;
}
