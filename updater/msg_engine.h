#ifndef UPDATER_MSG_ENGINE_H_
#define UPDATER_MSG_ENGINE_H_

#include <functional>
#include <memory>
#include <string>

#include "platform/thread_checker.h"
#include "updater/msg_channel.h"
#include "updater/msg_signal.h"
#include "updater/protocol.h"
#include "updater/renovix.h"

namespace helper {

// The one object behind the exports: the end's type and texts, the eight
// callbacks and the end's channel. It belongs to the thread that calls the
// exports (the one that called init last); on the client end received
// messages reach onmsg on that thread.
class MsgEngine : public SlotHolder {
 public:
  // How long the updater end waits after asking the client to quit.
  static constexpr int kExitWaitMs = 2000;
  using Wait = std::function<void(int milliseconds)>;

  static MsgEngine& instance();

  MsgEngine();
  ~MsgEngine() override;

  // Replaces the channel with one for `type` (0 or 2 client, 1 updater).
  void init(int type, const char* identity);
  void uninit();

  void setTargetPath(const std::string& path) { target_path_ = path; }
  const std::string& targetPath() const { return target_path_; }
  void setVersion(const std::string& version) { version_ = version; }
  const std::string& version() const { return version_; }
  void setCrashReporterPath(const std::string& path) { crash_reporter_path_ = path; }
  const std::string& crashReporterPath() const { return crash_reporter_path_; }
  void setDumpServer(const std::string& text) { dump_server_ = text; }
  const std::string& dumpServer() const { return dump_server_; }
  int appType() const { return app_type_; }
  bool hasChannel() const { return channel_ != nullptr; }
  MsgChannel* channel() const { return channel_.get(); }

  int checkForUpdates(const char* text) { return sendmsg(kMsgCheckUpdate, text); }
  int startDownload(const char* text) { return sendmsg(kMsgStartDownload, text); }
  int startInstall() { return sendmsg(kMsgStartInstall, nullptr); }
  int updateAvialable(const char* text) { return sendmsg(kMsgNewVersionAvailable, text); }
  int downloadResult(const char* text) { return sendmsg(kMsgDownloadResult, text); }
  int internalError(const char* text) { return sendmsg(kMsgError, text); }
  int downloadProgress(int isall, int total, int now, int speed);
  int exitProcess(const char* text);

  void onmsg(int msgId, const char* text);
  int sendmsg(int msgId, const char* text);

  NotifyTextCallback NewVersionAvailable = nullptr;
  NotifyProgressCallback PackageProgress = nullptr;
  NotifyTextCallback DownloadResult = nullptr;
  NotifyTextCallback Error = nullptr;
  NotifyVoidCallback StartInstall = nullptr;
  NotifyTextCallback StartDownload = nullptr;
  NotifyTextCallback CheckUpdate = nullptr;
  NotifyTextCallback ExitProcess = nullptr;

  // Replaces the updater end's pause after asking the client to quit.
  void setExitWait(Wait wait) { exit_wait_ = std::move(wait); }

 private:
  void clearCallbacks();

  int app_type_ = 0;
  std::string version_;
  std::string target_path_;
  std::string crash_reporter_path_;
  std::string dump_server_;
  std::shared_ptr<MsgChannel> channel_;
  Wait exit_wait_;
  platform::ThreadChecker owner_thread_;  // bound by init
};

}  // namespace helper

#endif  // UPDATER_MSG_ENGINE_H_
