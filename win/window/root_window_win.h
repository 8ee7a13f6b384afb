#ifndef WIN_WINDOW_ROOT_WINDOW_WIN_H_
#define WIN_WINDOW_ROOT_WINDOW_WIN_H_

#include <memory>
#include <string>
#include <vector>

#include "common/window/browser_window.h"
#include "common/window/root_window.h"
#include "platform/app_window.h"

// The main window: a top-level window whose client area one browser fills.
// The browser is replaced inside it when the page asks for a new tab or its
// renderer died; closing the window ends the program. Main thread only.
class RootWindowWin : public RootWindow, public BrowserWindow::Delegate {
 public:
  RootWindowWin();
  ~RootWindowWin() override;

  // RootWindow
  void Init() override;
  void InitAsPopup() override;
  void Show(ShowMode mode) override;
  void Hide() override;
  void SetBounds(int x, int y, size_t width, size_t height) override;
  void SetMinSize(int width, int height) override;
  void Close(bool force) override;
  CefRefPtr<CefBrowser> GetBrowser() const override;
  platform::WidgetHandle GetWindowHandle() const override { return hwnd_; }
  bool WithWindowlessRendering() const override { return false; }

  bool window_destroyed() const { return window_destroyed_; }
  bool browser_destroyed() const { return browser_destroyed_; }

 private:
  void CreateRootWindow();

  // What the window reports. Nothing else of the window is passed on: the
  // engine's popups follow their window by themselves, so moves are not
  // reported to the browser (its NotifyMoveOrResizeStarted does nothing);
  // the toolkit and the engine give assistive tools the page on their own;
  // and the window has no menu whose loop the engine would need to hear of.
  bool OnClose();
  void OnDestroyed();
  void OnMinimisedChanged(bool minimised);
  void OnClientResized(int width, int height);
  void OnFocus();

  // BrowserWindow::Delegate
  void OnBrowserCreated(CefRefPtr<CefBrowser> browser) override;
  void OnBrowserWindowDestroyed() override;
  void OnSetAddress(const std::string& url) override;
  void OnSetTitle(const std::string& title) override;
  void OnSetFullscreen(bool fullscreen) override;
  void OnSetWinSize(int width, int height) override;
  void OnSetLoadingState(bool is_loading, bool can_go_back, bool can_go_forward) override;
  void OnSetDraggableRegions(const std::vector<CefDraggableRegion>& regions) override;
  void OnNewTab(const std::string& url) override;

  platform::WidgetHandle hwnd_ = 0;
  std::unique_ptr<BrowserWindow> browser_window_;
  platform::WindowRect start_rect_;
  bool initialized_ = false;
  bool window_destroyed_ = false;
  bool browser_destroyed_ = false;
  // The user closed the window; it goes when its browser has closed.
  bool close_pending_ = false;

  bool fullscreen_ = false;
  platform::WindowRect saved_rect_;
  bool saved_decorated_ = true;

  int min_width_ = 800;
  int min_height_ = 600;
};

#endif  // WIN_WINDOW_ROOT_WINDOW_WIN_H_
