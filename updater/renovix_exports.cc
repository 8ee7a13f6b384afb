// The library's exported functions. Each acts on the one engine; none lets
// an exception out to its C caller.
#include "updater/renovix.h"

#include "updater/json_text.h"
#include "updater/logger.h"
#include "updater/msg_engine.h"
#include "updater/protocol.h"
#include "updater/work_folder.h"

using helper::MsgEngine;

namespace {

// Every exported function acts on this one process-wide engine, so a callback registered through
// one export is what the engine's later work uses.
MsgEngine& Engine() { return MsgEngine::instance(); }

// Runs `body`; an exception (only running out of memory can raise one) ends
// in `fallback` instead of crossing into the C caller.
template <typename F>
int Guarded(F body, int fallback = 0) {
  try {
    return body();
  } catch (...) {
    return fallback;
  }
}

int InitMsgEngine(const char* json) {
  Json::Value root;
  // A null text is parsed as an empty string rather than dereferenced.
  helper::ParseJsonObject(json ? json : "", &root);
  std::string app = helper::StringMember(root, "app");
  std::string identity = helper::StringMember(root, "identity");
  std::string path = helper::StringMember(root, "path");
  std::string logver = helper::StringMember(root, "logver");
  std::string version = helper::StringMember(root, "version");
  // find looks the member up without adding it to root and gives null when it is absent; "param" +
  // 5 marks the end of the five-letter key.
  const Json::Value* param = root.find("param", "param" + 5);

  // The level is set before the identity check, so even the error below is filtered by the level
  // the caller named.
  helper::Logger::instance().configure(helper::LogLevelFromName(logver));
  if (identity.empty()) {
    helper::Log("initMsgEngine", __LINE__, helper::kLogError, "identity:*** needed\n");
    return -1;
  }
  int type = helper::AppTypeFromName(app);
  MsgEngine& engine = Engine();
  // init and setVersion run before the path check, so an empty path returns -1 with the engine
  // already initialized for this identity.
  engine.init(type, identity.c_str());
  engine.setVersion(version);
  if (path.empty()) {
    helper::Log("initMsgEngine", __LINE__, helper::kLogVerbose, "path is empty");
    return -1;
  }
  // Only the updater keeps path as its target program; any other app type passes the dump server
  // to the engine and hands path and identity to copyFile.
  if (type == helper::kAppUpdater) {
    engine.setTargetPath(path);
  } else {
    engine.setDumpServer(helper::StringMember(root, "dumpserver"));
    helper::copyFile(engine, path, identity);
  }
  // An optional, non-null "param" object is handed to engine.onmsg as one message built from its
  // msgId and message members.
  if (param && !param->isNull()) {
    int msgId = helper::IntMember(*param, "msgId");
    std::string message = helper::StringMember(*param, "message");
    engine.onmsg(msgId, message.c_str());
  }
  return 0;
}

}  // namespace

extern "C" {

int initMsgEngine(const char* json) {
  // A caught exception reads as -1, the same result as an initialization that fails, rather than
  // Guarded's default 0.
  return Guarded([json] { return InitMsgEngine(json); }, -1);
}

// Each register call stores the callback in the engine's field of that kind, replacing whatever
// was registered there before.
void registerNotifyExitProcess(NotifyTextCallback callback) { Engine().ExitProcess = callback; }
void registerNotifyNewVersionAvailable(NotifyTextCallback callback) {
  Engine().NewVersionAvailable = callback;
}
void registerNotifyPackageProgress(NotifyProgressCallback callback) {
  Engine().PackageProgress = callback;
}
void registerNotifyDownloadResult(NotifyTextCallback callback) {
  Engine().DownloadResult = callback;
}
void registerNotifyError(NotifyTextCallback callback) { Engine().Error = callback; }
void registerNotifyCheckUpdate(NotifyTextCallback callback) { Engine().CheckUpdate = callback; }
void registerNotifyStartDownload(NotifyTextCallback callback) { Engine().StartDownload = callback; }
void registerNotifyStartInstall(NotifyVoidCallback callback) { Engine().StartInstall = callback; }

int checkForUpdates(const char* text) {
  return Guarded([&] { return Engine().checkForUpdates(text); });
}
int startDownload(const char* text) {
  return Guarded([&] { return Engine().startDownload(text); });
}
int startInstall(void) {
  return Guarded([&] { return Engine().startInstall(); });
}
int updateAvialable(const char* text) {
  return Guarded([&] { return Engine().updateAvialable(text); });
}
int downloadProgress(int isall, int total, int now, int speed) {
  return Guarded([&] { return Engine().downloadProgress(isall, total, now, speed); });
}
int downloadResult(const char* text) {
  return Guarded([&] { return Engine().downloadResult(text); });
}
int internalError(const char* text) {
  return Guarded([&] { return Engine().internalError(text); });
}
int exitProcess(const char* text) {
  // Like initMsgEngine, exitProcess reports -1 when an exception is caught; the other calls report
  // 0.
  return Guarded([&] { return Engine().exitProcess(text); }, -1);
}

// Shuts the engine down through uninit and answers 0 unless an exception was caught.
int selfquit(void) {
  return Guarded([] {
    Engine().uninit();
    return 0;
  });
}

}  // extern "C"
