#ifndef CEF_LIBCEF_ENGINE_BROWSER_SESSION_COOKIE_KEEPER_H_
#define CEF_LIBCEF_ENGINE_BROWSER_SESSION_COOKIE_KEEPER_H_

#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "libcef/engine/browser/network_process_watch.h"
#include "libcef/engine/browser/session_cookie_file.h"
#include "libcef/engine/browser/session_cookie_keeper_state.h"

namespace cef_engine {

// Keeps the engine's session cookies on disk, which the engine's own cookie
// file does not: puts them back from the file when opened, and rewrites the
// file (the session cookies only) right after the engine reports a change,
// so a deleted cookie does not come back.
//
// The engine's network process holds the session cookies; when it ends (a
// crash, a kill) the engine starts a new one without them when it next needs
// one. The keeper then finds the new process, puts back the cookies it last
// saw, and only then saves again: a jar that lost them never replaces the
// file, however often the process ends. A cookie the engine holds already
// is never replaced by a saved one: the engine stores its own at once, so
// its cookie is the newer. UI thread only.
class SessionCookieKeeper : public std::enable_shared_from_this<SessionCookieKeeper> {
 public:
  // Changes closer together than this are saved once.
  static constexpr unsigned kSaveDelayMs = 20;
  // Once a network process has ended, the engine reports no change of the
  // jar (see ChangeReports): the jar is compared with the file after each
  // sign of a change, and otherwise at growing intervals while nothing
  // changes: first this soon after a change or a restore...
  static constexpr unsigned kCompareFirstMs = 250;
  // ... doubling up to this.
  static constexpr unsigned kCompareMaxMs = 8000;
  // Pauses before looking again for a network process that is not running
  // yet: the engine may still be answering for the one that ended.
  static constexpr unsigned kFindFirstMs = 10;
  static constexpr unsigned kFindMaxMs = 500;

  // Starts putting the cookies of `file` back into `manager` (already given
  // its storage) and watches the manager from then on. Until the restore has
  // finished, work given to RunAfterSessionCookiesRestored waits; so it does
  // while the cookies go back into a network process that the engine started
  // again. Left-over temporary files of the file are removed.
  static std::shared_ptr<SessionCookieKeeper> Open(WebKitCookieManager* manager,
                                                   const std::string& file);
  ~SessionCookieKeeper();
  SessionCookieKeeper(const SessionCookieKeeper&) = delete;
  SessionCookieKeeper& operator=(const SessionCookieKeeper&) = delete;

  // Reads the engine's cookies now and writes the file; `done` (may be
  // empty) runs once cookies as of this call are on disk or the save failed.
  // While the saved cookies are being put back into a new network process,
  // the save waits for that.
  void Save(std::function<void()> done);
  // Save, iterating the UI loop until the save has finished, for at most
  // `max_wait_ms` (at shutdown, when no loop runs any more). False when it
  // did not finish in time.
  bool SaveAndWait(int64_t max_wait_ms);
  // The program deletes the cookies `selected` picks: a restore after the
  // network process ended must not bring them back.
  void Forget(std::function<bool(const SessionCookie&)> selected);
  // The jar may have changed without the engine saying (the program used
  // cookies, a view's load finished, a page's script wrote a cookie): once
  // the engine reports no more changes, the jar is compared with the file
  // soon.
  void CookiesMayHaveChanged();
  // Asks the system whether the watched network process has ended, which
  // the engine may have seen before the loop tells the keeper; a restore
  // starts at once when it has.
  void CheckNetworkProcess();

 private:
  // A read of the jar for the file, on its way.
  struct JarRead {
    // Where it left among the program's deletions.
    uint64_t sequence = 0;
    // Those waiting for it.
    std::vector<std::function<void()>> waiting;
  };
  // The engine's answer to a read of the jar, while the step it answers is
  // decided.
  struct JarAnswer {
    GList* cookies = nullptr;
    bool ok = false;
  };
  // A one-shot timer of the UI loop; starting it again replaces the wait.
  class Timer {
   public:
    Timer() = default;
    ~Timer() { Stop(); }
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;
    void Start(unsigned ms, std::function<void()> fire);
    void Stop();

   private:
    static gboolean OnFire(gpointer self);
    guint source_ = 0;
    std::function<void()> fire_;
  };

  SessionCookieKeeper(WebKitCookieManager* manager, const std::string& file);

  // Moves the state machine (see DecideKeeperStep) and does what the step
  // says, in the order of KeeperAction.
  void On(KeeperEvent event);
  // The actions.
  void HoldGate();
  void OpenGate(std::vector<std::function<void()>>* then);
  void Find();
  void SendSavedCookies();
  void PauseThenFind();
  void Restore();
  void DropAnswer();
  void WriteFile(bool always, std::vector<std::function<void()>>* then);
  void ReadForSave();
  // Answers of the engine.
  void OnEngineAnswered();
  void OnRestoreRead(GList* cookies, bool ok);
  void OnRestoreAdded();
  void OnReadBeforeSentCookies(GList* cookies, bool ok);
  void OnSaveRead(GList* cookies, bool ok);
  // An answer came: whether the watched process ended meanwhile is asked of
  // the system, the loop may not have told yet.
  void CheckProcess();

  static void RemoveSelected(const std::function<bool(const SessionCookie&)>& selected,
                             std::vector<SessionCookie>* cookies);
  static void OnChanged(WebKitCookieManager*, gpointer self);

  WebKitCookieManager* manager_;
  const std::string file_;
  NetworkProcessWatch watch_;
  gulong changed_handler_ = 0;
  KeeperState state_;
  Timer save_delay_;
  Timer compare_timer_;
  Timer find_timer_;
  unsigned compare_delay_ms_ = kCompareFirstMs;
  unsigned find_delay_ms_ = kFindFirstMs;
  // The session cookies last seen in the jar of a process that held them
  // all: what a restore puts back.
  std::vector<SessionCookie> known_;
  // What the last write put in the file.
  std::vector<SessionCookie> written_;
  // Deletions by the program, in order with the reads of the jar.
  struct Forgotten {
    uint64_t sequence;
    std::function<bool(const SessionCookie&)> selected;
  };
  std::vector<Forgotten> forgotten_;
  uint64_t sequence_ = 0;
  // Adds of a restore still on their way.
  size_t adds_left_ = 0;
  // Cookies of the engine that saved cookies sent along with a question
  // (kSendSavedCookies) replaced in a new network process: newer than what
  // was saved, they go back with the next restore.
  struct SoupCookieFree {
    void operator()(SoupCookie* cookie) const { soup_cookie_free(cookie); }
  };
  std::vector<std::unique_ptr<SoupCookie, SoupCookieFree>> replaced_newer_;
  JarRead read_;
  const JarAnswer* answer_ = nullptr;
  // Those waiting for the next read of the jar to start.
  std::vector<std::function<void()>> waiting_for_save_;
};

// Runs `work` (UI thread) once no session-cookie restore is in progress: at
// once when none is. Pages must not load before the cookies are back.
void RunAfterSessionCookiesRestored(std::function<void()> work);

// Tells every open keeper (UI thread) that the engine may have changed the
// jar without reporting it: a view's load finished, a page's script wrote a
// cookie.
void SessionCookiesMayHaveChanged();

}  // namespace cef_engine

#endif  // CEF_LIBCEF_ENGINE_BROWSER_SESSION_COOKIE_KEEPER_H_
