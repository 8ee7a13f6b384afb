#ifndef COMMON_WINDOW_ROOT_WINDOW_H_
#define COMMON_WINDOW_ROOT_WINDOW_H_

#include "include/cef_browser.h"
#include "platform/app_window.h"

// The program's one top-level window. The constructor makes it the
// process-wide instance and the destructor clears that again. Main thread.
class RootWindow {
 public:
  enum class ShowMode { kNormal, kMinimized, kMaximized };

  // The window, or null when none exists.
  static RootWindow* GetInstance();

  // Creates the window and its browser at the start page, shown.
  virtual void Init() = 0;
  virtual void InitAsPopup() = 0;
  virtual void Show(ShowMode mode) = 0;
  virtual void Hide() = 0;
  virtual void SetBounds(int x, int y, size_t width, size_t height) = 0;
  // The window cannot be made smaller than this from now on.
  virtual void SetMinSize(int width, int height) = 0;
  // `force`: destroy now; otherwise ask the window to close.
  virtual void Close(bool force) = 0;
  virtual CefRefPtr<CefBrowser> GetBrowser() const = 0;
  virtual platform::WidgetHandle GetWindowHandle() const = 0;
  virtual bool WithWindowlessRendering() const = 0;

  virtual ~RootWindow();

 protected:
  RootWindow();

 private:
  RootWindow(const RootWindow&) = delete;
  RootWindow& operator=(const RootWindow&) = delete;
};

#endif  // COMMON_WINDOW_ROOT_WINDOW_H_
