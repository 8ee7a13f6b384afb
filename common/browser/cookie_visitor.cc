/*
 * Collects the visited cookies and hands the list to the completion from the destructor, which
 * runs when the manager releases the visitor.
 */
#include "common/browser/cookie_visitor.h"

#include <utility>

CookieVisitor::CookieVisitor(Completion completion) : completion_(std::move(completion)) {}

CookieVisitor::~CookieVisitor() {
  if (completion_) completion_(cookies_);
}

bool CookieVisitor::Visit(const CefCookie& cookie, int /*count*/, int /*total*/,
                          bool& deleteCookie) {
  cookies_.push_back(cookie);
  deleteCookie = false;
  return true;
}
