/*
 * Implements the program's cookie store on WebKit's cookie manager. Each call moves to the UI
 * thread carrying a shared_ptr to the store and its own reference to the manager. Results come
 * back through heap objects that the engine's completion callbacks take over and free. Each call
 * that touches cookies tells the session cookie keeper that the jar may have changed, and deletes
 * also drop matching saved session cookies so the keeper does not put them back. SetStoragePath
 * opens a keeper for the new folder, Flush asks it to save, and CloseSessionCookies saves and
 * closes it at shutdown.
 */
#include "libcef/engine/browser/webkit_cookie_store.h"

#include <libsoup/soup.h>

#include <algorithm>

#include "include/base/cef_logging.h"
#include "include/wrapper/cef_helpers.h"
#include "libcef/cookie/cookie_rules.h"
#include "libcef/engine/browser/browser_impl.h"
#include "libcef/engine/browser/session_cookie_file.h"
#include "libcef/engine/browser/session_cookie_keeper.h"
#include "platform/private_folder.h"

namespace cef_engine {
namespace {

using cef_cookie_internal::CookieUrl;

std::string UrlText(const CookieUrl& url) { return url.scheme + "://" + url.host + url.path; }

// Owns what an engine call answers to.
template <typename Done>
struct Pending {
  // Run with the result. The Pending itself is heap-allocated and freed by FinishGet.
  Done done;
  // When false, FinishGet leaves out HttpOnly cookies.
  bool include_http_only = true;
};

// Completion for both engine reads: all picks the finish function that matches the call that was
// started. The Pending is taken over first, so it is freed on every path.
void FinishGet(GObject* source, GAsyncResult* result, gpointer data, bool all) {
  std::unique_ptr<Pending<std::function<void(std::vector<CefCookie>)>>> pending(
      static_cast<Pending<std::function<void(std::vector<CefCookie>)>>*>(data));
  GError* error = nullptr;
  GList* list =
      all ? webkit_cookie_manager_get_all_cookies_finish(WEBKIT_COOKIE_MANAGER(source), result,
                                                         &error)
          : webkit_cookie_manager_get_cookies_finish(WEBKIT_COOKIE_MANAGER(source), result, &error);
  // On error the engine gives no list, and done still runs with no cookies, so to the caller a
  // failed read looks like an empty jar.
  if (error) {
    LOG(WARNING) << "cookies cannot be read: " << error->message;
    g_error_free(error);
  }
  std::vector<CefCookie> cookies;
  for (GList* l = list; l; l = l->next) {
    auto* cookie = static_cast<SoupCookie*>(l->data);
    if (!pending->include_http_only && soup_cookie_get_http_only(cookie)) continue;
    cookies.push_back(FromSoupCookie(cookie));
  }
  // The CefCookie copies are taken before the list and its cookies are freed.
  g_list_free_full(list, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
  // Most specific path first; the engine's order otherwise.
  std::stable_sort(cookies.begin(), cookies.end(), [](const CefCookie& a, const CefCookie& b) {
    // Paths /a/b, / and /a come out as /a/b, /a, /; cookies with paths of equal length keep the
    // engine's order.
    return a.path.length() > b.path.length();
  });
  pending->done(std::move(cookies));
}

}  // namespace

// A missing path becomes /. A max age of -1 makes a session cookie, unless has_expires sets an
// expiry from the Unix time.
SoupCookie* ToSoupCookie(const CefCookie& cookie) {
  SoupCookie* soup =
      soup_cookie_new(cookie.name.ToString().c_str(), cookie.value.ToString().c_str(),
                      cookie.domain.ToString().c_str(),
                      cookie.path.empty() ? "/" : cookie.path.ToString().c_str(), -1);
  soup_cookie_set_secure(soup, cookie.secure);
  soup_cookie_set_http_only(soup, cookie.httponly);
  if (cookie.has_expires) {
    GDateTime* expires =
        g_date_time_new_from_unix_utc(static_cast<gint64>(cookie.expires.GetTimeT()));
    soup_cookie_set_expires(soup, expires);
    g_date_time_unref(expires);
  }
  return soup;
}

CefCookie FromSoupCookie(SoupCookie* soup) {
  CefCookie cookie;
  cookie.name = soup_cookie_get_name(soup);
  cookie.value = soup_cookie_get_value(soup);
  cookie.domain = soup_cookie_get_domain(soup);
  cookie.path = soup_cookie_get_path(soup);
  cookie.secure = soup_cookie_get_secure(soup);
  cookie.httponly = soup_cookie_get_http_only(soup);
  if (GDateTime* expires = soup_cookie_get_expires(soup)) {
    cookie.has_expires = true;
    cookie.expires.SetTimeT(static_cast<time_t>(g_date_time_to_unix(expires)));
  }
  return cookie;
}

// The store holds its own reference to the manager for its whole lifetime; the destructor drops
// it.
WebKitCookieStore::WebKitCookieStore(WebKitCookieManager* manager)
    : manager_(WEBKIT_COOKIE_MANAGER(g_object_ref(manager))) {}

WebKitCookieStore::~WebKitCookieStore() { g_object_unref(manager_); }

// done runs from the engine's completion with its success flag; the error text is dropped.
void WebKitCookieStore::SetCookie(const CefCookie& cookie, std::function<void(bool)> done) {
  std::shared_ptr<WebKitCookieStore> self = shared_from_this();
  WebKitCookieManager* manager = WEBKIT_COOKIE_MANAGER(g_object_ref(manager_));
  RunOnUiThread([self, manager, cookie, done] {
    self->CookiesUsed();
    SoupCookie* soup = ToSoupCookie(cookie);
    webkit_cookie_manager_add_cookie(
        manager, soup, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          // The heap copy of done is taken over here and freed when the callback returns.
          std::unique_ptr<std::function<void(bool)>> finish(
              static_cast<std::function<void(bool)>*>(data));
          GError* error = nullptr;
          const bool ok = webkit_cookie_manager_add_cookie_finish(WEBKIT_COOKIE_MANAGER(source),
                                                                  result, &error);
          if (error) g_error_free(error);
          (*finish)(ok);
        },
        new std::function<void(bool)>(done));
    soup_cookie_free(soup);
    g_object_unref(manager);
  });
}

void WebKitCookieStore::GetCookies(const std::optional<CookieUrl>& url, bool include_http_only,
                                   std::function<void(std::vector<CefCookie>)> done) {
  std::shared_ptr<WebKitCookieStore> self = shared_from_this();
  WebKitCookieManager* manager = WEBKIT_COOKIE_MANAGER(g_object_ref(manager_));
  RunOnUiThread([self, manager, url, include_http_only, done] {
    // A page that reads its cookies may have just written some itself.
    self->CookiesUsed();
    auto* pending =
        new Pending<std::function<void(std::vector<CefCookie>)>>{done, include_http_only};
    // With a URL, only the cookies the engine would send to that URL are read; without one, the
    // whole jar is read.
    if (url) {
      webkit_cookie_manager_get_cookies(
          manager, UrlText(*url).c_str(), nullptr,
          [](GObject* s, GAsyncResult* r, gpointer d) { FinishGet(s, r, d, false); }, pending);
    } else {
      webkit_cookie_manager_get_all_cookies(
          manager, nullptr,
          [](GObject* s, GAsyncResult* r, gpointer d) { FinishGet(s, r, d, true); }, pending);
    }
    g_object_unref(manager);
  });
}

void WebKitCookieStore::DeleteCookie(const CefCookie& cookie) {
  std::shared_ptr<WebKitCookieStore> self = shared_from_this();
  WebKitCookieManager* manager = WEBKIT_COOKIE_MANAGER(g_object_ref(manager_));
  RunOnUiThread([self, manager, cookie] {
    self->CookiesUsed();
    // The saved session cookie with the same key is forgotten too, so the keeper does not restore
    // a cookie the program deleted.
    self->ForgetSessionCookies(
        [cookie](const CefCookie& saved) { return cef_cookie_internal::SameKey(saved, cookie); });
    SoupCookie* soup = ToSoupCookie(cookie);
    // No completion callback: nothing waits for the engine to finish the delete.
    webkit_cookie_manager_delete_cookie(manager, soup, nullptr, nullptr, nullptr);
    soup_cookie_free(soup);
    g_object_unref(manager);
  });
}

void WebKitCookieStore::DeleteCookies(const std::optional<CookieUrl>& url, const std::string& name,
                                      std::function<void(int)> done) {
  const std::string host = url ? url->host : std::string();
  // With a name, only cookies of that name go. Without a name, a URL selects only its host-only
  // cookies (domain not starting with a dot), and no URL selects everything. For host a.example, a
  // cookie on a.example is deleted and one on .a.example is kept.
  auto selected = [name, host](const CefCookie& cookie) {
    const std::string domain = cookie.domain.ToString();
    return !name.empty() ? cookie.name.ToString() == name
                         : host.empty() || (!domain.empty() && domain[0] != '.');
  };
  std::shared_ptr<WebKitCookieStore> self = shared_from_this();
  // Saved session cookies that a lost network process took with it are not
  // in the jar to be deleted: they must not be put back either.
  RunOnUiThread([self, url, selected] {
    self->ForgetSessionCookies([url, selected](const CefCookie& saved) {
      return selected(saved) && (!url || cef_cookie_internal::CookieMatchesUrl(saved, *url, true));
    });
  });
  // HttpOnly cookies are read too so that they can be deleted. The count given to done is of
  // deletes issued, not of deletes confirmed.
  GetCookies(url, true, [self, selected, done](std::vector<CefCookie> cookies) {
    int deleted = 0;
    for (const CefCookie& cookie : cookies) {
      if (!selected(cookie)) continue;
      self->DeleteCookie(cookie);
      ++deleted;
    }
    if (done) done(deleted);
  });
}

// With no keeper open, because session cookies are not persisted, nothing happens.
void WebKitCookieStore::CookiesUsed() {
  CEF_REQUIRE_UI_THREAD();
  if (session_keeper_) session_keeper_->CookiesMayHaveChanged();
}

// The keeper holds SessionCookie records. Each is turned into a CefCookie carrying only name,
// domain, path and flags, so the same CefCookie predicates serve both the jar and the saved file.
void WebKitCookieStore::ForgetSessionCookies(std::function<bool(const CefCookie&)> selected) {
  CEF_REQUIRE_UI_THREAD();
  if (!session_keeper_) return;
  session_keeper_->Forget([selected](const SessionCookie& saved) {
    CefCookie cookie;
    cookie.name = saved.name;
    cookie.domain = saved.domain;
    cookie.path = saved.path;
    cookie.secure = saved.secure;
    cookie.httponly = saved.http_only;
    return selected(cookie);
  });
}

bool WebKitCookieStore::SetStoragePath(const std::string& path, bool persist_session_cookies,
                                       std::function<void()> done) {
  std::shared_ptr<WebKitCookieStore> self = shared_from_this();
  RunOnUiThread([self, path, persist_session_cookies, done] {
    // The folder is made private before the engine opens its file there; a failure is logged and
    // the path is used anyway.
    if (!path.empty() && !platform::EnsurePrivateFolder(path, platform::MissingParents::kMake))
      LOG(ERROR) << "cookie folder not private: " << path;
    const std::string file = path + "/Cookies";
    webkit_cookie_manager_set_persistent_storage(self->manager_, file.c_str(),
                                                 WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    // The engine starts a fresh jar for the new storage; the session cookies
    // go into it after, so nothing of theirs is lost in the switch.
    self->session_keeper_.reset();
    if (persist_session_cookies && !path.empty()) {
      self->session_keeper_ =
          SessionCookieKeeper::Open(self->manager_, path + "/" + kSessionCookieFileName);
    }
    if (done) done();
  });
  // Always true: the work itself runs later on the UI thread.
  return true;
}

void WebKitCookieStore::Flush(std::function<void()> done) {
  // The engine writes each change of the cookies with an expiry to its file
  // as it happens; the session cookies are written by us.
  std::shared_ptr<WebKitCookieStore> self = shared_from_this();
  RunOnUiThread([self, done] {
    if (self->session_keeper_) {
      // done runs once the keeper has saved; with no keeper it runs at once.
      self->session_keeper_->Save(done);
    } else if (done) {
      done();
    }
  });
}

// Waits at most max_wait_ms for the keeper's final save. Whether or not the save finished, the
// keeper is then closed.
void WebKitCookieStore::CloseSessionCookies(int64_t max_wait_ms) {
  CEF_REQUIRE_UI_THREAD();
  if (!session_keeper_) return;
  if (!session_keeper_->SaveAndWait(max_wait_ms)) {
    LOG(WARNING) << "session cookies not saved at shutdown: the engine did not answer";
  }
  session_keeper_.reset();
}

}  // namespace cef_engine
