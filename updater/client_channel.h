#ifndef UPDATER_CLIENT_CHANNEL_H_
#define UPDATER_CLIENT_CHANNEL_H_

#include <string>

#include "updater/msg_channel.h"
#include "updater/msg_signal.h"
#include "updater/msg_window.h"
#include "updater/named_event.h"
#include "updater/shell_run.h"

namespace helper {

class MsgEngine;

// The client end's channel: answers arrive at its hidden window; every
// request starts a new updater process whose one argument is the request.
class ClientChannel : public MsgWindow, public MsgChannel, public SlotHolder {
 public:
  explicit ClientChannel(MsgEngine& engine) : engine_(engine) {}
  ~ClientChannel() override;

  void init(int type, const char* identity) override;
  int send(int msgId, const char* text) override;
  void onReceive(int msgId, const char* text) override;
  void uninit() override;

  bool ProcessWindowMessage(uint32_t message, uintptr_t wParam, intptr_t lParam, intptr_t& result,
                            uint32_t mapId) override;

  // Every received message, unless the channel drops it.
  MsgSignal& messageSignal() { return signal_; }
  bool eventOwned() const { return event_owned_; }
  bool hasEvent() const { return event_.valid(); }

  // The updater's command line argument for a message: the whole
  // initialisation text of an updater end.
  std::string updaterCommandLine(int msgId, const char* text) const;

  // How programs get started: ShellRun unless replaced, so that a test can
  // see which start came first.
  using ProgramStarter = bool (*)(const std::string& file, const std::string& parameters,
                                  pid_t* pid);
  void setProgramStarter(ProgramStarter starter) { start_program_ = starter; }

 private:
  MsgEngine& engine_;
  MsgSignal signal_;
  bool event_owned_ = false;
  std::string identity_;
  NamedEvent event_;
  int type_ = 0;
  ProgramStarter start_program_ = ShellRun;
};

}  // namespace helper

#endif  // UPDATER_CLIENT_CHANNEL_H_
