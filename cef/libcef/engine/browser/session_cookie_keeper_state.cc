#include "libcef/engine/browser/session_cookie_keeper_state.h"

namespace cef_engine {
namespace {

using P = KeeperPhase;
using E = KeeperEvent;
using A = KeeperAction;
using W = JarWanted;

// The step being decided.
struct Step {
  KeeperState s;
  KeeperActions actions = 0;

  void Do(A action) { actions |= static_cast<uint32_t>(action); }
  void Want(W wanted) {
    if (wanted > s.wanted) s.wanted = wanted;
  }
  // A change: the jar is compared once it has waited out the save delay
  // (changes closer together are compared once).
  void Changed() {
    if (s.change_waiting) return;
    s.change_waiting = true;
    Do(A::kStartSaveDelay);
  }
  void HoldGate() {
    if (s.holds_gate) return;
    s.holds_gate = true;
    Do(A::kHoldGate);
  }
  // Asks the engine, which starts a network process when none runs. Once one
  // has ended, the saved cookies go along: the engine gives no way to hold a
  // page's requests until they are back.
  void Find() {
    Do(A::kFind);
    if (s.reports == ChangeReports::kLost) Do(A::kSendSavedCookies);
  }
  void OpenGate() {
    if (!s.holds_gate) return;
    s.holds_gate = false;
    Do(A::kOpenGate);
  }
  // The watched process ended: its jar lost the session cookies, and the
  // engine reports no change again. Page loads wait for the next restore.
  void ProcessEnded(P next) {
    s.phase = next;
    s.reports = ChangeReports::kLost;
    Do(A::kTellProcessEnded);
    HoldGate();
  }
  // Ready: the jar is read when a read is wanted; while the engine reports
  // nothing, it is compared again after the current interval.
  void Settle() {
    if (s.phase != P::kReady) return;
    if (s.wanted != W::kNothing) {
      s.phase = P::kSaving;
      s.reading = s.wanted;
      s.wanted = W::kNothing;
      Do(A::kReadJar);
    } else if (s.reports == ChangeReports::kLost) {
      Do(A::kStartCompareTimer);
    }
  }
};

// What the events that do not depend on the phase do; false for the others.
bool DecideAnyPhase(Step& step, KeeperEvent event) {
  switch (event) {
    case E::kChangeReported:
      step.Changed();
      return true;
    case E::kMaybeChanged:
      // While the engine reports changes it reports this one too.
      if (step.s.reports == ChangeReports::kLost) step.Changed();
      return true;
    case E::kSaveDelayOver:
      step.s.change_waiting = false;
      step.Want(W::kCompare);
      step.Settle();
      return true;
    case E::kCompareDue:
      step.Want(W::kCompare);
      step.Settle();
      return true;
    case E::kSaveAsked:
      // The save reads the jar anyway.
      if (step.s.change_waiting) {
        step.s.change_waiting = false;
        step.Do(A::kStopSaveDelay);
      }
      step.Want(W::kSave);
      step.Settle();
      return true;
    case E::kClosing:
      step.s.phase = P::kClosed;
      step.OpenGate();
      return true;
    default:
      return false;
  }
}

}  // namespace

KeeperStep DecideKeeperStep(const KeeperState& state, KeeperEvent event) {
  Step step{state};
  if (state.phase == P::kClosed) return {state, 0};
  if (state.phase != P::kNew && DecideAnyPhase(step, event)) return {step.s, step.actions};
  // Events that cannot come in a phase (an answer to no call on its way)
  // change nothing.
  switch (state.phase) {
    case P::kNew:
      if (event == E::kOpenedWithSaved) step.HoldGate();
      if (event == E::kOpenedWithSaved || event == E::kOpenedEmpty) {
        // Also with nothing saved: the network process to watch is found.
        step.s.phase = P::kFinding;
        step.Find();
      }
      break;
    case P::kFinding:
      if (event == E::kProcessFound) {
        step.s.phase = P::kRestoring;
        step.Do(A::kRestore);
      } else if (event == E::kNoneFound) {
        step.s.phase = P::kWaitingToFind;
        step.Do(A::kPauseThenFind);
      }
      break;
    case P::kWaitingToFind:
      if (event == E::kFindAgain) {
        step.s.phase = P::kFinding;
        step.Find();
      }
      break;
    case P::kRestoring:
      if (event == E::kRestored) {
        step.s.phase = P::kReady;
        step.Do(A::kRestoreEnded);
        if (state.reports == ChangeReports::kLost) step.Do(A::kTellRestoredInNewProcess);
        step.OpenGate();
        // The file follows the jar as it is now: a saved cookie that gave
        // way to the engine's newer one leaves it.
        step.Want(W::kCompare);
        step.Settle();
      } else if (event == E::kRestoreFailed) {
        // Not known what the jar holds: a save now could drop the login.
        step.s.phase = P::kWaitingToFind;
        step.Do(A::kPauseThenFind);
      } else if (event == E::kProcessEnded) {
        step.ProcessEnded(P::kLost);
      }
      break;
    case P::kReady:
      if (event == E::kProcessEnded) {
        step.ProcessEnded(P::kFinding);
        step.Find();
      }
      break;
    case P::kSaving:
      if (event == E::kJarRead) {
        step.s.phase = P::kReady;
        step.Do(state.reading == W::kSave ? A::kWriteFile : A::kWriteFileIfChanged);
        step.s.reading = W::kNothing;
        step.Settle();
      } else if (event == E::kProcessEnded) {
        step.ProcessEnded(P::kLost);
      }
      break;
    case P::kLost:
      if (event == E::kJarRead || event == E::kRestored || event == E::kRestoreFailed) {
        // What a read was for is wanted again once the cookies are back in
        // the new process.
        step.Want(state.reading);
        step.s.reading = W::kNothing;
        step.s.phase = P::kFinding;
        step.Do(A::kDropAnswer);
        step.Find();
      }
      break;
    case P::kClosed:
      break;
  }
  return {step.s, step.actions};
}

const char* KeeperPhaseName(KeeperPhase phase) {
  switch (phase) {
    case KeeperPhase::kNew:
      return "new";
    case KeeperPhase::kFinding:
      return "finding";
    case KeeperPhase::kWaitingToFind:
      return "waiting to find";
    case KeeperPhase::kRestoring:
      return "restoring";
    case KeeperPhase::kReady:
      return "ready";
    case KeeperPhase::kSaving:
      return "saving";
    case KeeperPhase::kLost:
      return "lost";
    case KeeperPhase::kClosed:
      return "closed";
  }
  return "?";
}

const char* KeeperEventName(KeeperEvent event) {
  switch (event) {
    case KeeperEvent::kOpenedWithSaved:
      return "opened with saved cookies";
    case KeeperEvent::kOpenedEmpty:
      return "opened with none saved";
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
    case KeeperEvent::kJarRead:
      return "jar read";
    case KeeperEvent::kProcessEnded:
      return "process ended";
    case KeeperEvent::kSaveAsked:
      return "save asked";
    case KeeperEvent::kChangeReported:
      return "change reported";
    case KeeperEvent::kMaybeChanged:
      return "maybe changed";
    case KeeperEvent::kClosing:
      return "closing";
    case KeeperEvent::kSaveDelayOver:
      return "save delay over";
    case KeeperEvent::kCompareDue:
      return "compare due";
  }
  return "?";
}

}  // namespace cef_engine
