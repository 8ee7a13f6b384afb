// The session-cookie keeper's state machine: where each event takes each
// state, and that the file is written only from a jar known to hold the
// saved cookies.

#include <gtest/gtest.h>

#include <string>

#include "libcef/engine/browser/session_cookie_keeper_state.h"

namespace cef_engine {
namespace {

using S = KeeperState;
using E = KeeperEvent;
using A = KeeperAction;

constexpr S kStates[] = {S::kFinding, S::kWaitingToFind, S::kRestoring,
                         S::kReady,   S::kSaving,        S::kLost};
constexpr E kEvents[] = {E::kProcessFound,  E::kNoneFound, E::kFindAgain, E::kRestored,
                         E::kRestoreFailed, E::kSaveDue,   E::kJarRead,   E::kProcessEnded};

struct Row {
  S state;
  E event;
  S next;
  A action;
};

// Every pair that moves the keeper or makes it act; all others leave it
// where it is, doing nothing.
constexpr Row kMoves[] = {
    {S::kFinding, E::kProcessFound, S::kRestoring, A::kRestore},
    // The engine answered for the process that ended: none runs yet.
    {S::kFinding, E::kNoneFound, S::kWaitingToFind, A::kPauseThenFind},
    {S::kWaitingToFind, E::kFindAgain, S::kFinding, A::kFind},
    {S::kRestoring, E::kRestored, S::kReady, A::kNone},
    {S::kRestoring, E::kRestoreFailed, S::kWaitingToFind, A::kPauseThenFind},
    {S::kRestoring, E::kProcessEnded, S::kLost, A::kNone},
    {S::kReady, E::kSaveDue, S::kSaving, A::kReadJar},
    {S::kReady, E::kProcessEnded, S::kFinding, A::kFind},
    {S::kSaving, E::kJarRead, S::kReady, A::kWriteFile},
    {S::kSaving, E::kProcessEnded, S::kLost, A::kNone},
    // Whatever a lost process answered is thrown away.
    {S::kLost, E::kJarRead, S::kFinding, A::kDropAnswer},
    {S::kLost, E::kRestored, S::kFinding, A::kDropAnswer},
    {S::kLost, E::kRestoreFailed, S::kFinding, A::kDropAnswer},
};

std::string Name(S state, E event) {
  return std::string(KeeperStateName(state)) + " + " + KeeperEventName(event);
}

TEST(SessionCookieKeeperStateTest, EveryStateAndEventGoesWhereTheTableSays) {
  for (S state : kStates) {
    for (E event : kEvents) {
      SCOPED_TRACE(Name(state, event));
      KeeperStep expected{state, A::kNone};
      for (const Row& row : kMoves) {
        if (row.state == state && row.event == event) expected = {row.next, row.action};
      }
      const KeeperStep step = DecideKeeperStep(state, event);
      EXPECT_EQ(KeeperStateName(step.next), std::string(KeeperStateName(expected.next)));
      EXPECT_EQ(static_cast<int>(step.action), static_cast<int>(expected.action));
    }
  }
}

// The guard itself, whatever the table above says: a jar is written only
// from a save's read that answered while the restored process still ran.
// A save asked for while the process is not known, not restored, or lost
// waits; a process that ends takes a save on its way with it.
TEST(SessionCookieKeeperStateTest, OnlyAReadOfARestoredLiveProcessIsWritten) {
  for (S state : kStates) {
    for (E event : kEvents) {
      const bool writes = DecideKeeperStep(state, event).action == A::kWriteFile;
      EXPECT_EQ(writes, state == S::kSaving && event == E::kJarRead) << Name(state, event);
    }
  }
  for (S state : {S::kFinding, S::kWaitingToFind, S::kRestoring, S::kLost}) {
    EXPECT_EQ(DecideKeeperStep(state, E::kSaveDue).next, state) << KeeperStateName(state);
  }
  // Ended while reading for a save: the answer cannot be written any more.
  const S after_end = DecideKeeperStep(S::kSaving, E::kProcessEnded).next;
  EXPECT_NE(DecideKeeperStep(after_end, E::kJarRead).action, A::kWriteFile);
  // Ended while restoring: the next process is restored before any save.
  S state = DecideKeeperStep(S::kRestoring, E::kProcessEnded).next;
  state = DecideKeeperStep(state, E::kRestored).next;
  EXPECT_EQ(state, S::kFinding);
  EXPECT_EQ(DecideKeeperStep(state, E::kProcessFound).next, S::kRestoring);
}

}  // namespace
}  // namespace cef_engine
