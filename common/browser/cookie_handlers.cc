#include "common/browser/cookie_handlers.h"

#include <ctime>
#include <utility>

#include "common/browser/cookie_visitor.h"
#include "common/util/bridge_names.h"
#include "common/util/config.h"
#include "common/util/debug_log.h"
#include "include/cef_values.h"

namespace {

constexpr const char* kLoginCookieNames[] = {"Authorization", "userId", "parentId", "userToken"};

// Answers "msg_set_cookie" [id] exactly once: when the store reports the
// write, or, should the store drop the callback unanswered, when it lets go.
class SetCookieAnswer : public CefSetCookieCallback {
 public:
  SetCookieAnswer(CefRefPtr<CefBrowser> browser, int request_id, std::string cookie_name)
      : browser_(std::move(browser)), request_id_(request_id), name_(std::move(cookie_name)) {}
  ~SetCookieAnswer() override {
    if (!answered_) Answer(false);
  }

  void OnComplete(bool success) override {
    if (!answered_) Answer(success);
  }

 private:
  void Answer(bool success) {
    answered_ = true;
    if (!success) DebugLog("set cookie failed: %s", name_.c_str());
    CefRefPtr<CefProcessMessage> reply =
        CefProcessMessage::Create(std::string(BridgeNames::kMsgSetCookie));
    reply->GetArgumentList()->SetInt(0, request_id_);
    browser_->SendProcessMessage(PID_RENDERER, reply);
  }

  CefRefPtr<CefBrowser> browser_;
  const int request_id_;
  const std::string name_;
  bool answered_ = false;  // the store calls back on one thread at a time

  IMPLEMENT_REFCOUNTING(SetCookieAnswer);
};

}  // namespace

void HandleSetCookie(CefRefPtr<CefBrowser> browser, CefRefPtr<CefProcessMessage> message) {
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  const int request_id = args->GetInt(0);

  CefCookie cookie;
  cookie.name = args->GetString(1);
  cookie.value = args->GetString(2);
  cookie.domain = Config::GetCookieDomain();
  // Path, secure and httponly keep their defaults: empty, false, false.
  long long expires = static_cast<long long>(std::time(nullptr)) + kDefaultCookieLifetimeSeconds;
  if (args->GetSize() > 3) expires = args->GetInt(3);
  cookie.has_expires = expires > 0;
  if (cookie.has_expires) cookie.expires.SetTimeT(static_cast<time_t>(expires));

  CefRefPtr<SetCookieAnswer> answer =
      new SetCookieAnswer(browser, request_id, cookie.name.ToString());
  CefRefPtr<CefCookieManager> manager = CefCookieManager::GetGlobalManager(nullptr);
  if (!manager->SetCookie(Config::GetWebviewSrc(), cookie, answer)) {
    // A webview URL that carries no cookies: the store never sees the write.
    answer->OnComplete(false);
  }
  manager->FlushStore(nullptr);
}

void HandleGetCookie(CefRefPtr<CefBrowser> browser, CefRefPtr<CefProcessMessage> message) {
  const std::string name = message->GetName().ToString();
  const int request_id = message->GetArgumentList()->GetInt(0);
  CefRefPtr<CookieVisitor> visitor =
      new CookieVisitor([browser, name, request_id](const std::vector<CefCookie>& cookies) {
        SendCookieReply(browser, name, request_id, cookies);
      });
  // A refused visit releases the visitor unvisited: the reply is then empty.
  CefCookieManager::GetGlobalManager(nullptr)->VisitUrlCookies(Config::GetWebviewSrc(), false,
                                                               visitor);
}

void HandleClearCookie() {
  CefRefPtr<CefCookieManager> manager = CefCookieManager::GetGlobalManager(nullptr);
  const std::string url = Config::GetWebviewSrc();
  for (const char* name : kLoginCookieNames) manager->DeleteCookies(url, name, nullptr);
}

void SendCookieReply(CefRefPtr<CefBrowser> browser, const std::string& message_name,
                     int request_id, const std::vector<CefCookie>& cookies) {
  CefRefPtr<CefDictionaryValue> values = CefDictionaryValue::Create();
  for (const CefCookie& cookie : cookies) values->SetString(cookie.name, cookie.value);
  CefRefPtr<CefProcessMessage> reply = CefProcessMessage::Create(message_name);
  CefRefPtr<CefListValue> args = reply->GetArgumentList();
  args->SetInt(0, request_id);
  args->SetDictionary(1, values);
  browser->SendProcessMessage(PID_RENDERER, reply);
}
