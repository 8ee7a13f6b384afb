/*
 * Builds and runs the main top-level window. Init sizes the window to the work area, makes a
 * BrowserWindowStdWin for the start URL, then creates the window, wires its platform events to the
 * On* handlers and fills the client area with the browser. Closing takes two steps: OnClose closes
 * the browser and sets close_pending_, and OnBrowserWindowDestroyed destroys the window once the
 * browser is gone. OnDestroyed then records the end, installs the crash filter and quits the main
 * loop. A new browser starts flash seeding and one cloud-config fetch per prefix.
 */
#include "win/window/root_window_win.h"

#include "common/util/analytics/analytics_facade.h"
#include "common/util/app_paths.h"
#include "common/util/cloud_config.h"
#include "common/util/config.h"
#include "common/util/crash_filter.h"
#include "common/util/debug_log.h"
#include "common/util/flash_seeding.h"
#include "common/util/process_messages.h"
#include "common/util/system_info.h"
#include "common/window/main_message_loop.h"
#include "include/base/cef_logging.h"
#include "include/cef_cookie.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_helpers.h"
#include "platform/thread_checker.h"
#include "win/window/browser_window_std_win.h"

namespace {

// The window's background until the page paints (red 0x43, green 0x37,
// blue 0x98).
constexpr uint32_t kBackgroundRgb = 0x433798;

// One Fetch per prefix runs on browser creation, and each good reply is synced to the renderer on
// its own.
const char* const kCloudPrefixes[] = {"student_common", "student_veltrax"};

CefRect ToCefRect(const platform::WindowRect& r) { return CefRect(r.x, r.y, r.width, r.height); }

// Pushes the fetched cloud values to `browser`'s renderer after a good reply.
void SyncCloudConfig(CefRefPtr<CefBrowser> browser, bool success) {
  if (!success || !browser) return;
  CloudConfig& cloud = CloudConfig::GetInstance();
  // The message carries all current cloud values, so a later reply resends everything fetched so
  // far.
  browser->SendProcessMessage(
      PID_RENDERER, CreateSetCloudConfigMessage(cloud.IsNaToZmEnabled(), cloud.GetVeltraxConfig(),
                                                cloud.IsAnalyticsEnabled()));
  DebugLog("cloud_config sync to render");
}

}  // namespace

RootWindowWin::RootWindowWin() = default;

RootWindowWin::~RootWindowWin() {
  // OnDestroyed sets hwnd_ to 0, so a window that is already gone is not destroyed twice.
  if (hwnd_) platform::DestroyWidget(hwnd_);
}

void RootWindowWin::Init() {
  CEF_REQUIRE_UI_THREAD();
  // The window starts at the origin and covers the work area; for example, a 1920x1040 work area
  // gives {0, 0, 1920, 1040}.
  start_rect_ = platform::WindowRect{0, 0, GetWorkAreaWidth(), GetWorkAreaHeight()};
  // Must exist before CreateRootWindow, which creates its browser in the client area.
  browser_window_ = std::make_unique<BrowserWindowStdWin>(this, GetStartUrl());
  initialized_ = true;
  CreateRootWindow();
}

void RootWindowWin::InitAsPopup() {
  DCHECK_ON_MAIN_THREAD();
  // The program opens no popup root windows.
  NOTREACHED();
}

void RootWindowWin::CreateRootWindow() {
  // Set before the browser below is created, with session cookies kept on disk.
  CefCookieManager::GetGlobalManager(nullptr)->SetStoragePath(GetCookieStoragePath(), true,
                                                              nullptr);
  platform::AppWindowEvents events;
  // Each handler captures this, so the window must not outlive the object; the destructor destroys
  // any window still open.
  events.close_requested = [this] { return OnClose(); };
  events.destroyed = [this] { OnDestroyed(); };
  events.minimised_changed = [this](bool minimised) { OnMinimisedChanged(minimised); };
  events.client_resized = [this](int width, int height) { OnClientResized(width, height); };
  events.focused = [this] { OnFocus(); };
  hwnd_ = platform::CreateAppWindow(LoadAppTitle(), start_rect_, kBackgroundRgb, std::move(events));
  // Nothing can go on without the window, so a failure here stops the program.
  CHECK(hwnd_);
  // Uses the stored minimum: 800x600 unless SetMinSize ran earlier.
  platform::SetAppWindowMinSize(hwnd_, min_width_, min_height_);

  // The browser fills the client area from its origin; the view is moved there in
  // BrowserWindowStdWin::OnBrowserCreated.
  browser_window_->CreateBrowser(platform::ClientArea(hwnd_),
                                 ToCefRect(platform::GetClientRect(hwnd_)), CefBrowserSettings(),
                                 nullptr);
  platform::ShowAppWindow(hwnd_, platform::ShowMode::kNormal);
}

void RootWindowWin::Show(ShowMode mode) {
  DCHECK_ON_MAIN_THREAD();
  if (!hwnd_) return;
  switch (mode) {
    case ShowMode::kNormal:
      platform::ShowAppWindow(hwnd_, platform::ShowMode::kNormal);
      break;
    case ShowMode::kMinimized:
      platform::ShowAppWindow(hwnd_, platform::ShowMode::kMinimised);
      break;
    case ShowMode::kMaximized:
      platform::ShowAppWindow(hwnd_, platform::ShowMode::kMaximised);
      break;
  }
}

void RootWindowWin::Hide() {
  DCHECK_ON_MAIN_THREAD();
  if (hwnd_) platform::HideWidget(hwnd_);
}

void RootWindowWin::SetBounds(int x, int y, size_t width, size_t height) {
  DCHECK_ON_MAIN_THREAD();
  if (hwnd_) {
    platform::SetAppWindowBounds(
        hwnd_, platform::WindowRect{x, y, static_cast<int>(width), static_cast<int>(height)});
  }
}

void RootWindowWin::SetMinSize(int width, int height) {
  DCHECK_ON_MAIN_THREAD();
  // Stored so that a window created later also receives the minimum in CreateRootWindow.
  min_width_ = width;
  min_height_ = height;
  if (hwnd_) platform::SetAppWindowMinSize(hwnd_, width, height);
}

void RootWindowWin::Close(bool force) {
  DCHECK_ON_MAIN_THREAD();
  if (!hwnd_) return;
  // force destroys the window at once, without first closing the browser.
  if (force) {
    platform::DestroyWidget(hwnd_);
  } else {
    platform::PostCloseRequest(hwnd_);
  }
}

CefRefPtr<CefBrowser> RootWindowWin::GetBrowser() const {
  DCHECK_ON_MAIN_THREAD();
  // null before Init and after OnBrowserWindowDestroyed has freed the browser window.
  return browser_window_ ? browser_window_->GetBrowser() : nullptr;
}

bool RootWindowWin::OnClose() {
  DCHECK_ON_MAIN_THREAD();
  // The browser closes first and the window follows once it is gone
  // (OnBrowserWindowDestroyed), so no browser outlives the loop.
  if (browser_window_ && !browser_window_->IsClosing() && browser_window_->GetBrowser()) {
    // Tells OnBrowserWindowDestroyed to destroy the window when the browser is gone.
    close_pending_ = true;
    browser_window_->GetBrowser()->GetHost()->CloseBrowser(false);
    return true;
  }
  // There is no browser, or it is already closing, so the window goes now.
  platform::DestroyWidget(hwnd_);
  return true;
}

void RootWindowWin::OnDestroyed() {
  DCHECK_ON_MAIN_THREAD();
  // Cleared first, so Show, Close, SetBounds and the destructor all see no window from here on.
  hwnd_ = 0;
  window_destroyed_ = true;
  TrackEvent("app_end", "");
  InstallSilentCrashFilter();
  if (MainMessageLoop* loop = MainMessageLoop::Get()) loop->Quit();
}

void RootWindowWin::OnMinimisedChanged(bool minimised) {
  DCHECK_ON_MAIN_THREAD();
  if (!browser_window_) return;
  // Minimising shrinks the browser; restoring shows it and refits it to the client area, which may
  // have changed in the meantime.
  if (minimised) {
    browser_window_->Hide();
    return;
  }
  const platform::WindowRect client = platform::GetClientRect(hwnd_);
  browser_window_->Show();
  browser_window_->SetBounds(0, 0, client.width, client.height);
}

void RootWindowWin::OnClientResized(int width, int height) {
  DCHECK_ON_MAIN_THREAD();
  if (!browser_window_) return;
  // Shown first, since Hide left a minimised browser at 0x0; then, for example, a 1024x700 client
  // area gives bounds {0, 0, 1024, 700}.
  browser_window_->Show();
  browser_window_->SetBounds(0, 0, width, height);
}

void RootWindowWin::OnFocus() {
  DCHECK_ON_MAIN_THREAD();
  if (browser_window_) browser_window_->SetFocus(true);
}

void RootWindowWin::OnBrowserCreated(CefRefPtr<CefBrowser> browser) {
  DCHECK_ON_MAIN_THREAD();
  StartFlashSeedingThread(PageTriggerReporter());
  for (const char* prefix : kCloudPrefixes) {
    CloudConfig::GetInstance().Fetch(
        prefix, [browser](bool success) { SyncCloudConfig(browser, success); });
  }
}

void RootWindowWin::OnBrowserWindowDestroyed() {
  DCHECK_ON_MAIN_THREAD();
  // hwnd_ is tested below because the window may already be destroyed, for example by a forced
  // Close.
  browser_window_.reset();
  browser_destroyed_ = true;
  if (close_pending_ && hwnd_) platform::DestroyWidget(hwnd_);
}

// Address, title, size, loading state and draggable regions are not reflected by this window, so
// these handlers do nothing.
void RootWindowWin::OnSetAddress(const std::string&) {}

void RootWindowWin::OnSetTitle(const std::string&) {}

void RootWindowWin::OnSetFullscreen(bool fullscreen) {
  DCHECK_ON_MAIN_THREAD();
  // A request for the current state is ignored, so saved_rect_ keeps the windowed bounds.
  if (!hwnd_ || fullscreen == fullscreen_) return;
  if (fullscreen) {
    saved_rect_ = platform::GetAppWindowBounds(hwnd_);
    saved_decorated_ = platform::IsDecorated(hwnd_);
    platform::SetDecorated(hwnd_, false);
    // The monitor the window is on, where it lies on the desktop.
    platform::SetAppWindowBounds(hwnd_, platform::ScreenRectOf(hwnd_));
    platform::ShowAppWindow(hwnd_, platform::ShowMode::kNormal);
  } else {
    // Restores the decoration and bounds saved when fullscreen began.
    platform::SetDecorated(hwnd_, saved_decorated_);
    platform::SetAppWindowBounds(hwnd_, saved_rect_);
    platform::ShowAppWindow(hwnd_, platform::ShowMode::kNormal);
  }
  fullscreen_ = fullscreen;
}

void RootWindowWin::OnSetWinSize(int, int) {}

void RootWindowWin::OnSetLoadingState(bool, bool, bool) {}

void RootWindowWin::OnSetDraggableRegions(const std::vector<CefDraggableRegion>&) {}

void RootWindowWin::OnNewTab(const std::string& url) {
  DCHECK_ON_MAIN_THREAD();
  if (!hwnd_ || !browser_window_) return;
  CefRefPtr<CefBrowser> old_browser = browser_window_->GetBrowser();
  if (!old_browser || !old_browser->GetHost()) return;
  // The old view leaves the client area before the new browser is created into it.
  platform::DetachChild(
      static_cast<platform::WidgetHandle>(old_browser->GetHost()->GetWindowHandle()));
  // The browser window goes (detaching its handler) before its browser is
  // closed, so that closing reaches no window and cannot delete it twice.
  browser_window_.reset();
  // A forced close, so the old page cannot hold up the swap.
  old_browser->GetHost()->CloseBrowser(true);

  // Same delegate and client area as before, now starting at url; OnBrowserCreated runs again for
  // the new browser.
  browser_window_ = std::make_unique<BrowserWindowStdWin>(this, url);
  browser_window_->CreateBrowser(platform::ClientArea(hwnd_),
                                 ToCefRect(platform::GetClientRect(hwnd_)), CefBrowserSettings(),
                                 nullptr);
}
