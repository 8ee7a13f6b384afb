#ifndef COMMON_BROWSER_COOKIE_HANDLERS_H_
#define COMMON_BROWSER_COOKIE_HANDLERS_H_

#include <cstddef>
#include <string>
#include <vector>

#include "include/cef_browser.h"
#include "include/cef_cookie.h"
#include "include/cef_process_message.h"

// The web application's login cookies, kept in the browser's global cookie
// store under the configured webview URL (Config::GetWebviewSrc) and asked
// for by the renderer with "msg_set_cookie", "msg_get_cookie" and
// "msg_clear_cookie". Each handler takes the browser that asked and its
// message; answers go to that browser's renderer.

// Seconds a cookie written without an expiry lives: 365 days.
constexpr long long kDefaultCookieLifetimeSeconds = 31536000;

// The most a cookie's name and value may hold together, in bytes, as
// browsers allow: the store would keep a larger one, and every later request
// to the school's servers would carry it and be refused for its headers.
constexpr size_t kMaxCookieBytes = 4096;

// [0] request id, [1] name, [2] value, [3] optional expiry in seconds since
// 1970 (0 or less: a session cookie; absent: now + 365 days). Answers
// "msg_set_cookie" [id] once the store has taken or refused the cookie (a
// refusal is logged); the answer comes in every case. A cookie over
// kMaxCookieBytes is refused before the store sees it.
void HandleSetCookie(CefRefPtr<CefBrowser> browser, CefRefPtr<CefProcessMessage> message);

// [0] request id. Answers "msg_get_cookie" with [0] the id and [1] a dictionary of the
// script-visible cookies (name to value, a later cookie of the same name replacing an earlier one)
// when the visit ends; an empty dictionary when there are none or they cannot be read.
void HandleGetCookie(CefRefPtr<CefBrowser> browser, CefRefPtr<CefProcessMessage> message);

// Deletes "Authorization", "userId", "parentId" and "userToken" of the
// webview URL. No answer.
void HandleClearCookie();

// Sends "msg_get_cookie" [request_id, {name: value, ...}] to `browser`'s
// renderer, a later cookie of a name replacing an earlier one: the
// completion of a cookie read.
void SendCookieReply(CefRefPtr<CefBrowser> browser, int request_id,
                     const std::vector<CefCookie>& cookies);

#endif  // COMMON_BROWSER_COOKIE_HANDLERS_H_
