/*
 * Delivers each answer as one copy-data record to the window whose title derives from the identity
 * set in init.
 */
#include "updater/updater_channel.h"

#include "updater/channel_names.h"
#include "updater/copy_data.h"
#include "updater/msg_window.h"

namespace helper {

void UpdaterChannel::init(int, const char* identity) {
  // A null identity keeps the earlier one.
  if (identity) identity_ = identity;
}

int UpdaterChannel::send(int msgId, const char* text) {
  CopyDataRecord record(msgId, text ? text : "");
  intptr_t reply = 0;
  return SendCopyDataMessage(WindowTitleFor(identity_), record.data(), send_timeout_ms_, &reply)
             ? 1
             : 0;
}

}  // namespace helper
