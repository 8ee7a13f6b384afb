/*
 * Backs the fake host. Each action from the code under test is appended to a log for that action
 * or bumps a counter, and a few setters choose what the host answers back. One mutex guards all of
 * this state, and the log accessors return copies so a test can read them while other threads keep
 * calling. The owning browser clears the back pointer through DetachBrowser when it is destroyed.
 */
#include "cef/testing/fake_browser_host.h"

#include "cef/testing/fake_browser.h"

namespace cef_testing {

std::vector<bool> FakeBrowserHost::close_requests() const {
  std::lock_guard<std::mutex> hold(lock_);
  return close_requests_;
}
int FakeBrowserHost::try_close_count() const {
  std::lock_guard<std::mutex> hold(lock_);
  return try_close_count_;
}
std::vector<bool> FakeBrowserHost::focus_requests() const {
  std::lock_guard<std::mutex> hold(lock_);
  return focus_requests_;
}
std::vector<double> FakeBrowserHost::zoom_requests() const {
  std::lock_guard<std::mutex> hold(lock_);
  return zoom_requests_;
}
// Same order as devtools_requests, since ShowDevTools appends to both under one lock, so index i
// of each describes the same call.
std::vector<CefWindowInfo> FakeBrowserHost::devtools_windows() const {
  std::lock_guard<std::mutex> hold(lock_);
  return devtools_windows_;
}

std::vector<CefPoint> FakeBrowserHost::devtools_requests() const {
  std::lock_guard<std::mutex> hold(lock_);
  return devtools_requests_;
}
int FakeBrowserHost::close_devtools_count() const {
  std::lock_guard<std::mutex> hold(lock_);
  return close_devtools_count_;
}
std::vector<bool> FakeBrowserHost::hidden_requests() const {
  std::lock_guard<std::mutex> hold(lock_);
  return hidden_requests_;
}
int FakeBrowserHost::move_or_resize_started_count() const {
  std::lock_guard<std::mutex> hold(lock_);
  return move_or_resize_started_count_;
}
int FakeBrowserHost::resized_count() const {
  std::lock_guard<std::mutex> hold(lock_);
  return resized_count_;
}

void FakeBrowserHost::set_window_handle(CefWindowHandle handle) {
  std::lock_guard<std::mutex> hold(lock_);
  window_handle_ = handle;
}
void FakeBrowserHost::set_try_close_answer(bool answer) {
  std::lock_guard<std::mutex> hold(lock_);
  try_close_answer_ = answer;
}

void FakeBrowserHost::DetachBrowser() {
  std::lock_guard<std::mutex> hold(lock_);
  browser_ = nullptr;
}

CefRefPtr<CefBrowser> FakeBrowserHost::GetBrowser() {
  std::lock_guard<std::mutex> hold(lock_);
  // Null once the owning browser has been destroyed, since its destructor detaches this host.
  return browser_;
}

void FakeBrowserHost::CloseBrowser(bool force_close) {
  std::lock_guard<std::mutex> hold(lock_);
  close_requests_.push_back(force_close);
}

bool FakeBrowserHost::TryCloseBrowser() {
  std::lock_guard<std::mutex> hold(lock_);
  ++try_close_count_;
  // Counts every attempt whatever the answer; the answer is true by default.
  return try_close_answer_;
}

void FakeBrowserHost::SetFocus(bool focus) {
  std::lock_guard<std::mutex> hold(lock_);
  focus_requests_.push_back(focus);
}

CefWindowHandle FakeBrowserHost::GetWindowHandle() {
  std::lock_guard<std::mutex> hold(lock_);
  return window_handle_;
}

double FakeBrowserHost::GetZoomLevel() {
  std::lock_guard<std::mutex> hold(lock_);
  return zoom_level_;
}

// Both keeps the level for GetZoomLevel and logs it, so setting 1.5 twice leaves GetZoomLevel at
// 1.5 and two entries in zoom_requests.
void FakeBrowserHost::SetZoomLevel(double zoom_level) {
  std::lock_guard<std::mutex> hold(lock_);
  zoom_level_ = zoom_level;
  zoom_requests_.push_back(zoom_level);
}

// The client and settings are accepted but not recorded.
void FakeBrowserHost::ShowDevTools(const CefWindowInfo& window_info, CefRefPtr<CefClient>,
                                   const CefBrowserSettings&, const CefPoint& inspect_element_at) {
  std::lock_guard<std::mutex> hold(lock_);
  devtools_requests_.push_back(inspect_element_at);
  devtools_windows_.push_back(window_info);
  devtools_open_ = true;
}

void FakeBrowserHost::CloseDevTools() {
  std::lock_guard<std::mutex> hold(lock_);
  ++close_devtools_count_;
  // HasDevTools is a plain flag: one CloseDevTools after two ShowDevTools calls leaves it false
  // while close_devtools_count is 1.
  devtools_open_ = false;
}

bool FakeBrowserHost::HasDevTools() {
  std::lock_guard<std::mutex> hold(lock_);
  return devtools_open_;
}

void FakeBrowserHost::WasHidden(bool hidden) {
  std::lock_guard<std::mutex> hold(lock_);
  hidden_requests_.push_back(hidden);
}

void FakeBrowserHost::NotifyMoveOrResizeStarted() {
  std::lock_guard<std::mutex> hold(lock_);
  ++move_or_resize_started_count_;
}

void FakeBrowserHost::WasResized() {
  std::lock_guard<std::mutex> hold(lock_);
  ++resized_count_;
}

}  // namespace cef_testing
