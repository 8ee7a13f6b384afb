/*
 * Carries out the renderer's cookie requests against the global cookie store at the webview URL
 * from Config. A write builds a cookie for the configured cookie domain and hands the store a
 * SetCookieAnswer, which replies to the renderer once, whether the store reports back, drops the
 * callback or never takes the write. A read collects cookies through a CookieVisitor whose
 * completion calls SendCookieReply. A clear deletes the four login cookie names one by one without
 * waiting for the store.
 */
#include "common/browser/cookie_handlers.h"

#include <ctime>
#include <map>
#include <utility>

#include "common/browser/cookie_visitor.h"
#include "common/util/config.h"
#include "common/util/debug_log.h"
#include "common/util/process_messages.h"

namespace {

// HandleClearCookie deletes each of these names with its own DeleteCookies call.
constexpr const char* kLoginCookieNames[] = {"Authorization", "userId", "parentId", "userToken"};

// Answers "msg_set_cookie" [id] exactly once: when the store reports the
// write, or, should the store drop the callback unanswered, when it lets go.
class SetCookieAnswer : public CefSetCookieCallback {
 public:
  SetCookieAnswer(CefRefPtr<CefBrowser> browser, int request_id, std::string cookie_name)
      : browser_(std::move(browser)), request_id_(request_id), name_(std::move(cookie_name)) {}
  // The destructor's answer covers a store that lets go of the callback without calling
  // OnComplete, so the renderer still gets its reply.
  ~SetCookieAnswer() override {
    if (!answered_) Answer(false);
  }

  void OnComplete(bool success) override {
    if (!answered_) Answer(success);
  }

 private:
  // Marks itself answered before sending, so a later OnComplete or the destructor sends nothing
  // more. The reply carries only the request id, whether the write succeeded or not.
  void Answer(bool success) {
    answered_ = true;
    if (!success) DebugLog("set cookie failed: %s", name_.c_str());
    browser_->SendProcessMessage(PID_RENDERER, CreateSetCookieReply(request_id_));
  }

  CefRefPtr<CefBrowser> browser_;
  const int request_id_;
  const std::string name_;
  bool answered_ = false;  // the store calls back on one thread at a time

  IMPLEMENT_REFCOUNTING(SetCookieAnswer);
};

}  // namespace

void HandleSetCookie(CefRefPtr<CefBrowser> browser, CefRefPtr<CefProcessMessage> message) {
  const SetCookieRequest request = ReadSetCookieRequest(message->GetArgumentList());
  // Name and value are counted together: a 100-byte name with a 4000-byte value (4100) is refused,
  // while 96 plus 4000 (4096) passes.
  const size_t size = request.name.size() + request.value.size();
  if (size > kMaxCookieBytes) {
    DebugLog("set cookie refused, %zu bytes: %.64s", size, request.name.c_str());
    // A refusal sends the same reply as a stored cookie, so the renderer's wait ends either way.
    browser->SendProcessMessage(PID_RENDERER, CreateSetCookieReply(request.request_id));
    return;
  }

  CefCookie cookie;
  cookie.name = request.name;
  cookie.value = request.value;
  cookie.domain = Config::GetCookieDomain();
  // Path, secure and httponly keep their defaults: empty, false, false.
  const long long expires =
      request.expiry ? *request.expiry
                     : static_cast<long long>(std::time(nullptr)) + kDefaultCookieLifetimeSeconds;
  // An expiry of 0 or less leaves has_expires false, which makes a session cookie. Without an
  // expiry the time is now plus 31536000 seconds, so a clock reading 1000 gives 31537000.
  cookie.has_expires = expires > 0;
  if (cookie.has_expires) cookie.expires.SetTimeT(static_cast<time_t>(expires));

  // The answer is created before the write so that every path below, a refused URL included,
  // replies through it exactly once.
  CefRefPtr<SetCookieAnswer> answer =
      new SetCookieAnswer(browser, request.request_id, request.name);
  CefRefPtr<CefCookieManager> manager = CefCookieManager::GetGlobalManager(nullptr);
  // On a false return the failure is answered here. answered_ then keeps the destructor from
  // sending a second reply.
  if (!manager->SetCookie(Config::GetWebviewSrc(), cookie, answer)) {
    // A webview URL that carries no cookies: the store never sees the write.
    answer->OnComplete(false);
  }
  // The flush is requested right after the write without waiting for it to finish; the null
  // argument asks for no notice.
  manager->FlushStore(nullptr);
}

void HandleGetCookie(CefRefPtr<CefBrowser> browser, CefRefPtr<CefProcessMessage> message) {
  // Only argument 0 is read. The reply goes out from the visitor's completion, which runs when the
  // manager releases the visitor.
  const int request_id = message->GetArgumentList()->GetInt(0);
  CefRefPtr<CookieVisitor> visitor =
      new CookieVisitor([browser, request_id](const std::vector<CefCookie>& cookies) {
        SendCookieReply(browser, request_id, cookies);
      });
  // A refused visit releases the visitor unvisited: the reply is then empty.
  CefCookieManager::GetGlobalManager(nullptr)->VisitUrlCookies(Config::GetWebviewSrc(), false,
                                                               visitor);
}

void HandleClearCookie() {
  CefRefPtr<CefCookieManager> manager = CefCookieManager::GetGlobalManager(nullptr);
  const std::string url = Config::GetWebviewSrc();
  // Each name is deleted without a callback, so nothing waits for the store.
  for (const char* name : kLoginCookieNames) manager->DeleteCookies(url, name, nullptr);
}

void SendCookieReply(CefRefPtr<CefBrowser> browser, int request_id,
                     const std::vector<CefCookie>& cookies) {
  std::map<std::string, std::string> values;
  // Because the cookies are written into a map, a repeated name keeps its last value and the
  // dictionary comes out ordered by name.
  for (const CefCookie& cookie : cookies) values[cookie.name.ToString()] = cookie.value.ToString();
  browser->SendProcessMessage(PID_RENDERER, CreateGetCookieReply(request_id, values));
}
