#ifndef CEF_LIBCEF_ENGINE_BROWSER_WEBKIT_COOKIE_STORE_H_
#define CEF_LIBCEF_ENGINE_BROWSER_WEBKIT_COOKIE_STORE_H_

#include <webkit2/webkit2.h>

#include <cstdint>
#include <memory>

#include "libcef/cookie/cookie_store.h"

namespace cef_engine {

class SessionCookieKeeper;

// The global cookie manager's store while the layer runs: the engine's own
// cookie jar, so that pages and the program see the same cookies. Calls may
// come from any thread; the work runs on the UI thread and answers there.
// Cookies with an expiry persist in the engine's file; session cookies are
// kept in a file of our own beside it when the storage path asks for it.
// Make it with std::make_shared: its work on the UI thread keeps it alive.
class WebKitCookieStore : public cef_cookie_internal::CookieStore,
                          public std::enable_shared_from_this<WebKitCookieStore> {
 public:
  explicit WebKitCookieStore(WebKitCookieManager* manager);
  ~WebKitCookieStore() override;

  void SetCookie(const CefCookie& cookie, std::function<void(bool)> done) override;
  void GetCookies(const std::optional<cef_cookie_internal::CookieUrl>& url, bool include_http_only,
                  std::function<void(std::vector<CefCookie>)> done) override;
  void DeleteCookie(const CefCookie& cookie) override;
  void DeleteCookies(const std::optional<cef_cookie_internal::CookieUrl>& url,
                     const std::string& name, std::function<void(int)> done) override;
  bool SetStoragePath(const std::string& path, bool persist_session_cookies,
                      std::function<void()> done) override;
  // Also writes the session cookies, when they are kept, before `done`.
  void Flush(std::function<void()> done) override;

  // At shutdown, on the UI thread: writes the session cookies a last time
  // (waiting up to `max_wait_ms` for the engine) and stops keeping them.
  void CloseSessionCookies(int64_t max_wait_ms);

 private:
  // Tells the session-cookie keeper (UI thread) that the program set, read
  // or deleted cookies: the jar may have changed without the engine saying.
  void CookiesUsed();
  // Tells the session-cookie keeper (UI thread) of cookies being deleted.
  void ForgetSessionCookies(std::function<bool(const CefCookie&)> selected);

  WebKitCookieManager* manager_;
  // Keeps the session cookies on disk; UI thread only.
  std::shared_ptr<SessionCookieKeeper> session_keeper_;
};

// Conversions between the program's and the engine's cookies.
SoupCookie* ToSoupCookie(const CefCookie& cookie);
CefCookie FromSoupCookie(SoupCookie* cookie);

}  // namespace cef_engine

#endif  // CEF_LIBCEF_ENGINE_BROWSER_WEBKIT_COOKIE_STORE_H_
