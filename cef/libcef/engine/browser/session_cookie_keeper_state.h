#ifndef CEF_LIBCEF_ENGINE_BROWSER_SESSION_COOKIE_KEEPER_STATE_H_
#define CEF_LIBCEF_ENGINE_BROWSER_SESSION_COOKIE_KEEPER_STATE_H_

#include <cstdint>

namespace cef_engine {

// Where the session-cookie keeper stands with the engine's network process,
// which holds the cookie jar. At most one call to the engine is on its way
// at any time, so each phase names the one that is.
enum class KeeperPhase {
  // Made, not opened yet.
  kNew,
  // Which network process holds the jar is not known: the engine is asked
  // for something (which starts a process when none runs), then the
  // running one is looked for.
  kFinding,
  // None was found (the engine answered for one that was ending): asked
  // again after a pause.
  kWaitingToFind,
  // A network process is watched; the saved cookies are being put back
  // into its jar.
  kRestoring,
  // The watched process holds the saved cookies; nothing on its way.
  kReady,
  // A read of the jar, for the file, is on its way.
  kSaving,
  // The watched process ended while a call was on its way: its answer
  // (from a jar that lost the session cookies, or already from a new
  // process that has not had them back) is thrown away.
  kLost,
  // Gone: answers on their way find no keeper.
  kClosed,
};

// Whether the engine still reports the changes of the jar. The cookie
// manager's reports are tied to the network process it was made with: once
// one has ended, no change is reported again, and the keeper compares the
// jar with the file on signs of a change (a cookie call of the program, a
// finished load of a view, a page's script writing a cookie) and at growing
// intervals.
enum class ChangeReports { kGiven, kLost };

// What the next read of the jar is for: a save writes even an unchanged
// jar, a comparison only a changed one.
enum class JarWanted { kNothing, kCompare, kSave };

struct KeeperState {
  KeeperPhase phase = KeeperPhase::kNew;
  ChangeReports reports = ChangeReports::kGiven;
  // Wanted of the next read.
  JarWanted wanted = JarWanted::kNothing;
  // What the read on its way (kSaving) is for.
  JarWanted reading = JarWanted::kNothing;
  // A change waits out the save delay before the jar is compared.
  bool change_waiting = false;
  // Page loads wait for the restore in progress.
  bool holds_gate = false;

  bool operator==(const KeeperState& o) const {
    return phase == o.phase && reports == o.reports && wanted == o.wanted && reading == o.reading &&
           change_waiting == o.change_waiting && holds_gate == o.holds_gate;
  }
  bool operator!=(const KeeperState& o) const { return !(*this == o); }
};

enum class KeeperEvent {
  // The keeper was opened; the file held cookies to put back.
  kOpenedWithSaved,
  // The keeper was opened; the file held none.
  kOpenedEmpty,
  // A running network process is watched now.
  kProcessFound,
  // The engine answered, but no running network process was found.
  kNoneFound,
  // The pause before looking again is over.
  kFindAgain,
  // The saved cookies are back in the watched process's jar.
  kRestored,
  // The restore could not read the jar: what it holds is not known.
  kRestoreFailed,
  // The read of the jar for the file has answered.
  kJarRead,
  // The watched process has ended.
  kProcessEnded,
  // The program asked for a save (a flush, the shutdown).
  kSaveAsked,
  // The engine reported a change of the jar.
  kChangeReported,
  // The jar may have changed without a report: the program used cookies,
  // a view's load finished, a page's script wrote a cookie.
  kMaybeChanged,
  // The keeper is going away.
  kClosing,
  // A change has waited out the save delay.
  kSaveDelayOver,
  // The next comparison at the growing intervals is due.
  kCompareDue,
};

// What the keeper does on an event, in this order; a step may do several.
enum class KeeperAction : uint32_t {
  // Page loads wait from now on (RunAfterSessionCookiesRestored).
  kHoldGate = 1u << 0,
  // Says in the log that the network process ended.
  kTellProcessEnded = 1u << 1,
  kStopSaveDelay = 1u << 2,
  kStartSaveDelay = 1u << 3,
  // Ask the engine, then look for its running network process.
  kFind = 1u << 4,
  // Send the saved cookies right behind the question of kFind, so that a
  // network process which that question starts has them before any page's
  // request can reach it; with them a read of the jar as it was before, to
  // give back a newer cookie of the engine that they replaced. Nothing waits
  // for the answers, which move nothing: the restore that follows a found
  // process makes sure.
  kSendSavedCookies = 1u << 5,
  // Look again after a pause.
  kPauseThenFind = 1u << 6,
  // Read the watched process's jar and put back the saved cookies it lacks.
  kRestore = 1u << 7,
  // The answer was from a process that ended: those waiting for it wait
  // for the next read.
  kDropAnswer = 1u << 8,
  // Write the read jar to the file, changed or not.
  kWriteFile = 1u << 9,
  // Write the read jar to the file when it differs from the last write.
  kWriteFileIfChanged = 1u << 10,
  // The restore has ended: comparisons start again at the shortest interval.
  kRestoreEnded = 1u << 11,
  // Says in the log that the cookies are back in a new network process.
  kTellRestoredInNewProcess = 1u << 12,
  // Work waiting for the restore runs.
  kOpenGate = 1u << 13,
  // Read the jar for the file (a comparison timer waiting is stopped).
  kReadJar = 1u << 14,
  // Compare again after the current growing interval.
  kStartCompareTimer = 1u << 15,
};

using KeeperActions = uint32_t;

inline bool Has(KeeperActions actions, KeeperAction action) {
  return (actions & static_cast<uint32_t>(action)) != 0;
}

struct KeeperStep {
  KeeperState next;
  KeeperActions actions = 0;
};

// The keeper's one decision: where an event takes it and what it does. The
// file is written only from kSaving on kJarRead, that is only with a jar
// read from the watched process after the saved cookies went back into it
// and before anything said it ended.
KeeperStep DecideKeeperStep(const KeeperState& state, KeeperEvent event);

const char* KeeperPhaseName(KeeperPhase phase);
const char* KeeperEventName(KeeperEvent event);

}  // namespace cef_engine

#endif  // CEF_LIBCEF_ENGINE_BROWSER_SESSION_COOKIE_KEEPER_STATE_H_
