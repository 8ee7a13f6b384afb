#include "libcef/engine/browser/session_cookie_keeper_state.h"

namespace cef_engine {

KeeperStep DecideKeeperStep(KeeperState state, KeeperEvent event) {
  using S = KeeperState;
  using E = KeeperEvent;
  using A = KeeperAction;
  // Events that cannot come in a state (an answer to no call on its way)
  // change nothing.
  const KeeperStep stay{state, A::kNone};
  switch (state) {
    case S::kFinding:
      if (event == E::kProcessFound) return {S::kRestoring, A::kRestore};
      if (event == E::kNoneFound) return {S::kWaitingToFind, A::kPauseThenFind};
      return stay;
    case S::kWaitingToFind:
      if (event == E::kFindAgain) return {S::kFinding, A::kFind};
      return stay;
    case S::kRestoring:
      if (event == E::kRestored) return {S::kReady, A::kNone};
      // Not known what the jar holds: a save now could drop the login.
      if (event == E::kRestoreFailed) return {S::kWaitingToFind, A::kPauseThenFind};
      if (event == E::kProcessEnded) return {S::kLost, A::kNone};
      return stay;
    case S::kReady:
      if (event == E::kSaveDue) return {S::kSaving, A::kReadJar};
      if (event == E::kProcessEnded) return {S::kFinding, A::kFind};
      return stay;
    case S::kSaving:
      if (event == E::kJarRead) return {S::kReady, A::kWriteFile};
      if (event == E::kProcessEnded) return {S::kLost, A::kNone};
      return stay;
    case S::kLost:
      if (event == E::kJarRead || event == E::kRestored || event == E::kRestoreFailed)
        return {S::kFinding, A::kDropAnswer};
      return stay;
  }
  return stay;
}

const char* KeeperStateName(KeeperState state) {
  switch (state) {
    case KeeperState::kFinding:
      return "finding";
    case KeeperState::kWaitingToFind:
      return "waiting to find";
    case KeeperState::kRestoring:
      return "restoring";
    case KeeperState::kReady:
      return "ready";
    case KeeperState::kSaving:
      return "saving";
    case KeeperState::kLost:
      return "lost";
  }
  return "?";
}

const char* KeeperEventName(KeeperEvent event) {
  switch (event) {
    case KeeperEvent::kProcessFound:
      return "process found";
    case KeeperEvent::kNoneFound:
      return "none found";
    case KeeperEvent::kFindAgain:
      return "find again";
    case KeeperEvent::kRestored:
      return "restored";
    case KeeperEvent::kRestoreFailed:
      return "restore failed";
    case KeeperEvent::kSaveDue:
      return "save due";
    case KeeperEvent::kJarRead:
      return "jar read";
    case KeeperEvent::kProcessEnded:
      return "process ended";
  }
  return "?";
}

}  // namespace cef_engine
