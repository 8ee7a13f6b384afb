#ifndef UPDATER_UPDATER_CHANNEL_H_
#define UPDATER_UPDATER_CHANNEL_H_

#include <string>

#include "updater/msg_channel.h"

namespace helper {

// The updater end's channel: each answer is one data record sent to the
// client's window, found by its title.
class UpdaterChannel : public MsgChannel {
 public:
  // How long a send waits for the client window to take the record.
  static constexpr int kSendTimeoutMs = 1000;

  explicit UpdaterChannel(int send_timeout_ms = kSendTimeoutMs)
      : send_timeout_ms_(send_timeout_ms) {}

  void init(int type, const char* identity) override;
  // 1 when the client window took the record, else 0 (the answer is lost).
  int send(int msgId, const char* text) override;
  void onReceive(int, const char*) override {}
  void uninit() override {}

 private:
  std::string identity_;
  int send_timeout_ms_;
};

}  // namespace helper

#endif  // UPDATER_UPDATER_CHANNEL_H_
