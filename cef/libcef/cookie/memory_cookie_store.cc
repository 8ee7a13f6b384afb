/*
 * Keeps cookies in one vector guarded by one mutex, and takes the time from a clock given at
 * construction, or from the system clock in seconds since 1970 when none is given. Every call does
 * its work under the lock and calls its callback only after releasing it. GetCookies and
 * DeleteCookies first drop every cookie IsExpired reports for the clock's current time. SetCookie
 * replaces a cookie of the same key in place, so the vector keeps first-set order. Storage paths
 * and flushing only report back.
 */
#include "libcef/cookie/memory_cookie_store.h"

#include <algorithm>
#include <chrono>

#include "include/base/cef_logging.h"

namespace cef_cookie_internal {

double SystemClockNow() {
  using namespace std::chrono;
  // duration<double> keeps the fraction of a second, so 1.5 seconds after 1970 gives 1.5.
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

// An empty clock falls back to SystemClockNow.
MemoryCookieStore::MemoryCookieStore(CookieClock clock)
    : clock_(clock ? std::move(clock) : CookieClock(SystemClockNow)) {}

void MemoryCookieStore::DropExpiredLocked(double now) {
  cookies_.erase(std::remove_if(cookies_.begin(), cookies_.end(),
                                [now](const CefCookie& c) { return IsExpired(c, now); }),
                 cookies_.end());
}

void MemoryCookieStore::SetCookie(const CefCookie& cookie, std::function<void(bool)> done) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    const double now = clock_();
    auto same = std::find_if(cookies_.begin(), cookies_.end(),
                             [&](const CefCookie& c) { return SameKey(c, cookie); });
    // A cookie that has already expired is never stored; it only removes the stored cookie of its
    // key, and done still gets true.
    if (IsExpired(cookie, now)) {
      if (same != cookies_.end()) cookies_.erase(same);
    } else if (same != cookies_.end()) {
      *same = cookie;
    } else {
      cookies_.push_back(cookie);
    }
  }
  // Calling done after the lock is released lets a callback call into this store again; std::mutex
  // cannot be locked twice by one thread.
  if (done) done(true);
}

void MemoryCookieStore::GetCookies(const std::optional<CookieUrl>& url, bool include_http_only,
                                   std::function<void(std::vector<CefCookie>)> done) {
  std::vector<CefCookie> found;
  {
    std::lock_guard<std::mutex> hold(lock_);
    DropExpiredLocked(clock_());
    for (const CefCookie& cookie : cookies_) {
      if (!url || CookieMatchesUrl(cookie, *url, include_http_only)) found.push_back(cookie);
    }
  }
  // Longest path first; for equal lengths, the earliest creation time first; stable_sort keeps the
  // stored order for full ties. For example, "/a/b" comes before "/".
  std::stable_sort(found.begin(), found.end(), [](const CefCookie& a, const CefCookie& b) {
    if (a.path.length() != b.path.length()) return a.path.length() > b.path.length();
    return a.creation.GetDoubleT() < b.creation.GetDoubleT();
  });
  if (done) done(std::move(found));
}

// Unlike DeleteCookies, this neither drops expired cookies nor reports a count.
void MemoryCookieStore::DeleteCookie(const CefCookie& cookie) {
  std::lock_guard<std::mutex> hold(lock_);
  cookies_.erase(std::remove_if(cookies_.begin(), cookies_.end(),
                                [&](const CefCookie& c) { return SameKey(c, cookie); }),
                 cookies_.end());
}

void MemoryCookieStore::DeleteCookies(const std::optional<CookieUrl>& url, const std::string& name,
                                      std::function<void(int)> done) {
  int deleted = 0;
  {
    std::lock_guard<std::mutex> hold(lock_);
    DropExpiredLocked(clock_());
    auto goes = [&](const CefCookie& c) {
      if (!url) return true;
      // The domain must equal the host as a string, so a cookie with domain ".example.com" is not
      // removed for host "example.com".
      if (name.empty()) return c.domain.ToString() == url->host;  // host-only, any path
      return c.name.ToString() == name && CookieMatchesUrl(c, *url, true);
    };
    auto kept = std::remove_if(cookies_.begin(), cookies_.end(), goes);
    // remove_if moves the kept cookies to the front, so the tail length is the number removed;
    // expired cookies dropped above are not counted.
    deleted = static_cast<int>(cookies_.end() - kept);
    cookies_.erase(kept, cookies_.end());
  }
  if (done) done(deleted);
}

// The arguments are not used, and done is not called.
bool MemoryCookieStore::SetStoragePath(const std::string& path, bool, std::function<void()>) {
  LOG(WARNING) << "In-memory cookie store cannot keep cookies in " << path;
  return false;
}

void MemoryCookieStore::Flush(std::function<void()> done) {
  if (done) done();
}

}  // namespace cef_cookie_internal
