#ifndef CEF_TESTING_FAKE_FRAME_H_
#define CEF_TESTING_FAKE_FRAME_H_

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "include/cef_frame.h"

namespace cef_testing {

class FakeBrowser;

// A frame without an engine: remembers the loads and scripts asked of it.
class FakeFrame : public CefFrame {
 public:
  struct ExecutedScript {
    std::string code;
    std::string script_url;
    int start_line;
  };

  FakeFrame(FakeBrowser* browser, int64_t identifier, const std::string& name,
            const std::string& url, CefRefPtr<CefFrame> parent);

  std::vector<std::string> loaded_urls() const;
  std::vector<ExecutedScript> executed_scripts() const;

  void set_url(const std::string& url);
  // What GetSecurityOrigin answers ("" at first: not known).
  void set_security_origin(const std::string& origin);
  void set_focused(bool focused);
  // A frame that has gone away: IsValid answers false and actions are dropped.
  void Invalidate();
  // The context GetV8Context answers (none at first).
  void SetV8Context(CefRefPtr<CefV8Context> context);

  bool IsValid() override;
  CefString GetURL() override;
  CefString GetName() override { return name_; }
  bool IsMain() override { return parent_ == nullptr; }
  bool IsFocused() override;
  int64_t GetIdentifier() override { return identifier_; }
  CefRefPtr<CefFrame> GetParent() override { return parent_; }
  CefRefPtr<CefBrowser> GetBrowser() override;
  CefString GetSecurityOrigin() override;
  void LoadURL(const CefString& url) override;
  void ExecuteJavaScript(const CefString& code, const CefString& script_url,
                         int start_line) override;
  CefRefPtr<CefV8Context> GetV8Context() override;

 private:
  friend class FakeBrowser;
  void DetachBrowser();

  mutable std::mutex lock_;
  FakeBrowser* browser_;  // owns this frame; cleared when it goes
  const int64_t identifier_;
  const std::string name_;
  const CefRefPtr<CefFrame> parent_;
  std::string url_;
  std::string security_origin_;
  bool focused_ = false;
  bool valid_ = true;
  std::vector<std::string> loaded_urls_;
  std::vector<ExecutedScript> executed_scripts_;
  // Kept through its base so that this header needs no script layer.
  CefRefPtr<CefBaseRefCounted> v8_context_ref_;
  CefV8Context* v8_context_ = nullptr;
  IMPLEMENT_REFCOUNTING(FakeFrame);
};

}  // namespace cef_testing

#endif  // CEF_TESTING_FAKE_FRAME_H_
