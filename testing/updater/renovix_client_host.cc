// renovix_client_host <init json> <request> [text]
// Client end of the update library on a GLib main loop: initialises with the
// JSON text, registers the five client callbacks, sends one request ("check",
// "download" or "install") and prints every callback as one line:
//   ExitProcess <text> / NewVersionAvailable <text> / DownloadResult <text> /
//   PackageProgress <isall> <total> <now> <speed> / Error <text>
// It does not quit when asked to, so that the updater's forced end shows;
// it ends on its own after a minute.
#include <glib.h>
#include <stdio.h>

#include <string>

#include "updater/renovix.h"

namespace {

int PrintText(const char* name, const char* text) {
  printf("%s %s\n", name, text);
  fflush(stdout);
  return 0;
}

int OnExit(const char* text) { return PrintText("ExitProcess", text); }
int OnNewVersion(const char* text) { return PrintText("NewVersionAvailable", text); }
int OnResult(const char* text) { return PrintText("DownloadResult", text); }
int OnError(const char* text) { return PrintText("Error", text); }
int OnProgress(int isall, int total, int now, int speed) {
  printf("PackageProgress %d %d %d %d\n", isall, total, now, speed);
  fflush(stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  initMsgEngine(argv[1]);
  registerNotifyExitProcess(OnExit);
  registerNotifyNewVersionAvailable(OnNewVersion);
  registerNotifyDownloadResult(OnResult);
  registerNotifyPackageProgress(OnProgress);
  registerNotifyError(OnError);
  std::string request = argv[2];
  const char* text = argc > 3 ? argv[3] : "";
  if (request == "check") checkForUpdates(text);
  if (request == "download") startDownload(text);
  if (request == "install") startInstall();
  printf("Sent %s\n", request.c_str());
  fflush(stdout);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_timeout_add_seconds(
      60,
      [](gpointer l) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(l));
        return G_SOURCE_REMOVE;
      },
      loop);
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
  return 0;
}
