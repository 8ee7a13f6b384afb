/*
 * Connects signals and receivers in both directions: a MsgSignal owns its MsgSlot objects and
 * calls them on emit, while each SlotHolder keeps the set of signals pointing at it. Connecting,
 * disconnecting all or destroying either side updates both.
 */
#include "updater/msg_signal.h"

namespace helper {

SlotHolder::~SlotHolder() {
  LockBlock lock(this);
  // slot_disconnect does not call back into this holder, so the set stays
  // valid while it is walked.
  for (MsgSignal* sender : senders_) sender->slot_disconnect(this);
  senders_.clear();
}

void SlotHolder::signal_connect(MsgSignal* sender) {
  LockBlock lock(this);
  senders_.insert(sender);
}

void SlotHolder::signal_disconnect(MsgSignal* sender) {
  LockBlock lock(this);
  senders_.erase(sender);
}

void MsgSignal::emit(int msgId, const char* text) {
  LockBlock lock(this);
  auto it = connected_.begin();
  while (it != connected_.end()) {
    // The next position is taken before the call, so the call may remove the current connection
    // without breaking the walk.
    auto next = std::next(it);
    (*it)->emit(msgId, text);
    it = next;
  }
}

void MsgSignal::disconnect_all() {
  LockBlock lock(this);
  for (MsgSlot* slot : connected_) {
    slot->getdest()->signal_disconnect(this);
    delete slot;
  }
  connected_.clear();
}

void MsgSignal::slot_disconnect(SlotHolder* holder) {
  LockBlock lock(this);
  for (auto it = connected_.begin(); it != connected_.end();) {
    if ((*it)->getdest() == holder) {
      delete *it;
      it = connected_.erase(it);
    } else {
      ++it;
    }
  }
}

void MsgSignal::slot_duplicate(const SlotHolder* old_holder, SlotHolder* new_holder) {
  LockBlock lock(this);
  std::list<MsgSlot*> copies;
  for (MsgSlot* slot : connected_) {
    if (slot->getdest() == old_holder) copies.push_back(slot->duplicate(new_holder));
  }
  // Copies are gathered first and appended only afterwards, so the first walk sees only
  // connections that already existed.
  for (MsgSlot* copy : copies) {
    connected_.push_back(copy);
    new_holder->signal_connect(this);
  }
}

}  // namespace helper
