/*
 * Backs the fake browser. The constructor builds the main frame and, on the browser-process side
 * only, the host. The other methods either record what the code under test asked for (navigations,
 * sent messages) or return answers a test set beforehand. All mutable state sits behind one mutex,
 * so a test can read counters and messages while handlers run on other threads. Frames and the
 * host keep raw back pointers to the browser, and the destructor clears them.
 */
#include "cef/testing/fake_browser.h"

namespace cef_testing {

FakeBrowser::FakeBrowser(int identifier, Side side, const std::string& main_url)
    : identifier_(identifier) {
  // A renderer-side browser gets no host, so GetHost answers null there.
  if (side == Side::kBrowserProcess) host_ = new FakeBrowserHost(this);
  // The main frame's id is identifier × 1000, so browser 7 gives 7000. Its null parent makes
  // IsMain true.
  main_frame_ = new FakeFrame(this, static_cast<int64_t>(identifier) * 1000, "", main_url, nullptr);
  frames_.push_back(main_frame_);
}

FakeBrowser::~FakeBrowser() {
  // Frames and the host may outlive the browser in a test's hands.
  if (host_) host_->DetachBrowser();
  // Clearing the back pointers makes their GetBrowser answer null instead of a destroyed browser.
  for (auto& frame : frames_) frame->DetachBrowser();
}

CefRefPtr<FakeFrame> FakeBrowser::AddFrame(const std::string& name, const std::string& url,
                                           CefRefPtr<FakeFrame> parent) {
  std::lock_guard<std::mutex> hold(lock_);
  // Inner frame ids follow on from the main frame: with only the main frame present,
  // frames_.size() is 1, so browser 7's first added frame gets 7001 and the next gets 7002. Its
  // non-null parent makes IsMain false.
  CefRefPtr<FakeFrame> frame =
      new FakeFrame(this, static_cast<int64_t>(identifier_) * 1000 + frames_.size(), name, url,
                    parent ? parent : main_frame_);
  frames_.push_back(frame);
  return frame;
}

std::vector<FakeBrowser::SentMessage> FakeBrowser::sent_messages() const {
  std::lock_guard<std::mutex> hold(lock_);
  // Returns a copy, so the caller can inspect it after the lock is released.
  return sent_;
}

std::vector<std::string> FakeBrowser::sent_message_names() const {
  std::lock_guard<std::mutex> hold(lock_);
  std::vector<std::string> names;
  for (const SentMessage& sent : sent_) names.push_back(sent.message->GetName().ToString());
  return names;
}

void FakeBrowser::ClearSentMessages() {
  std::lock_guard<std::mutex> hold(lock_);
  sent_.clear();
}

int FakeBrowser::reload_count() const {
  std::lock_guard<std::mutex> hold(lock_);
  return reload_count_;
}
int FakeBrowser::reload_ignore_cache_count() const {
  std::lock_guard<std::mutex> hold(lock_);
  return reload_ignore_cache_count_;
}
int FakeBrowser::stop_load_count() const {
  std::lock_guard<std::mutex> hold(lock_);
  return stop_load_count_;
}
int FakeBrowser::go_back_count() const {
  std::lock_guard<std::mutex> hold(lock_);
  return go_back_count_;
}
int FakeBrowser::go_forward_count() const {
  std::lock_guard<std::mutex> hold(lock_);
  return go_forward_count_;
}

void FakeBrowser::set_send_result(bool result) {
  std::lock_guard<std::mutex> hold(lock_);
  send_result_ = result;
}
void FakeBrowser::set_popup(bool popup) {
  std::lock_guard<std::mutex> hold(lock_);
  popup_ = popup;
}
void FakeBrowser::set_loading(bool loading) {
  std::lock_guard<std::mutex> hold(lock_);
  loading_ = loading;
}
void FakeBrowser::set_has_document(bool has_document) {
  std::lock_guard<std::mutex> hold(lock_);
  has_document_ = has_document;
}
void FakeBrowser::set_history(bool can_go_back, bool can_go_forward) {
  std::lock_guard<std::mutex> hold(lock_);
  can_go_back_ = can_go_back;
  can_go_forward_ = can_go_forward;
}
void FakeBrowser::set_focused_frame(CefRefPtr<FakeFrame> frame) {
  std::lock_guard<std::mutex> hold(lock_);
  focused_frame_ = frame;
}

bool FakeBrowser::IsSame(CefRefPtr<CefBrowser> that) {
  // Compares identifiers, not pointers, so any browser with the same id counts as the same; a null
  // `that` gives false.
  return that && that->GetIdentifier() == identifier_;
}

CefRefPtr<CefFrame> FakeBrowser::GetFocusedFrame() {
  std::lock_guard<std::mutex> hold(lock_);
  // Falls back to the main frame until a test sets a focused frame.
  return focused_frame_ ? focused_frame_.get() : main_frame_.get();
}

CefRefPtr<CefFrame> FakeBrowser::GetFrame(const CefString& name) {
  std::lock_guard<std::mutex> hold(lock_);
  for (const auto& frame : frames_) {
    // First match wins. The main frame is first in frames_, so looking up "" always returns it.
    if (frame->GetName() == name) return frame.get();
  }
  return nullptr;
}

void FakeBrowser::GetFrameNames(std::vector<CefString>& names) {
  std::lock_guard<std::mutex> hold(lock_);
  names.clear();
  for (const auto& frame : frames_) names.push_back(frame->GetName());
}

bool FakeBrowser::IsPopup() {
  std::lock_guard<std::mutex> hold(lock_);
  return popup_;
}
bool FakeBrowser::HasDocument() {
  std::lock_guard<std::mutex> hold(lock_);
  return has_document_;
}
void FakeBrowser::Reload() {
  std::lock_guard<std::mutex> hold(lock_);
  ++reload_count_;
}
void FakeBrowser::ReloadIgnoreCache() {
  std::lock_guard<std::mutex> hold(lock_);
  ++reload_ignore_cache_count_;
}
void FakeBrowser::StopLoad() {
  std::lock_guard<std::mutex> hold(lock_);
  ++stop_load_count_;
}
bool FakeBrowser::CanGoBack() {
  std::lock_guard<std::mutex> hold(lock_);
  return can_go_back_;
}
void FakeBrowser::GoBack() {
  std::lock_guard<std::mutex> hold(lock_);
  ++go_back_count_;
}
bool FakeBrowser::CanGoForward() {
  std::lock_guard<std::mutex> hold(lock_);
  return can_go_forward_;
}
void FakeBrowser::GoForward() {
  std::lock_guard<std::mutex> hold(lock_);
  ++go_forward_count_;
}
bool FakeBrowser::IsLoading() {
  std::lock_guard<std::mutex> hold(lock_);
  return loading_;
}

bool FakeBrowser::SendProcessMessage(CefProcessId target_process,
                                     CefRefPtr<CefProcessMessage> message) {
  // A null message is refused before anything is recorded.
  if (!message) return false;
  CefRefPtr<CefProcessMessage> copy = message->Copy();
  std::lock_guard<std::mutex> hold(lock_);
  // Recorded even when send_result_ is false, so a test can check that a failed send was still
  // attempted.
  sent_.push_back({target_process, copy});
  return send_result_;
}

}  // namespace cef_testing
