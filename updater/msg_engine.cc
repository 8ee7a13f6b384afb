/*
 * Implements the engine behind the exports. init builds a client or updater channel and replaces
 * the old one. The send helpers all funnel through sendmsg to that channel. onmsg turns received
 * message ids into calls of the registered callbacks, and only the client channel's signal is
 * connected to it here. exitProcess combines a quit message to the client with ending the
 * processes run from the target path.
 */
#include "updater/msg_engine.h"

#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "updater/client_channel.h"
#include "updater/json_text.h"
#include "updater/logger.h"
#include "updater/process_kill.h"
#include "updater/updater_channel.h"

namespace helper {
namespace {

void SleepFor(int milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  // A path that is empty, missing or not a regular file gives false, so exitProcess then ends
  // nothing.
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

MsgEngine& MsgEngine::instance() {
  static MsgEngine engine;
  return engine;
}

MsgEngine::MsgEngine() : exit_wait_(SleepFor) {}

MsgEngine::~MsgEngine() {
  if (channel_) {
    channel_->uninit();
    channel_.reset();
  }
}

void MsgEngine::init(int type, const char* identity) {
  owner_thread_.Detach();  // the caller becomes the owner
  DCHECK_ON_BOUND_THREAD(owner_thread_);
  std::shared_ptr<MsgChannel> channel;
  if (type == kAppClient || type == kAppClientAsync) {
    auto client = std::make_shared<ClientChannel>(*this);
    client->messageSignal().connect(this, &MsgEngine::onmsg);
    channel = client;
  } else if (type == kAppUpdater) {
    channel = std::make_shared<UpdaterChannel>();
  } else {
    // An unknown type leaves the current channel and app type as they were.
    Log("helper::MsgEngine::init", __LINE__, kLogError, "init app error:%d", type);
    return;
  }
  // The old channel goes first, so that the new one can take the same names.
  if (channel_) channel_->uninit();
  channel_ = std::move(channel);
  app_type_ = type;
  Log("helper::MsgEngine::init", __LINE__, kLogVerbose, "app:%s ---engine init param:%s\n",
      AppTypeName(type), identity ? identity : "");
  channel_->init(type, identity);
}

void MsgEngine::uninit() {
  DCHECK_ON_BOUND_THREAD(owner_thread_);
  if (channel_) {
    channel_->uninit();
    channel_.reset();
  }
  // Only the callbacks are reset; the target path, version and other texts survive until they are
  // set again.
  clearCallbacks();
  Log("helper::MsgEngine::uninit", __LINE__, kLogVerbose, "app:%s uninit msg engine\n",
      AppTypeName(app_type_));
}

void MsgEngine::clearCallbacks() {
  NewVersionAvailable = nullptr;
  PackageProgress = nullptr;
  DownloadResult = nullptr;
  Error = nullptr;
  StartInstall = nullptr;
  StartDownload = nullptr;
  CheckUpdate = nullptr;
  ExitProcess = nullptr;
}

int MsgEngine::sendmsg(int msgId, const char* text) {
  DCHECK_ON_BOUND_THREAD(owner_thread_);
  // Without a channel, before init or after uninit, nothing is sent and 0 is returned.
  if (!channel_) return 0;
  Log("helper::MsgEngine::sendmsg", __LINE__, kLogVerbose, "app:%s send msg id:%d msg:%s\n",
      AppTypeName(app_type_), msgId, text ? text : "null");
  // The channel stays alive through the send even if it is replaced meanwhile.
  std::shared_ptr<MsgChannel> channel = channel_;
  return channel->send(msgId, text);
}

int MsgEngine::downloadProgress(int isall, int total, int now, int speed) {
  Json::Value progress(Json::objectValue);
  progress["isall"] = isall;
  progress["total"] = total;
  progress["now"] = now;
  progress["speed"] = speed;
  // Example: (1, 100, 50, 10) is sent as a styled object with the keys isall, now, speed and total
  // in that order, one per line.
  return sendmsg(kMsgPackageProgress, WriteStyledJson(progress).c_str());
}

int MsgEngine::exitProcess(const char* text) {
  if (app_type_ == kAppUpdater) {
    sendmsg(kMsgExitProcess, text);
    // The client is asked to quit and given kExitWaitMs, or whatever wait setExitWait installed,
    // before any process is ended; the client end skips both steps.
    exit_wait_(kExitWaitMs);
  }
  // Returns whatever TerminateProcessesByPath reports, or 0 when there is no target file.
  if (IsRegularFile(target_path_)) return TerminateProcessesByPath(target_path_);
  return 0;
}

void MsgEngine::onmsg(int msgId, const char* text) {
  DCHECK_ON_BOUND_THREAD(owner_thread_);
  // Callbacks are therefore never handed a null text.
  if (!text) text = "";
  Log("helper::MsgEngine::onmsg", __LINE__, kLogVerbose, "app:%s onrecive msg id:%d msg:%s\n",
      AppTypeName(app_type_), msgId, text);
  switch (msgId) {
    case kMsgExitProcess:
      if (ExitProcess) ExitProcess(text);
      break;
    case kMsgPackageProgress:
      if (PackageProgress) {
        Json::Value progress;
        // A malformed or partial text still yields the members read so far; each missing or
        // non-numeric one is passed as 0.
        ParseJsonObject(text, &progress);
        PackageProgress(IntMember(progress, "isall"), IntMember(progress, "total"),
                        IntMember(progress, "now"), IntMember(progress, "speed"));
      }
      break;
    case kMsgNewVersionAvailable:
      if (NewVersionAvailable) NewVersionAvailable(text);
      break;
    case kMsgCheckUpdate:
      if (CheckUpdate) CheckUpdate(text);
      break;
    case kMsgStartInstall:
      if (StartInstall) StartInstall();
      break;
    case kMsgStartDownload:
      if (StartDownload) StartDownload(text);
      break;
    case kMsgDownloadResult:
      if (DownloadResult) DownloadResult(text);
      break;
    case kMsgError:
      if (Error) Error(text);
      break;
    // Unknown ids are ignored.
    default:
      break;
  }
}

}  // namespace helper
