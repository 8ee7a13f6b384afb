#ifndef COMMON_BROWSER_COOKIE_VISITOR_H_
#define COMMON_BROWSER_COOKIE_VISITOR_H_

#include <functional>
#include <vector>

#include "include/cef_cookie.h"

// Collects the cookies of one visit, in the order the manager visits them,
// and hands them to its completion when the manager lets go of it (the end
// of the visit). The completion runs exactly once, also when nothing was
// visited or the visit never started. One thread at a time touches it.
class CookieVisitor : public CefCookieVisitor {
 public:
  using Completion = std::function<void(const std::vector<CefCookie>& cookies)>;

  explicit CookieVisitor(Completion completion);
  ~CookieVisitor() override;

  // Keeps the cookie in the store and asks for the next one.
  bool Visit(const CefCookie& cookie, int count, int total, bool& deleteCookie) override;

 private:
  std::vector<CefCookie> cookies_;
  Completion completion_;

  IMPLEMENT_REFCOUNTING(CookieVisitor);
};

#endif  // COMMON_BROWSER_COOKIE_VISITOR_H_
