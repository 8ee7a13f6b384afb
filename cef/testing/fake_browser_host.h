#ifndef CEF_TESTING_FAKE_BROWSER_HOST_H_
#define CEF_TESTING_FAKE_BROWSER_HOST_H_

#include <mutex>
#include <vector>

#include "include/cef_browser.h"
#include "include/internal/cef_window_info.h"

namespace cef_testing {

class FakeBrowser;

// A browser host without an engine: remembers what was asked of it.
class FakeBrowserHost : public CefBrowserHost {
 public:
  explicit FakeBrowserHost(FakeBrowser* browser) : browser_(browser) {}

  // What the host was asked, in order.
  std::vector<bool> close_requests() const;  // the force flags
  int try_close_count() const;
  std::vector<bool> focus_requests() const;
  std::vector<double> zoom_requests() const;
  // The points the developer tools were asked to inspect.
  std::vector<CefPoint> devtools_requests() const;
  // The window descriptions of the same requests.
  std::vector<CefWindowInfo> devtools_windows() const;
  int close_devtools_count() const;
  std::vector<bool> hidden_requests() const;
  int move_or_resize_started_count() const;
  int resized_count() const;

  // Answers given to the code under test.
  void set_window_handle(CefWindowHandle handle);
  void set_try_close_answer(bool answer);

  CefRefPtr<CefBrowser> GetBrowser() override;
  void CloseBrowser(bool force_close) override;
  bool TryCloseBrowser() override;
  void SetFocus(bool focus) override;
  CefWindowHandle GetWindowHandle() override;
  double GetZoomLevel() override;
  void SetZoomLevel(double zoom_level) override;
  void ShowDevTools(const CefWindowInfo& window_info, CefRefPtr<CefClient> client,
                    const CefBrowserSettings& settings,
                    const CefPoint& inspect_element_at) override;
  void CloseDevTools() override;
  bool HasDevTools() override;
  void WasHidden(bool hidden) override;
  void NotifyMoveOrResizeStarted() override;
  void WasResized() override;

 private:
  friend class FakeBrowser;
  void DetachBrowser();

  mutable std::mutex lock_;
  FakeBrowser* browser_;  // owns this host; cleared when it goes
  std::vector<bool> close_requests_;
  int try_close_count_ = 0;
  bool try_close_answer_ = true;
  std::vector<bool> focus_requests_;
  CefWindowHandle window_handle_ = kNullWindowHandle;
  double zoom_level_ = 0.0;
  std::vector<double> zoom_requests_;
  std::vector<CefPoint> devtools_requests_;
  std::vector<CefWindowInfo> devtools_windows_;
  bool devtools_open_ = false;
  int close_devtools_count_ = 0;
  std::vector<bool> hidden_requests_;
  int move_or_resize_started_count_ = 0;
  int resized_count_ = 0;
  IMPLEMENT_REFCOUNTING(FakeBrowserHost);
};

}  // namespace cef_testing

#endif  // CEF_TESTING_FAKE_BROWSER_HOST_H_
