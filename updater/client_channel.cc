/*
 * Implements the client end of the updater channel. init stores the type and identity, then
 * creates a named event and a window whose names derive from the identity. send starts the
 * optional crash reporter and then the updater program with a JSON command line. Copy-data window
 * messages are decoded and re-emitted through signal_ unless the channel is async. uninit, also
 * run by the destructor, destroys the window and closes the event.
 */
#include "updater/client_channel.h"

#include <unistd.h>

#include <climits>

#include "platform/module_folder.h"
#include "updater/channel_names.h"
#include "updater/copy_data.h"
#include "updater/json_text.h"
#include "updater/logger.h"
#include "updater/msg_engine.h"
#include "updater/protocol.h"

namespace helper {

ClientChannel::~ClientChannel() { uninit(); }

void ClientChannel::init(int type, const char* identity) {
  // A null identity leaves type_, identity_, the event and the window untouched.
  if (!identity) return;
  type_ = type;
  identity_ = identity;
  bool created = false;
  // event_owned_ is set only when this call reports that it created the event; otherwise it keeps
  // its value.
  if (event_.create(EventNameFor(identity_), &created) && created) event_owned_ = true;
  create(WindowTitleFor(identity_));
}

std::string ClientChannel::updaterCommandLine(int msgId, const char* text) const {
  Json::Value root(Json::objectValue);
  root["app"] = AppTypeName(kAppUpdater);
  root["identity"] = identity_;
  root["path"] = platform::ExecutablePath();
  root["logver"] = LogLevelName(Logger::instance().level());
  root["pid"] = static_cast<Json::Int>(::getpid());
  root["version"] = engine_.version();
  Json::Value param(Json::objectValue);
  param["msgId"] = msgId;
  // A null text becomes an empty message, and param nests msgId with it.
  param["message"] = text ? text : "";
  root["param"] = param;
  return WriteStyledJson(root);
}

int ClientChannel::send(int msgId, const char* text) {
  std::string command_line = updaterCommandLine(msgId, text);
  pid_t pid = -1;
  // The crash reporter starts only when a path is configured, and its failure does not stop the
  // updater launch.
  if (!engine_.crashReporterPath().empty() &&
      start_program_(engine_.crashReporterPath(), engine_.dumpServer(), &pid)) {
    ReapWhenEnded(pid);
  }
  // Returns 1 only when the updater process started; each started pid is passed to ReapWhenEnded.
  if (!start_program_(engine_.targetPath(), command_line, &pid)) return 0;
  ReapWhenEnded(pid);
  return 1;
}

bool ClientChannel::ProcessWindowMessage(uint32_t message, uintptr_t, intptr_t lParam,
                                         intptr_t& result, uint32_t mapId) {
  // Returning false leaves other messages and other map ids to other handlers.
  if (mapId != 0 || message != kWmCopyData) return false;
  const auto* record = reinterpret_cast<const CopyData*>(lParam);
  std::string text = TextOfCopyData(*record);
  // An id that does not fit an int is no id of the protocol; 0 is ignored.
  int id = record->dwData <= static_cast<uintptr_t>(INT_MAX) ? static_cast<int>(record->dwData) : 0;
  onReceive(id, text.c_str());
  // result is 1 for every handled copy-data message, including id 0.
  result = 1;
  return true;
}

void ClientChannel::onReceive(int msgId, const char* text) {
  // Async clients drop incoming messages without emitting.
  if (type_ == kAppClientAsync) return;
  // A callback may close or replace this channel; it lives until the
  // message has been handed on.
  std::shared_ptr<MsgChannel> keep_alive = weak_from_this().lock();
  signal_.emit(msgId, text);
}

void ClientChannel::uninit() {
  destroy();
  event_.close();
  event_owned_ = false;
}

}  // namespace helper
