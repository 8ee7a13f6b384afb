// The session-cookie keeper's state machine, through the rules it must keep
// in every state it can reach: the file is written only from a jar known to
// hold the saved cookies, one engine call at a time, pages wait for every
// restore after a network process ended, and no save asked for is lost.

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "libcef/engine/browser/session_cookie_keeper_state.h"

namespace cef_engine {
namespace {

using P = KeeperPhase;
using E = KeeperEvent;
using A = KeeperAction;
using W = JarWanted;

constexpr E kEvents[] = {
    E::kOpenedWithSaved, E::kOpenedEmpty,   E::kProcessFound, E::kNoneFound,     E::kFindAgain,
    E::kRestored,        E::kRestoreFailed, E::kJarRead,      E::kProcessEnded,  E::kSaveAsked,
    E::kChangeReported,  E::kMaybeChanged,  E::kClosing,      E::kSaveDelayOver, E::kCompareDue};

// The engine call on its way, whose answer may come next.
enum class Call { kNone, kFind, kRestore, kRead };

// A state the keeper can reach, with what the path to it did.
struct Reached {
  KeeperState state;
  Call call = Call::kNone;
  // The saved cookies went back into the watched process after it last
  // ended (or since the start).
  bool restored = false;
  std::string path;
};

bool SameNode(const Reached& a, const Reached& b) {
  return a.state == b.state && a.call == b.call && a.restored == b.restored;
}

// Whether `event` can come in `from`: the engine answers only the call on
// its way, a process ends only while one is watched, a timer fires only
// while it runs. Everything else (the program's calls, signs of change) can
// come at any time.
bool CanCome(const Reached& from, E event) {
  const P phase = from.state.phase;
  switch (event) {
    case E::kOpenedWithSaved:
    case E::kOpenedEmpty:
      return phase == P::kNew;
    case E::kProcessFound:
    case E::kNoneFound:
      return from.call == Call::kFind;
    case E::kRestored:
    case E::kRestoreFailed:
      return from.call == Call::kRestore;
    case E::kJarRead:
      return from.call == Call::kRead;
    case E::kFindAgain:
      return phase == P::kWaitingToFind;
    case E::kProcessEnded:
      return phase == P::kRestoring || phase == P::kReady || phase == P::kSaving;
    case E::kSaveDelayOver:
      return from.state.change_waiting;
    default:
      return phase != P::kNew && phase != P::kClosed;
  }
}

Call CallAfter(const Reached& from, E event, KeeperActions actions) {
  // A closed keeper hears no answer.
  if (event == E::kClosing) return Call::kNone;
  if (Has(actions, A::kFind)) return Call::kFind;
  if (Has(actions, A::kRestore)) return Call::kRestore;
  if (Has(actions, A::kReadJar)) return Call::kRead;
  const bool answered = event == E::kProcessFound || event == E::kNoneFound ||
                        event == E::kRestored || event == E::kRestoreFailed || event == E::kJarRead;
  return answered ? Call::kNone : from.call;
}

// Every state reachable from a new keeper by any order of events, with one
// shortest path to each.
std::vector<Reached> ReachableStates() {
  std::vector<Reached> seen{{KeeperState(), Call::kNone, false, "new"}};
  std::deque<Reached> queue(seen.begin(), seen.end());
  while (!queue.empty()) {
    const Reached from = queue.front();
    queue.pop_front();
    for (E event : kEvents) {
      if (!CanCome(from, event)) continue;
      const KeeperStep step = DecideKeeperStep(from.state, event);
      Reached to{step.next, CallAfter(from, event, step.actions), from.restored,
                 from.path + " > " + KeeperEventName(event)};
      if (event == E::kProcessEnded) to.restored = false;
      if (Has(step.actions, A::kRestoreEnded)) to.restored = true;
      bool known = false;
      for (const Reached& r : seen) known = known || SameNode(r, to);
      if (known) continue;
      seen.push_back(to);
      queue.push_back(to);
    }
  }
  return seen;
}

// The phases in which one call to the engine is on its way.
bool Calling(P phase) {
  return phase == P::kFinding || phase == P::kRestoring || phase == P::kSaving || phase == P::kLost;
}
// The events that answer the call on its way.
bool IsAnswer(E event) {
  return event == E::kProcessFound || event == E::kNoneFound || event == E::kRestored ||
         event == E::kRestoreFailed || event == E::kJarRead;
}
int CallsStarted(KeeperActions actions) {
  return Has(actions, A::kFind) + Has(actions, A::kRestore) + Has(actions, A::kReadJar);
}
bool WritesFile(KeeperActions actions) {
  return Has(actions, A::kWriteFile) || Has(actions, A::kWriteFileIfChanged);
}
bool SaveOutstanding(const KeeperState& s) { return s.wanted == W::kSave || s.reading == W::kSave; }

class KeeperRulesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { reached_ = new std::vector<Reached>(ReachableStates()); }
  static void TearDownTestSuite() { delete reached_; }

  // Runs `check` on every reachable state and event.
  template <typename Check>
  void ForEveryStep(Check check) {
    for (const Reached& from : *reached_) {
      for (E event : kEvents) {
        if (!CanCome(from, event)) continue;
        SCOPED_TRACE(from.path + " then " + KeeperEventName(event));
        check(from, event, DecideKeeperStep(from.state, event));
      }
    }
  }

  static std::vector<Reached>* reached_;
};

std::vector<Reached>* KeeperRulesTest::reached_ = nullptr;

// A jar is written only from a save's read that answered while the watched
// process still ran, after the saved cookies went back into it.
TEST_F(KeeperRulesTest, OnlyAReadOfARestoredLiveProcessIsWritten) {
  // The walk reaches the states that matter.
  bool saving_after_an_end = false;
  for (const Reached& r : *reached_) {
    saving_after_an_end = saving_after_an_end ||
                          (r.state.phase == P::kSaving && r.state.reports == ChangeReports::kLost);
  }
  EXPECT_TRUE(saving_after_an_end);
  ForEveryStep([](const Reached& from, E event, const KeeperStep& step) {
    if (!WritesFile(step.actions)) return;
    EXPECT_EQ(from.state.phase, P::kSaving);
    EXPECT_EQ(event, E::kJarRead);
    EXPECT_TRUE(from.restored);
    // A save writes even an unchanged jar.
    EXPECT_EQ(Has(step.actions, A::kWriteFile), from.state.reading == W::kSave);
  });
}

// One call to the engine at a time: an answer is always the answer to the
// call on its way, never to one the engine still holds.
TEST_F(KeeperRulesTest, OneEngineCallAtATime) {
  ForEveryStep([](const Reached& from, E event, const KeeperStep& step) {
    EXPECT_EQ(Calling(from.state.phase), from.call != Call::kNone);
    // A closed keeper hears no answer and calls nothing.
    if (event == E::kClosing) {
      EXPECT_EQ(CallsStarted(step.actions), 0);
      return;
    }
    const bool still_on_its_way = from.call != Call::kNone && !IsAnswer(event);
    EXPECT_LE(CallsStarted(step.actions), 1);
    // Nothing answered: no new call beside the one on its way.
    EXPECT_FALSE(still_on_its_way && CallsStarted(step.actions) > 0);
    EXPECT_EQ(Calling(step.next.phase), still_on_its_way || CallsStarted(step.actions) == 1);
  });
}

// Pages wait while the saved cookies are not back in the network process
// (after an end, or at the start with cookies saved), and only then.
TEST_F(KeeperRulesTest, PagesWaitForEveryRestoreAfterAnEnd) {
  ForEveryStep([](const Reached& from, E, const KeeperStep& step) {
    const KeeperState& next = step.next;
    EXPECT_EQ(static_cast<int>(next.holds_gate) - static_cast<int>(from.state.holds_gate),
              static_cast<int>(Has(step.actions, A::kHoldGate)) -
                  static_cast<int>(Has(step.actions, A::kOpenGate)));
    if (next.reports == ChangeReports::kLost && next.phase != P::kReady &&
        next.phase != P::kSaving && next.phase != P::kClosed) {
      EXPECT_TRUE(next.holds_gate);
    }
    if (next.phase == P::kReady || next.phase == P::kSaving) {
      EXPECT_FALSE(next.holds_gate);
    }
  });
  // Closing lets waiting pages go.
  for (const Reached& r : *reached_) {
    if (r.state.phase == P::kNew) continue;
    EXPECT_FALSE(DecideKeeperStep(r.state, E::kClosing).next.holds_gate) << r.path;
  }
}

// A save asked for is written or still wanted, whatever comes between: a
// read thrown away with its process is wanted again.
TEST_F(KeeperRulesTest, NoSaveAskedForIsLost) {
  ForEveryStep([](const Reached& from, E, const KeeperStep& step) {
    if (!SaveOutstanding(from.state)) return;
    EXPECT_TRUE(SaveOutstanding(step.next) || Has(step.actions, A::kWriteFile));
  });
}

// Once a network process has ended the engine reports no change again: the
// keeper compares on signs of change and at intervals from then on, and
// only then.
TEST_F(KeeperRulesTest, SignsOfChangeAndIntervalsCountOnlyOnceReportsAreLost) {
  ForEveryStep([](const Reached& from, E event, const KeeperStep& step) {
    EXPECT_GE(step.next.reports, from.state.reports);
    // Saved cookies go along with a question only once a process ended.
    if (Has(step.actions, A::kSendSavedCookies)) {
      EXPECT_TRUE(Has(step.actions, A::kFind));
      EXPECT_EQ(step.next.reports, ChangeReports::kLost);
    }
    if (Has(step.actions, A::kStartCompareTimer)) {
      EXPECT_EQ(step.next.reports, ChangeReports::kLost);
      EXPECT_EQ(step.next.phase, P::kReady);
    }
    if (event == E::kMaybeChanged && from.state.reports == ChangeReports::kGiven) {
      EXPECT_EQ(step.next, from.state);
      EXPECT_EQ(step.actions, 0u);
    }
    if (event == E::kMaybeChanged && from.state.reports == ChangeReports::kLost &&
        from.state.phase != P::kNew) {
      EXPECT_TRUE(step.next.change_waiting);
    }
  });
}

}  // namespace
}  // namespace cef_engine
