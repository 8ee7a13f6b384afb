#ifndef CEF_LIBCEF_COOKIE_MEMORY_COOKIE_STORE_H_
#define CEF_LIBCEF_COOKIE_MEMORY_COOKIE_STORE_H_

#include <mutex>
#include <vector>

#include "libcef/cookie/cookie_store.h"

namespace cef_cookie_internal {

// Cookies kept in memory for the life of the process. Answers at once, on
// the calling thread, after releasing its lock.
class MemoryCookieStore : public CookieStore {
 public:
  explicit MemoryCookieStore(CookieClock clock);

  void SetCookie(const CefCookie& cookie, std::function<void(bool)> done) override;
  void GetCookies(const std::optional<CookieUrl>& url, bool include_http_only,
                  std::function<void(std::vector<CefCookie>)> done) override;
  void DeleteCookie(const CefCookie& cookie) override;
  void DeleteCookies(const std::optional<CookieUrl>& url, const std::string& name,
                     std::function<void(int)> done) override;
  // Memory cannot be kept in a folder: always false.
  bool SetStoragePath(const std::string& path, bool persist_session_cookies,
                      std::function<void()> done) override;
  // Nothing is ever pending.
  void Flush(std::function<void()> done) override;

 private:
  void DropExpiredLocked(double now);

  const CookieClock clock_;
  std::mutex lock_;
  std::vector<CefCookie> cookies_;  // in the order they were first set
};

}  // namespace cef_cookie_internal

#endif  // CEF_LIBCEF_COOKIE_MEMORY_COOKIE_STORE_H_
