#ifndef CEF_LIBCEF_COOKIE_COOKIE_STORE_H_
#define CEF_LIBCEF_COOKIE_COOKIE_STORE_H_

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "include/cef_cookie.h"
#include "libcef/cookie/cookie_rules.h"

namespace cef_cookie_internal {

// Seconds since 1970 (UTC); injectable so that tests control expiry.
using CookieClock = std::function<double()>;
double SystemClockNow();

// Where cookies live. The manager checks URLs and canonicalises cookies; a
// store keeps them. Each operation answers through `done`, which may run on
// another thread and later, but never while the store holds its own lock.
class CookieStore {
 public:
  virtual ~CookieStore() = default;

  // Replaces the cookie with the same name, domain and path; an expired
  // cookie only removes that one.
  virtual void SetCookie(const CefCookie& cookie, std::function<void(bool)> done) = 0;
  // The unexpired cookies `url` carries (all of them without a URL), in
  // visiting order: most specific path first, then oldest first.
  virtual void GetCookies(const std::optional<CookieUrl>& url, bool include_http_only,
                          std::function<void(std::vector<CefCookie>)> done) = 0;
  // Removes the cookie with the same name, domain and path.
  virtual void DeleteCookie(const CefCookie& cookie) = 0;
  // The rules of CefCookieManager::DeleteCookies; answers how many went.
  virtual void DeleteCookies(const std::optional<CookieUrl>& url, const std::string& name,
                             std::function<void(int)> done) = 0;
  virtual bool SetStoragePath(const std::string& path, bool persist_session_cookies,
                              std::function<void()> done) = 0;
  virtual void Flush(std::function<void()> done) = 0;
};

// A manager over `store`; tests make their own, the program uses the global one.
CefRefPtr<CefCookieManager> CreateCookieManager(std::shared_ptr<CookieStore> store,
                                                CookieClock clock);

// Replaces the store behind the global manager (an in-memory store until
// then). Operations already started finish on the old store.
void SetGlobalCookieStore(std::shared_ptr<CookieStore> store);

}  // namespace cef_cookie_internal

#endif  // CEF_LIBCEF_COOKIE_COOKIE_STORE_H_
