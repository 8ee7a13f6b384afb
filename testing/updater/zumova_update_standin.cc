// Stand-in of the outside updater program. It is started by the client end
// of the update library with one argument, the JSON text of an updater end;
// it registers its request callbacks, lets initMsgEngine dispatch the
// request, answers over the channel and ends.
//
// What it answers is chosen by ZUMOVA_UPDATER_STANDIN (inherited from the
// client):
//   (unset)    check: the request text back as the version-check result;
//              download: progress (0,100,50,7), (1,100,100,0), then the result
//              {"success":1}; install: asks the client to quit ("install").
//   "argv"     check: its own command line back, as an error text.
//   "stall"    download: one progress notice (0,100,1,1), then waits to be
//              ended (at most a minute).
//   "error"    any request: the error text "updater failed".
//   "crash"    check: registers as a crash client of the crash-report server
//              on its fixed pipe (which the client end started just before
//              it), installs the crash-reporting library's exception handler
//              that has the server dump it, then crashes in WriteToNowhere.
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "crash_report/crash_report_server.h"
#include "crash_report/crashkit/crash_generation_client.h"
#include "updater/renovix.h"

namespace {

std::string g_command_line;

std::string Scenario() {
  const char* s = getenv("ZUMOVA_UPDATER_STANDIN");
  return s ? s : "";
}

// A real invalid access (not a sanitizer's report of one).
__attribute__((noinline, no_sanitize("undefined", "address"))) void WriteToNowhere() {
  static int* volatile nowhere = nullptr;
  *nowhere = 1;
}

// The crash-report server was started a moment before this process; its
// pipe may take a little while to appear. Gives up after about ten seconds.
int CrashAsACrashClient() {
  static crashkit::CrashGenerationClient client(kCrashPipeName);
  for (int i = 0; i < 1000 && !client.Register(); ++i) usleep(10000);
  if (!client.IsRegistered() || !client.InstallCrashHandler()) {
    return internalError("no crash-report server");
  }
  WriteToNowhere();
  return 0;
}

int OnCheckUpdate(const char* text) {
  if (Scenario() == "error") return internalError("updater failed");
  if (Scenario() == "crash") return CrashAsACrashClient();
  if (Scenario() == "argv") return internalError(g_command_line.c_str());
  return updateAvialable(text);
}

int OnStartDownload(const char*) {
  if (Scenario() == "error") return internalError("updater failed");
  if (Scenario() == "stall") {
    downloadProgress(0, 100, 1, 1);
    for (int i = 0; i < 60; ++i) sleep(1);
    return 0;
  }
  downloadProgress(0, 100, 50, 7);
  downloadProgress(1, 100, 100, 0);
  return downloadResult("{\"success\":1}");
}

int OnStartInstall() {
  if (Scenario() == "error") return internalError("updater failed");
  return exitProcess("install");
}

}  // namespace

int main(int argc, char** argv) {
  g_command_line = argc > 1 ? argv[1] : "";
  registerNotifyCheckUpdate(OnCheckUpdate);
  registerNotifyStartDownload(OnStartDownload);
  registerNotifyStartInstall(OnStartInstall);
  initMsgEngine(g_command_line.c_str());
  selfquit();
  return 0;
}
