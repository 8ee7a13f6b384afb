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

namespace cef_engine {

// Keeps the engine's session cookies on disk, which the engine's own cookie
// file does not: puts them back from the file when opened, and rewrites the
// file (the session cookies only) right after the engine reports a change,
// so a deleted cookie does not come back.
//
// The engine's network process holds the session cookies; when it ends (a
// crash, a kill) the engine starts a new one without them. The keeper then
// puts back the ones it last saw before it saves again: a jar that lost them
// never replaces the file. A cookie the engine holds already is never
// replaced by a saved one: the engine stores its own at once, so its cookie
// is the newer. UI thread only.
class SessionCookieKeeper : public std::enable_shared_from_this<SessionCookieKeeper> {
 public:
  // Changes closer together than this are saved once.
  static constexpr unsigned kSaveDelayMs = 20;
  // Once the network process has been replaced, the engine reports no more
  // changes of the cookies: the jar is compared with the file this often.
  static constexpr unsigned kRecheckMs = 250;

  // Starts putting the cookies of `file` back into `manager` (already given
  // its storage) and watches the manager from then on. Until the restore has
  // finished, work given to RunAfterSessionCookiesRestored waits. Left-over
  // temporary files of the file are removed.
  static std::shared_ptr<SessionCookieKeeper> Open(WebKitCookieManager* manager,
                                                   const std::string& file);
  ~SessionCookieKeeper();
  SessionCookieKeeper(const SessionCookieKeeper&) = delete;
  SessionCookieKeeper& operator=(const SessionCookieKeeper&) = delete;

  // Reads the engine's cookies now and writes the file; `done` (may be
  // empty) runs once cookies as of this call are on disk or the save failed.
  void Save(std::function<void()> done);
  // Save, iterating the UI loop until the save has finished, for at most
  // `max_wait_ms` (at shutdown, when no loop runs any more). False when it
  // did not finish in time.
  bool SaveAndWait(int64_t max_wait_ms);
  // The program deletes the cookies `selected` picks: a restore after the
  // network process ended must not bring them back.
  void Forget(std::function<bool(const SessionCookie&)> selected);

 private:
  SessionCookieKeeper(WebKitCookieManager* manager, const std::string& file);

  // One step at a time: a restore before any save.
  void Next();
  void StartRestore();
  void OnEngineRunning();
  void OnRestoreRead(GList* cookies, bool ok);
  void OnRestoreAdded();
  void EndRestore();
  void StartSave();
  void OnSaveRead(GList* cookies, bool ok);
  // Whether the jar lost its session cookies since the watch began; then a
  // restore is due.
  bool JarLost();
  void OnNetworkProcessEnded();
  void WantRestore();
  void EndGate();
  void SaveSoon();

  static void RemoveSelected(const std::function<bool(const SessionCookie&)>& selected,
                             std::vector<SessionCookie>* cookies);
  static void OnChanged(WebKitCookieManager*, gpointer self);
  static gboolean OnSaveTimer(gpointer self);
  static gboolean OnRecheckTimer(gpointer self);

  enum class Step { kIdle, kRestoring, kSaving };

  WebKitCookieManager* manager_;
  const std::string file_;
  NetworkProcessWatch watch_;
  gulong changed_handler_ = 0;
  guint save_timer_ = 0;
  guint recheck_timer_ = 0;
  Step step_ = Step::kIdle;
  bool restore_wanted_ = false;
  bool save_wanted_ = false;
  // A save that writes only when the jar differs from what was written.
  bool recheck_wanted_ = false;
  bool read_is_recheck_ = false;
  bool holds_gate_ = false;
  // The session cookies last seen in a jar that had lost none: what a
  // restore puts back.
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
  // Where the save read on its way started in that order.
  uint64_t read_sequence_ = 0;
  // Adds of a restore still on their way.
  size_t adds_left_ = 0;
  // Those waiting for the next save to start, and for the one on its way.
  std::vector<std::function<void()>> waiting_for_save_;
  std::vector<std::function<void()>> waiting_for_read_;
};

// Runs `work` (UI thread) once no session-cookie restore is in progress: at
// once when none is. Pages must not load before the cookies are back.
void RunAfterSessionCookiesRestored(std::function<void()> work);

}  // namespace cef_engine

#endif  // CEF_LIBCEF_ENGINE_BROWSER_SESSION_COOKIE_KEEPER_H_
