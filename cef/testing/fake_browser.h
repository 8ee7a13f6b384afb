#ifndef CEF_TESTING_FAKE_BROWSER_H_
#define CEF_TESTING_FAKE_BROWSER_H_

#include <mutex>
#include <string>
#include <vector>

#include "cef/testing/fake_browser_host.h"
#include "cef/testing/fake_frame.h"
#include "include/cef_browser.h"

namespace cef_testing {

// A browser without an engine, for tests of handlers: it has a main frame
// (named "", identifier = browser id × 1000), optional inner frames, a host
// (browser-process side; none for the renderer side), and records every
// process message sent through it and every navigation asked of it.
class FakeBrowser : public CefBrowser {
 public:
  struct SentMessage {
    CefProcessId target;
    CefRefPtr<CefProcessMessage> message;  // a copy taken when it was sent
  };

  enum class Side { kBrowserProcess, kRendererProcess };

  explicit FakeBrowser(int identifier, Side side = Side::kBrowserProcess,
                       const std::string& main_url = std::string());
  ~FakeBrowser() override;

  // Adds an inner frame under `parent` (the main frame when null).
  CefRefPtr<FakeFrame> AddFrame(const std::string& name, const std::string& url,
                                CefRefPtr<FakeFrame> parent = nullptr);
  CefRefPtr<FakeFrame> main_frame() const { return main_frame_; }
  // Null on the renderer side.
  CefRefPtr<FakeBrowserHost> host() const { return host_; }

  std::vector<SentMessage> sent_messages() const;
  // Names of the sent messages, in order.
  std::vector<std::string> sent_message_names() const;
  void ClearSentMessages();
  int reload_count() const;
  int reload_ignore_cache_count() const;
  int stop_load_count() const;
  int go_back_count() const;
  int go_forward_count() const;

  // Answers given to the code under test.
  void set_send_result(bool result);
  void set_popup(bool popup);
  void set_loading(bool loading);
  void set_has_document(bool has_document);
  void set_history(bool can_go_back, bool can_go_forward);
  void set_focused_frame(CefRefPtr<FakeFrame> frame);

  CefRefPtr<CefBrowserHost> GetHost() override { return host_.get(); }
  int GetIdentifier() override { return identifier_; }
  bool IsSame(CefRefPtr<CefBrowser> that) override;
  CefRefPtr<CefFrame> GetMainFrame() override { return main_frame_.get(); }
  CefRefPtr<CefFrame> GetFocusedFrame() override;
  CefRefPtr<CefFrame> GetFrame(const CefString& name) override;
  void GetFrameNames(std::vector<CefString>& names) override;
  bool IsPopup() override;
  bool HasDocument() override;
  void Reload() override;
  void ReloadIgnoreCache() override;
  void StopLoad() override;
  bool CanGoBack() override;
  void GoBack() override;
  bool CanGoForward() override;
  void GoForward() override;
  bool IsLoading() override;
  bool SendProcessMessage(CefProcessId target_process,
                          CefRefPtr<CefProcessMessage> message) override;

 private:
  mutable std::mutex lock_;
  const int identifier_;
  CefRefPtr<FakeBrowserHost> host_;
  CefRefPtr<FakeFrame> main_frame_;
  std::vector<CefRefPtr<FakeFrame>> frames_;  // main frame first
  CefRefPtr<FakeFrame> focused_frame_;
  std::vector<SentMessage> sent_;
  bool send_result_ = true;
  bool popup_ = false;
  bool loading_ = false;
  bool has_document_ = true;
  bool can_go_back_ = false;
  bool can_go_forward_ = false;
  int reload_count_ = 0;
  int reload_ignore_cache_count_ = 0;
  int stop_load_count_ = 0;
  int go_back_count_ = 0;
  int go_forward_count_ = 0;
  IMPLEMENT_REFCOUNTING(FakeBrowser);
};

}  // namespace cef_testing

#endif  // CEF_TESTING_FAKE_BROWSER_H_
