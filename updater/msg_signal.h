#ifndef UPDATER_MSG_SIGNAL_H_
#define UPDATER_MSG_SIGNAL_H_

#include <cstddef>
#include <list>
#include <set>

namespace helper {

// Lock policy of the signal classes: they serve one thread, so locking does
// nothing. Kept as a policy so the classes read the same as a locked variant.
class SingleThreaded {
 public:
  virtual ~SingleThreaded() = default;
  virtual void lock() {}
  virtual void unlock() {}
};

class LockBlock {
 public:
  explicit LockBlock(SingleThreaded* policy) : policy_(policy) { policy_->lock(); }
  ~LockBlock() { policy_->unlock(); }
  LockBlock(const LockBlock&) = delete;
  LockBlock& operator=(const LockBlock&) = delete;

 private:
  SingleThreaded* policy_;
};

class MsgSignal;

// A receiver of signals. Destroying it removes its connections from every
// signal that still holds one.
class SlotHolder : public SingleThreaded {
 public:
  SlotHolder() = default;
  SlotHolder(const SlotHolder&) = delete;
  SlotHolder& operator=(const SlotHolder&) = delete;
  ~SlotHolder() override;

  void signal_connect(MsgSignal* sender);
  void signal_disconnect(MsgSignal* sender);

  // The signals connected to this receiver.
  const std::set<MsgSignal*>& senders() const { return senders_; }

 private:
  std::set<MsgSignal*> senders_;
};

// One connection: a receiver and its member function.
class MsgSlot {
 public:
  virtual ~MsgSlot() = default;
  virtual SlotHolder* getdest() const = 0;
  virtual void emit(int msgId, const char* text) = 0;
  virtual MsgSlot* clone() const = 0;
  virtual MsgSlot* duplicate(SlotHolder* new_dest) const = 0;
};

template <class Dest>
class MsgSlotOf : public MsgSlot {
 public:
  using Method = void (Dest::*)(int, const char*);
  MsgSlotOf(Dest* dest, Method method) : dest_(dest), method_(method) {}

  SlotHolder* getdest() const override { return dest_; }
  void emit(int msgId, const char* text) override { (dest_->*method_)(msgId, text); }
  MsgSlot* clone() const override { return new MsgSlotOf(*this); }
  MsgSlot* duplicate(SlotHolder* new_dest) const override {
    return new MsgSlotOf(static_cast<Dest*>(new_dest), method_);
  }

 private:
  Dest* dest_;
  Method method_;
};

// A signal carrying (message id, text). It owns its connections and calls
// them in the order they were made.
class MsgSignal : public SingleThreaded {
 public:
  MsgSignal() = default;
  MsgSignal(const MsgSignal&) = delete;
  MsgSignal& operator=(const MsgSignal&) = delete;
  ~MsgSignal() override { disconnect_all(); }

  template <class Dest>
  void connect(Dest* dest, void (Dest::*method)(int, const char*)) {
    LockBlock lock(this);
    connected_.push_back(new MsgSlotOf<Dest>(dest, method));
    dest->signal_connect(this);
  }

  void emit(int msgId, const char* text);
  void disconnect_all();

  virtual void slot_disconnect(SlotHolder* holder);
  virtual void slot_duplicate(const SlotHolder* old_holder, SlotHolder* new_holder);

  size_t connection_count() const { return connected_.size(); }

 private:
  std::list<MsgSlot*> connected_;
};

}  // namespace helper

#endif  // UPDATER_MSG_SIGNAL_H_
