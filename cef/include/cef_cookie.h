#ifndef CEF_INCLUDE_CEF_COOKIE_H_
#define CEF_INCLUDE_CEF_COOKIE_H_

#include "include/cef_base.h"
#include "include/cef_callback.h"
#include "include/internal/cef_time.h"

// One cookie. A `domain` that starts with "." is a domain cookie (sent to
// that host and its sub-hosts); without it the cookie is host-only.
struct CefCookie {
  CefString name;
  CefString value;
  // Empty when setting: a host-only cookie of the URL's host.
  CefString domain;
  // Empty when setting: the URL's folder ("/" for "https://host/page").
  CefString path;
  bool secure = false;  // only sent over https
  bool httponly = false;  // hidden from scripts
  CefTime creation;  // empty when setting: now
  CefTime last_access;
  bool has_expires = false;  // false: a session cookie
  CefTime expires;
};

// Receives the cookies of a visit, one call each. Not called at all when no
// cookie matches; the visit ends when the manager lets go of the visitor.
class CefCookieVisitor : public virtual CefBaseRefCounted {
 public:
  // `count` is the cookie's position, `total` how many the visit has. Set
  // `deleteCookie` to remove this cookie from the store. Answer false to stop.
  virtual bool Visit(const CefCookie& cookie, int count, int total, bool& deleteCookie) = 0;
};

class CefSetCookieCallback : public virtual CefBaseRefCounted {
 public:
  virtual void OnComplete(bool success) = 0;
};

class CefDeleteCookiesCallback : public virtual CefBaseRefCounted {
 public:
  virtual void OnComplete(int num_deleted) = 0;
};

// Cookie access. Callbacks and visitors may be called on a thread other than
// the caller's, and never while the store is locked, so they may call the
// manager again. Only http, https, ws and wss URLs carry cookies.
class CefCookieManager : public virtual CefBaseRefCounted {
 public:
  // The manager of the browser's own cookie store. `callback`, when given,
  // is told once the store is ready.
  static CefRefPtr<CefCookieManager> GetGlobalManager(CefRefPtr<CefCompletionCallback> callback);

  // Every cookie that has not expired. False when cookies cannot be read.
  virtual bool VisitAllCookies(CefRefPtr<CefCookieVisitor> visitor) = 0;

  // The cookies a request to `url` would carry (domain, path and secure
  // rules), most specific path first, then oldest first; HTTP-only ones only
  // with `includeHttpOnly`. False for a URL that carries no cookies.
  virtual bool VisitUrlCookies(const CefString& url, bool includeHttpOnly,
                               CefRefPtr<CefCookieVisitor> visitor) = 0;

  // Stores `cookie` as if `url` had set it. It must belong to the URL's
  // host, and a secure cookie needs a secure URL; the callback gets false
  // otherwise. A cookie whose expiry has passed removes the stored one. False
  // (no callback) for a URL that carries no cookies.
  virtual bool SetCookie(const CefString& url, const CefCookie& cookie,
                         CefRefPtr<CefSetCookieCallback> callback) = 0;

  // With `url` and `cookie_name`: the cookies of that name a request to
  // `url` would carry. With `url` only: the URL host's host-only cookies. With
  // neither: every cookie. False (no callback) for a bad non-empty URL.
  virtual bool DeleteCookies(const CefString& url, const CefString& cookie_name,
                             CefRefPtr<CefDeleteCookiesCallback> callback) = 0;

  // Keeps the cookies in the folder `path` from now on (session cookies too
  // when `persist_session_cookies`). False when this store cannot.
  virtual bool SetStoragePath(const CefString& path, bool persist_session_cookies,
                              CefRefPtr<CefCompletionCallback> callback) = 0;

  // Writes pending changes to disk.
  virtual bool FlushStore(CefRefPtr<CefCompletionCallback> callback) = 0;
};

#endif  // CEF_INCLUDE_CEF_COOKIE_H_
