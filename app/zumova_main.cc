// The main program: the browser process with the main window.

#include <cstdio>
#include <memory>

#include "app/single_instance.h"
#include "app/startup_settings.h"
#include "common/browser/class_event_gate.h"
#include "common/browser/program_hosts.h"
#include "common/browser/simple_app.h"
#include "common/browser/update_client.h"
#include "common/util/analytics/report_wrapper.h"
#include "common/util/debug_log.h"
#include "common/util/machine_id.h"
#include "common/window/main_message_loop_std.h"
#include "include/cef_app.h"
#include "include/cef_command_line.h"
#include "include/cef_crash_util.h"
#include "include/cef_request_handler.h"
#include "platform/debug_output.h"
#include "win/window/root_window_win.h"

int main(int argc, char* argv[]) {
  CefEnableHighDPISupport();

  CefMainArgs main_args(argc, argv);
  CefRefPtr<CefCommandLine> command_line = CefCommandLine::CreateCommandLine();
  command_line->InitFromArgv(argc, argv);

  CefRefPtr<SimpleApp> app;
  // No "type" switch: the browser process.
  if (!command_line->HasSwitch("type")) {
    EnsureSingleInstance();
    platform::WriteDebugOutput("cef Main Process");
    app = new SimpleApp();
  } else {
    const int exit_code = CefExecuteProcess(main_args, nullptr, nullptr);
    if (exit_code >= 0) return exit_code;
  }

  const CefSettings settings = BuildSettings(CurrentStartupInputs());
  if (settings.remote_debugging_port > 0) {
    // The inspector asks no one who connects: any process of any user here
    // can drive the pages, and through them the native bridge.
    DebugLog(
        "remote debugging: the inspector on 127.0.0.1:%d is open to every local user, "
        "without authentication",
        settings.remote_debugging_port);
  }

  auto message_loop = std::make_unique<MainMessageLoopStd>();

  // The engine offers the client handler only the requests it was told to
  // watch: the class-events poll of the learning service.
  CefRegisterInterceptPattern(ClassEventUrlPattern(LearningServiceHost()));

  if (!CefInitialize(main_args, settings, app.get(), nullptr)) {
    DebugLog("CefInitialize failed");
    std::fprintf(stderr,
                 "zumova: the browser engine did not start (is there a display?); exiting\n");
    return 1;
  }

  UpdateClient::GetInstance().Init();

  CefSetCrashKeyValue("machineId", GetMachineId());

  RootWindowWin root_window;
  root_window.Init();

  message_loop->Run();

  // The update client belongs to the UI thread, which ends with the layer.
  UpdateClient::GetInstance().Shutdown();
  CefShutdown();
  message_loop.reset();

  if (!WaitForReportTasks(kReportExitWaitMs)) DebugLog("analytics not flushed before exit");
  return 0;
}
