#ifndef UPDATER_MSG_CHANNEL_H_
#define UPDATER_MSG_CHANNEL_H_

#include <memory>

namespace helper {

// Carries the protocol's messages between the two ends.
class MsgChannel : public std::enable_shared_from_this<MsgChannel> {
 public:
  virtual ~MsgChannel() = default;
  virtual void init(int type, const char* identity) = 0;
  // The result carries no meaning for the protocol.
  virtual int send(int msgId, const char* text) = 0;
  virtual void onReceive(int msgId, const char* text) = 0;
  virtual void uninit() = 0;
};

}  // namespace helper

#endif  // UPDATER_MSG_CHANNEL_H_
