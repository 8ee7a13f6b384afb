/*
 * Implements the cookie manager over a replaceable CookieStore: each call checks its URL with
 * ParseCookieUrl, canonicalises new cookies against the injected clock, then hands the work to the
 * store and relays the store's answer to the caller's callback. The store pointer is copied under
 * a mutex, so an operation begun before SetGlobalCookieStore finishes on the store it started
 * with. A single process-wide manager, made on first use, backs GetGlobalManager.
 */
#include <mutex>
#include <utility>

#include "include/cef_cookie.h"
#include "libcef/cookie/cookie_store.h"
#include "libcef/cookie/memory_cookie_store.h"

namespace cef_cookie_internal {
namespace {

class CookieManagerImpl : public CefCookieManager {
 public:
  CookieManagerImpl(std::shared_ptr<CookieStore> store, CookieClock clock)
      : store_(std::move(store)), clock_(clock ? std::move(clock) : CookieClock(SystemClockNow)) {}

  void ReplaceStore(std::shared_ptr<CookieStore> store) {
    std::lock_guard<std::mutex> hold(lock_);
    store_ = std::move(store);
  }

  bool VisitAllCookies(CefRefPtr<CefCookieVisitor> visitor) override {
    if (!visitor) return false;
    // No URL means every cookie, HttpOnly ones included.
    Visit(std::nullopt, true, visitor);
    return true;
  }

  bool VisitUrlCookies(const CefString& url, bool includeHttpOnly,
                       CefRefPtr<CefCookieVisitor> visitor) override {
    std::optional<CookieUrl> parsed = ParseCookieUrl(url.ToString());
    if (!parsed || !visitor) return false;
    Visit(parsed, includeHttpOnly, visitor);
    return true;
  }

  bool SetCookie(const CefString& url, const CefCookie& cookie,
                 CefRefPtr<CefSetCookieCallback> callback) override {
    std::optional<CookieUrl> parsed = ParseCookieUrl(url.ToString());
    // An unusable URL fails at once, and the callback is never called.
    if (!parsed) return false;
    std::optional<CefCookie> canonical = CanonicalizeCookie(*parsed, cookie, clock_());
    // A cookie the URL may not set still counts as an accepted request: the callback hears false
    // and true is returned.
    if (!canonical) {
      if (callback) callback->OnComplete(false);
      return true;
    }
    Store()->SetCookie(*canonical, [callback](bool ok) {
      if (callback) callback->OnComplete(ok);
    });
    return true;
  }

  bool DeleteCookies(const CefString& url, const CefString& cookie_name,
                     CefRefPtr<CefDeleteCookiesCallback> callback) override {
    std::optional<CookieUrl> parsed;
    // An empty URL leaves parsed empty, which the store takes as any URL; a non-empty URL that
    // fails to parse is refused.
    if (!url.empty()) {
      parsed = ParseCookieUrl(url.ToString());
      if (!parsed) return false;
    }
    Store()->DeleteCookies(parsed, cookie_name.ToString(), [callback](int deleted) {
      if (callback) callback->OnComplete(deleted);
    });
    return true;
  }

  bool SetStoragePath(const CefString& path, bool persist_session_cookies,
                      CefRefPtr<CefCompletionCallback> callback) override {
    return Store()->SetStoragePath(path.ToString(), persist_session_cookies, [callback] {
      if (callback) callback->OnComplete();
    });
  }

  bool FlushStore(CefRefPtr<CefCompletionCallback> callback) override {
    Store()->Flush([callback] {
      if (callback) callback->OnComplete();
    });
    return true;
  }

 private:
  std::shared_ptr<CookieStore> Store() {
    // Returning a copied reference means ReplaceStore cannot destroy a store while an operation is
    // using it.
    std::lock_guard<std::mutex> hold(lock_);
    return store_;
  }

  void Visit(const std::optional<CookieUrl>& url, bool include_http_only,
             CefRefPtr<CefCookieVisitor> visitor) {
    std::shared_ptr<CookieStore> store = Store();
    // The visitor is released when this completion is, which ends the visit.
    store->GetCookies(url, include_http_only, [store, visitor](std::vector<CefCookie> cookies) {
      const int total = static_cast<int>(cookies.size());
      for (int i = 0; i < total; ++i) {
        bool delete_cookie = false;
        // A deletion the visitor asks for goes to the store the list came from, and it happens
        // even when the visit then stops.
        bool go_on = visitor->Visit(cookies[i], i, total, delete_cookie);
        if (delete_cookie) store->DeleteCookie(cookies[i]);
        if (!go_on) break;
      }
    });
  }

  std::mutex lock_;
  std::shared_ptr<CookieStore> store_;
  const CookieClock clock_;
  IMPLEMENT_REFCOUNTING(CookieManagerImpl);
};

CookieManagerImpl* GlobalManager() {
  // Built once by thread-safe static initialisation; the reference taken here is never dropped, so
  // the manager lasts for the process.
  static CookieManagerImpl* const manager = [] {
    auto* m = new CookieManagerImpl(std::make_shared<MemoryCookieStore>(nullptr), nullptr);
    m->AddRef();  // process lifetime
    return m;
  }();
  return manager;
}

}  // namespace

CefRefPtr<CefCookieManager> CreateCookieManager(std::shared_ptr<CookieStore> store,
                                                CookieClock clock) {
  return new CookieManagerImpl(std::move(store), std::move(clock));
}

void SetGlobalCookieStore(std::shared_ptr<CookieStore> store) {
  GlobalManager()->ReplaceStore(std::move(store));
}

}  // namespace cef_cookie_internal

CefRefPtr<CefCookieManager> CefCookieManager::GetGlobalManager(
    CefRefPtr<CefCompletionCallback> callback) {
  CefRefPtr<CefCookieManager> manager = cef_cookie_internal::GlobalManager();
  // The global store is ready as soon as it exists.
  if (callback) callback->OnComplete();
  return manager;
}
