#ifndef CEF_LIBCEF_ENGINE_BROWSER_SESSION_COOKIE_KEEPER_STATE_H_
#define CEF_LIBCEF_ENGINE_BROWSER_SESSION_COOKIE_KEEPER_STATE_H_

namespace cef_engine {

// Where the session-cookie keeper stands with the engine's network process,
// which holds the cookie jar. At most one call to the engine is on its way
// at any time, so each state names the one that is.
enum class KeeperState {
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
};

enum class KeeperEvent {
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
  // A save or a comparison of the jar with the file is due.
  kSaveDue,
  // The read of the jar for a save has answered.
  kJarRead,
  // The watched process has ended (or none is watched).
  kProcessEnded,
};

// What the keeper does on an event, besides moving to `next`.
enum class KeeperAction {
  kNone,
  // Ask the engine, then look for its running network process.
  kFind,
  // Look again after a pause.
  kPauseThenFind,
  // Read the watched process's jar and put back the saved cookies it lacks.
  kRestore,
  // Read the jar for the file.
  kReadJar,
  // Write the read jar to the file (when it holds something new).
  kWriteFile,
  // The answer is from a process that ended: thrown away, and whatever it
  // was for is wanted again once the cookies are back.
  kDropAnswer,
};

struct KeeperStep {
  KeeperState next;
  KeeperAction action;
};

// The keeper's one decision: where an event takes it and what it does. The
// file is written only from kSaving on kJarRead, that is only with a jar
// read from the watched process after the saved cookies went back into it
// and before anything said it ended.
KeeperStep DecideKeeperStep(KeeperState state, KeeperEvent event);

const char* KeeperStateName(KeeperState state);
const char* KeeperEventName(KeeperEvent event);

}  // namespace cef_engine

#endif  // CEF_LIBCEF_ENGINE_BROWSER_SESSION_COOKIE_KEEPER_STATE_H_
