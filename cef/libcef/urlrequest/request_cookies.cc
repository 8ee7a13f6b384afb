#include "libcef/urlrequest/request_cookies.h"

#include <optional>
#include <utility>

#include "include/cef_cookie.h"
#include "libcef/cookie/cookie_store.h"
#include "libcef/cookie/set_cookie_parser.h"

namespace cef_net_internal {
namespace {

// Builds the header from the visited cookies. The visit is over when the
// manager lets go of the visitor (also when nothing matched and Visit never
// ran), so the header is handed on from the destructor.
class CookieHeaderVisitor : public CefCookieVisitor {
 public:
  explicit CookieHeaderVisitor(std::function<void(std::string)> done) : done_(std::move(done)) {}
  ~CookieHeaderVisitor() override { done_(std::move(header_)); }

  bool Visit(const CefCookie& cookie, int, int, bool&) override {
    if (!header_.empty()) header_ += "; ";
    const std::string name = cookie.name.ToString();
    // A cookie without a name is sent as its bare value.
    if (!name.empty()) header_ += name + "=";
    header_ += cookie.value.ToString();
    return true;
  }

 private:
  const std::function<void(std::string)> done_;
  std::string header_;
  IMPLEMENT_REFCOUNTING(CookieHeaderVisitor);
};

}  // namespace

void LookUpCookieHeader(const std::string& url, std::function<void(std::string)> done) {
  CefRefPtr<CefCookieVisitor> visitor = new CookieHeaderVisitor(std::move(done));
  // A URL that carries no cookies is not visited; dropping the visitor then
  // answers with no header.
  CefCookieManager::GetGlobalManager(nullptr)->VisitUrlCookies(url, true, visitor);
}

void StoreAnswerCookies(const std::string& url, const std::vector<std::string>& set_cookie_values) {
  CefRefPtr<CefCookieManager> manager = CefCookieManager::GetGlobalManager(nullptr);
  const double now = cef_cookie_internal::SystemClockNow();
  for (const std::string& value : set_cookie_values) {
    std::optional<CefCookie> cookie = cef_cookie_internal::ParseSetCookie(value, now);
    if (cookie) manager->SetCookie(url, *cookie, nullptr);
  }
}

}  // namespace cef_net_internal
