/*
 * Checks MsgSignal connections to SlotHolder receivers. Connections are called in the order they
 * were made. Both sides track each other, so destroying either the signal or the receiver removes
 * the link from the other. It also covers a slot that disconnects itself during emit and
 * slot_duplicate, which adds a connection of the same method to a second receiver.
 */
#include "updater/msg_signal.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Records each call as "id:text", so a test can compare the calls received and their order.
struct Receiver : helper::SlotHolder {
  std::vector<std::string> got;
  void onmsg(int id, const char* text) { got.push_back(std::to_string(id) + ":" + text); }
};

TEST(MsgSignal, EmitWithoutConnectionsDoesNothing) {
  helper::MsgSignal signal;
  signal.emit(1, "x");
  EXPECT_EQ(signal.connection_count(), 0u);
}

TEST(MsgSignal, CallsConnectionsInConnectionOrder) {
  helper::MsgSignal signal;
  std::vector<std::string> order;
  struct Tagged : helper::SlotHolder {
    std::vector<std::string>* order;
    std::string tag;
    void onmsg(int, const char*) { order->push_back(tag); }
  } first, second;
  first.order = second.order = &order;
  first.tag = "first";
  second.tag = "second";
  signal.connect(&first, &Tagged::onmsg);
  signal.connect(&second, &Tagged::onmsg);
  signal.emit(4, "t");
  EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
}

TEST(MsgSignal, ReceiverDestroyedFirstLeavesNoConnection) {
  helper::MsgSignal signal;
  {
    Receiver receiver;
    signal.connect(&receiver, &Receiver::onmsg);
    signal.emit(2, "a");
    EXPECT_EQ(receiver.got, (std::vector<std::string>{"2:a"}));
  }
  EXPECT_EQ(signal.connection_count(), 0u);
  signal.emit(2, "b");  // nothing left to call
}

// senders() lists the signals a receiver is connected to. Destroying the signal removes it from
// that set.
TEST(MsgSignal, SignalDestroyedFirstIsForgottenByTheReceiver) {
  Receiver receiver;
  {
    helper::MsgSignal signal;
    signal.connect(&receiver, &Receiver::onmsg);
    EXPECT_EQ(receiver.senders().size(), 1u);
  }
  EXPECT_TRUE(receiver.senders().empty());
  // The receiver's own destruction then touches no signal.
}

// The first slot disconnects itself on its first call. The second slot still gets both messages in
// the same emits, while the first gets only one.
TEST(MsgSignal, ConnectionThatDisconnectsItselfDuringEmit) {
  helper::MsgSignal signal;
  struct SelfRemoving : helper::SlotHolder {
    helper::MsgSignal* signal;
    int calls = 0;
    void onmsg(int, const char*) {
      ++calls;
      signal->slot_disconnect(this);
    }
  } once;
  once.signal = &signal;
  Receiver after;
  signal.connect(&once, &SelfRemoving::onmsg);
  signal.connect(&after, &Receiver::onmsg);
  signal.emit(7, "x");
  signal.emit(7, "y");
  EXPECT_EQ(once.calls, 1);
  EXPECT_EQ(after.got, (std::vector<std::string>{"7:x", "7:y"}));
}

TEST(MsgSignal, DuplicateAimsACopyAtAnotherReceiver) {
  helper::MsgSignal signal;
  Receiver original, copy;
  signal.connect(&original, &Receiver::onmsg);
  // Copies the original's connection so that it also targets the copy, and the copy now lists the
  // signal among its senders.
  signal.slot_duplicate(&original, &copy);
  signal.emit(9, "e");
  EXPECT_EQ(original.got, (std::vector<std::string>{"9:e"}));
  EXPECT_EQ(copy.got, (std::vector<std::string>{"9:e"}));
  EXPECT_EQ(copy.senders().count(&signal), 1u);
  // disconnect_all empties the sender sets of both receivers.
  signal.disconnect_all();
  EXPECT_TRUE(original.senders().empty());
  EXPECT_TRUE(copy.senders().empty());
}

}  // namespace
