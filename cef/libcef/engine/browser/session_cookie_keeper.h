#ifndef CEF_LIBCEF_ENGINE_BROWSER_SESSION_COOKIE_KEEPER_H_
#define CEF_LIBCEF_ENGINE_BROWSER_SESSION_COOKIE_KEEPER_H_

#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace cef_engine {

// Keeps the engine's session cookies on disk, which the engine's own cookie
// file does not: restores them from the file when opened, and rewrites the
// file (the session cookies only) a moment after the engine reports a
// change, so a deleted cookie does not come back. UI thread only.
class SessionCookieKeeper : public std::enable_shared_from_this<SessionCookieKeeper> {
 public:
  // Changes closer together than this are saved once.
  static constexpr unsigned kSaveDelayMs = 200;

  // Starts putting the cookies of `file` back into `manager` (already given
  // its storage) and watches the manager from then on. Until the restore has
  // finished, work given to RunAfterSessionCookiesRestored waits.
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

 private:
  SessionCookieKeeper(WebKitCookieManager* manager, const std::string& file);

  void Restore();
  void SaveSoon();
  void StartRead();
  void OnRead(GList* cookies, bool ok);

  static void OnChanged(WebKitCookieManager*, gpointer self);
  static gboolean OnSaveTimer(gpointer self);

  WebKitCookieManager* manager_;
  const std::string file_;
  gulong changed_handler_ = 0;
  guint save_timer_ = 0;
  bool reading_ = false;
  // Saves asked for while a read was on its way: they need a read of their own.
  bool read_again_ = false;
  std::vector<std::function<void()>> waiting_for_read_;
  std::vector<std::function<void()>> waiting_for_next_read_;
};

// Runs `work` (UI thread) once no session-cookie restore is in progress: at
// once when none is. Pages must not load before the cookies are back.
void RunAfterSessionCookiesRestored(std::function<void()> work);

}  // namespace cef_engine

#endif  // CEF_LIBCEF_ENGINE_BROWSER_SESSION_COOKIE_KEEPER_H_
