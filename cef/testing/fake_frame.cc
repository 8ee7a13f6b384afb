/*
 * Backs the fake frame. Identity fields are fixed at construction, while the test can change the
 * URL, origin, focus and validity. Loads and scripts asked of the frame are logged for later
 * inspection. Every read and write of that state holds the frame's mutex.
 */
#include "cef/testing/fake_frame.h"

#include "cef/testing/fake_browser.h"

namespace cef_testing {

FakeFrame::FakeFrame(FakeBrowser* browser, int64_t identifier, const std::string& name,
                     const std::string& url, CefRefPtr<CefFrame> parent)
    : browser_(browser), identifier_(identifier), name_(name), parent_(parent), url_(url) {}

std::vector<std::string> FakeFrame::loaded_urls() const {
  std::lock_guard<std::mutex> hold(lock_);
  return loaded_urls_;
}

std::vector<FakeFrame::ExecutedScript> FakeFrame::executed_scripts() const {
  std::lock_guard<std::mutex> hold(lock_);
  return executed_scripts_;
}

void FakeFrame::set_url(const std::string& url) {
  std::lock_guard<std::mutex> hold(lock_);
  url_ = url;
}

void FakeFrame::set_security_origin(const std::string& origin) {
  std::lock_guard<std::mutex> hold(lock_);
  security_origin_ = origin;
}

void FakeFrame::set_focused(bool focused) {
  std::lock_guard<std::mutex> hold(lock_);
  focused_ = focused;
}

void FakeFrame::Invalidate() {
  std::lock_guard<std::mutex> hold(lock_);
  valid_ = false;
}

// Called from the browser's destructor; after it, GetBrowser answers null.
void FakeFrame::DetachBrowser() {
  std::lock_guard<std::mutex> hold(lock_);
  browser_ = nullptr;
}

bool FakeFrame::IsValid() {
  std::lock_guard<std::mutex> hold(lock_);
  return valid_;
}

CefString FakeFrame::GetURL() {
  std::lock_guard<std::mutex> hold(lock_);
  return url_;
}

CefString FakeFrame::GetSecurityOrigin() {
  std::lock_guard<std::mutex> hold(lock_);
  return security_origin_;
}

bool FakeFrame::IsFocused() {
  std::lock_guard<std::mutex> hold(lock_);
  return focused_;
}

CefRefPtr<CefBrowser> FakeFrame::GetBrowser() {
  std::lock_guard<std::mutex> hold(lock_);
  return browser_;
}

void FakeFrame::LoadURL(const CefString& url) {
  std::lock_guard<std::mutex> hold(lock_);
  // Checked under the same lock as Invalidate, so a load that races with invalidation is either
  // logged before it or not at all.
  if (valid_) loaded_urls_.push_back(url.ToString());
}

void FakeFrame::ExecuteJavaScript(const CefString& code, const CefString& script_url,
                                  int start_line) {
  std::lock_guard<std::mutex> hold(lock_);
  // start_line is recorded as given, with no check on its range.
  if (valid_) executed_scripts_.push_back({code.ToString(), script_url.ToString(), start_line});
}

}  // namespace cef_testing
