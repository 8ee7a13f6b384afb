#include "libcef/engine/browser/browser_impl.h"

#include <cmath>

#include "include/base/cef_logging.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"
#include "include/wrapper/cef_helpers.h"
#include "libcef/engine/browser/browser_registry.h"
#include "libcef/engine/browser/context.h"
#include "libcef/engine/browser/engine_signal.h"
#include "libcef/engine/browser/main_frame.h"
#include "libcef/engine/browser/view_signals.h"
#include "libcef/engine/common/message.h"

namespace cef_engine {
namespace {

// One zoom level step is a factor of 1.2, so level 0 is 100 %.
constexpr double kZoomStep = 1.2;

void SetBackground(WebKitWebView* view, cef_color_t color) {
  if (CefColorGetA(color) == 0) return;
  GdkRGBA rgba = {CefColorGetR(color) / 255.0, CefColorGetG(color) / 255.0,
                  CefColorGetB(color) / 255.0, CefColorGetA(color) / 255.0};
  webkit_web_view_set_background_color(view, &rgba);
}

void OnWidgetDestroyed(GtkWidget*, gpointer data) {
  static_cast<BrowserImpl*>(data)->OnViewDestroyed();
}

}  // namespace

void RunOnUiThread(std::function<void()> work) {
  if (CefCurrentlyOn(TID_UI)) {
    work();
    return;
  }
  if (!CefPostTask(TID_UI, std::move(work))) {
    LOG(WARNING) << "UI thread gone; browser call dropped";
  }
}

CefRefPtr<BrowserImpl> BrowserImpl::Create(const CefWindowInfo& window_info,
                                           CefRefPtr<CefClient> client,
                                           const CefBrowserSettings& settings,
                                           WebKitWebView* related, bool is_popup) {
  CEF_REQUIRE_UI_THREAD();
  BrowserContext* context = GetBrowserContext();
  if (!context) {
    LOG(ERROR) << "browser created before CefInitialize";
    return nullptr;
  }
  WebKitSettings* view_settings = NewViewSettings(*context);
  gpointer object = related
                        ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "settings",
                                       view_settings, nullptr)
                        : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context->web_context,
                                       "settings", view_settings, nullptr);
  g_object_unref(view_settings);
  WebKitWebView* view = WEBKIT_WEB_VIEW(g_object_ref_sink(G_OBJECT(object)));
  SetBackground(view, settings.background_color ? settings.background_color
                                                : context->settings.background_color);

  CefRefPtr<BrowserImpl> browser = new BrowserImpl(view, client, is_popup);
  browser->Place(window_info);
  ConnectViewSignals(browser.get());
  RegisterBrowser(browser);
  return browser;
}

BrowserImpl::BrowserImpl(WebKitWebView* view, CefRefPtr<CefClient> client, bool is_popup)
    : view_(view),
      client_(client),
      id_(static_cast<int>(webkit_web_view_get_page_id(view))),
      is_popup_(is_popup) {}

BrowserImpl::~BrowserImpl() { g_object_unref(view_); }

void BrowserImpl::Place(const CefWindowInfo& window_info) {
  CEF_REQUIRE_UI_THREAD();
  GtkWidget* widget = GTK_WIDGET(view_);
  auto* parent = reinterpret_cast<GtkWidget*>(window_info.parent_window);
  const CefRect& r = window_info.bounds;
  if (window_info.is_popup || !parent) {
    popup_window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    const std::string title = window_info.window_name.ToString();
    if (!title.empty()) gtk_window_set_title(GTK_WINDOW(popup_window_), title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(popup_window_), r.IsEmpty() ? 800 : r.width,
                                r.IsEmpty() ? 600 : r.height);
    if (!r.IsEmpty()) gtk_window_move(GTK_WINDOW(popup_window_), r.x, r.y);
    gtk_container_add(GTK_CONTAINER(popup_window_), widget);
  } else if (GTK_IS_FIXED(parent)) {
    gtk_fixed_put(GTK_FIXED(parent), widget, r.x, r.y);
    gtk_widget_set_size_request(widget, r.width, r.height);
  } else if (GTK_IS_CONTAINER(parent)) {
    gtk_container_add(GTK_CONTAINER(parent), widget);
  } else {
    LOG(ERROR) << "browser parent is not a GTK container; the view is not shown";
  }
  ConnectEngineSignal<OnWidgetDestroyed>(widget, "destroy", this);
}

void BrowserImpl::Show() {
  CEF_REQUIRE_UI_THREAD();
  if (popup_window_) {
    gtk_widget_show_all(popup_window_);
  } else {
    gtk_widget_show(GTK_WIDGET(view_));
  }
  CefRefPtr<CefLifeSpanHandler> handler = client_ ? client_->GetLifeSpanHandler() : nullptr;
  if (handler) handler->OnAfterCreated(this);
}

void BrowserImpl::Load(const std::string& url) {
  CEF_REQUIRE_UI_THREAD();
  if (closed_) return;
  webkit_web_view_load_uri(view_, url.c_str());
}

void BrowserImpl::RequestClose(bool force) {
  CEF_REQUIRE_UI_THREAD();
  if (closed_) return;
  if (force) {
    FinishClose();
    return;
  }
  // The page may run its unload handlers; the view's "close" signal follows
  // unless the user chose to stay, so a later request asks the page again.
  webkit_web_view_try_close(view_);
}

void BrowserImpl::OnCloseRequested() {
  CEF_REQUIRE_UI_THREAD();
  // Repeated requests may each be granted; only the first one goes on.
  if (closed_ || close_granted_) return;
  close_granted_ = true;
  // Says which close won when the program closes the browser too: the
  // engine closes a page itself when the page is slow to answer a close.
  LOG(INFO) << "browser " << id_ << ": the engine closes the page";
  CefRefPtr<BrowserImpl> self(this);
  // The program's DoClose may destroy the browser's window: not while the
  // engine is still inside its "close" signal.
  RunOutsideEngineSignals([self] { self->GrantClose(); });
}

void BrowserImpl::GrantClose() {
  CEF_REQUIRE_UI_THREAD();
  if (closed_) return;
  CefRefPtr<CefLifeSpanHandler> handler = client_ ? client_->GetLifeSpanHandler() : nullptr;
  // True: the program closes the browser's window itself, which ends the
  // browser through OnViewDestroyed.
  if (handler && handler->DoClose(this)) return;
  FinishClose();
}

void BrowserImpl::OnViewDestroyed() {
  CEF_REQUIRE_UI_THREAD();
  // The view's own "destroy" signal counts one. A program that destroys a
  // window around a view from one of the engine's events tears the page down
  // under the engine; closing the browser in place defers that.
  if (EngineSignalDepth() > 1) {
    LOG(ERROR) << "view of browser " << id_ << " destroyed inside an engine signal";
  }
  view_destroyed_ = true;
  FinishClose();
}

void BrowserImpl::FinishClose() {
  CEF_REQUIRE_UI_THREAD();
  if (closed_) return;
  closed_ = true;
  CefRefPtr<BrowserImpl> self(this);
  DisconnectViewSignals(this);
  UnregisterBrowser(this);
  // Inside one of the engine's signals (the renderer ended, the page asked
  // to close or sent a message, a load failed, ...) the engine goes on using
  // the view once the handler returns. Destroying it there tears the page
  // down under the engine, and so does the program's OnBeforeClose, which
  // may destroy the windows around the view. Both wait for a posted task.
  // Until then the view may still go with its window (a popup's closed by
  // the user, a parent the program destroys); the task then leaves it be.
  if (InEngineSignal() && !view_destroyed_) {
    ConnectEngineSignal<OnWidgetDestroyed>(view_, "destroy", this);
  }
  RunOutsideEngineSignals([self] { self->CompleteClose(); });
}

void BrowserImpl::CompleteClose() {
  CEF_REQUIRE_UI_THREAD();
  if (!before_close_told_) {
    before_close_told_ = true;
    CefRefPtr<CefLifeSpanHandler> handler = client_ ? client_->GetLifeSpanHandler() : nullptr;
    if (handler) handler->OnBeforeClose(this);
  }
  DestroyView();
}

void BrowserImpl::DestroyView() {
  CEF_REQUIRE_UI_THREAD();
  DisconnectEngineSignal<OnWidgetDestroyed>(view_, this);
  if (view_destroyed_) return;
  view_destroyed_ = true;
  if (popup_window_) {
    gtk_widget_destroy(popup_window_);
  } else {
    gtk_widget_destroy(GTK_WIDGET(view_));
  }
}

CefRefPtr<CefBrowserHost> BrowserImpl::GetHost() { return this; }

bool BrowserImpl::CanGoBack() {
  CEF_REQUIRE_UI_THREAD();
  return !closed_ && webkit_web_view_can_go_back(view_);
}

void BrowserImpl::GoBack() {
  CefRefPtr<BrowserImpl> self(this);
  RunOnUiThread([self] {
    if (!self->closed_) webkit_web_view_go_back(self->view_);
  });
}

bool BrowserImpl::CanGoForward() {
  CEF_REQUIRE_UI_THREAD();
  return !closed_ && webkit_web_view_can_go_forward(view_);
}

void BrowserImpl::GoForward() {
  CefRefPtr<BrowserImpl> self(this);
  RunOnUiThread([self] {
    if (!self->closed_) webkit_web_view_go_forward(self->view_);
  });
}

bool BrowserImpl::IsLoading() {
  CEF_REQUIRE_UI_THREAD();
  return !closed_ && webkit_web_view_is_loading(view_);
}

void BrowserImpl::Reload() {
  CefRefPtr<BrowserImpl> self(this);
  RunOnUiThread([self] {
    if (!self->closed_) webkit_web_view_reload(self->view_);
  });
}

void BrowserImpl::ReloadIgnoreCache() {
  CefRefPtr<BrowserImpl> self(this);
  RunOnUiThread([self] {
    if (!self->closed_) webkit_web_view_reload_bypass_cache(self->view_);
  });
}

void BrowserImpl::StopLoad() {
  CefRefPtr<BrowserImpl> self(this);
  RunOnUiThread([self] {
    if (!self->closed_) webkit_web_view_stop_loading(self->view_);
  });
}

int BrowserImpl::GetIdentifier() { return id_; }

bool BrowserImpl::IsSame(CefRefPtr<CefBrowser> that) {
  return that && that->GetIdentifier() == id_;
}

bool BrowserImpl::IsPopup() { return is_popup_; }

bool BrowserImpl::HasDocument() {
  CEF_REQUIRE_UI_THREAD();
  return !closed_ && webkit_web_view_get_uri(view_) != nullptr;
}

CefRefPtr<CefFrame> BrowserImpl::GetMainFrame() { return new MainFrameImpl(this); }

bool BrowserImpl::SendProcessMessage(CefProcessId target_process,
                                     CefRefPtr<CefProcessMessage> message) {
  if (target_process != PID_RENDERER || !message) return false;
  // Copy now: the caller may change or reuse the message after this returns.
  const std::string name = message->GetName().ToString();
  GVariant* parameters = g_variant_ref_sink(MessageParameters(message));
  CefRefPtr<BrowserImpl> self(this);
  RunOnUiThread([self, name, parameters] {
    if (!self->closed_) {
      webkit_web_view_send_message_to_page(self->view_,
                                           webkit_user_message_new(name.c_str(), parameters),
                                           nullptr, nullptr, nullptr);
    }
    g_variant_unref(parameters);
  });
  return true;
}

CefRefPtr<CefBrowser> BrowserImpl::GetBrowser() { return this; }

void BrowserImpl::CloseBrowser(bool force_close) {
  CefRefPtr<BrowserImpl> self(this);
  RunOnUiThread([self, force_close] { self->RequestClose(force_close); });
}

void BrowserImpl::SetFocus(bool focus) {
  CEF_REQUIRE_UI_THREAD();
  if (focus && !closed_) gtk_widget_grab_focus(GTK_WIDGET(view_));
}

bool BrowserImpl::TryCloseBrowser() {
  CEF_REQUIRE_UI_THREAD();
  if (closed_) return true;
  RequestClose(false);
  return closed_;
}

CefWindowHandle BrowserImpl::GetWindowHandle() {
  CEF_REQUIRE_UI_THREAD();
  return closed_ ? kNullWindowHandle : reinterpret_cast<CefWindowHandle>(GTK_WIDGET(view_));
}

void BrowserImpl::WasHidden(bool hidden) {
  CEF_REQUIRE_UI_THREAD();
  if (!closed_) gtk_widget_set_visible(GTK_WIDGET(view_), !hidden);
}

void BrowserImpl::WasResized() {
  CEF_REQUIRE_UI_THREAD();
  if (!closed_) gtk_widget_queue_resize(GTK_WIDGET(view_));
}

double BrowserImpl::GetZoomLevel() {
  CEF_REQUIRE_UI_THREAD();
  return closed_ ? 0.0 : std::log(webkit_web_view_get_zoom_level(view_)) / std::log(kZoomStep);
}

void BrowserImpl::SetZoomLevel(double zoomLevel) {
  CEF_REQUIRE_UI_THREAD();
  if (!closed_) webkit_web_view_set_zoom_level(view_, std::pow(kZoomStep, zoomLevel));
}

namespace {

// Where a popup description asks the tools' own window to be, kept on the
// inspector until its window is made, then on the tools' view until that
// view is in the window.
constexpr char kToolsPlacementKey[] = "cef-engine-tools-placement";

void KeepPlacement(gpointer object, const CefWindowInfo* info) {
  g_object_set_data_full(G_OBJECT(object), kToolsPlacementKey,
                         info ? new CefWindowInfo(*info) : nullptr,
                         [](gpointer p) { delete static_cast<CefWindowInfo*>(p); });
}

// Puts the tools' top-level window where `info` asks: its title and, when
// given, its place and size. False while the tools have no window.
bool PlaceToolsWindow(GtkWidget* tools_view, const CefWindowInfo& info) {
  GtkWidget* top = gtk_widget_get_toplevel(tools_view);
  if (!top || !GTK_IS_WINDOW(top)) return false;
  const std::string title = info.window_name.ToString();
  if (!title.empty()) gtk_window_set_title(GTK_WINDOW(top), title.c_str());
  if (info.bounds.width > 0 && info.bounds.height > 0) {
    gtk_window_move(GTK_WINDOW(top), info.bounds.x, info.bounds.y);
    gtk_window_resize(GTK_WINDOW(top), info.bounds.width, info.bounds.height);
  }
  return true;
}

// Tools shown beside the page, or in a window that exists: placed now.
bool PlaceOpenTools(WebKitWebInspector* inspector, const CefWindowInfo& info) {
  if (webkit_web_inspector_is_attached(inspector)) return true;
  WebKitWebViewBase* tools_view = webkit_web_inspector_get_web_view(inspector);
  return tools_view && PlaceToolsWindow(GTK_WIDGET(tools_view), info);
}

void OnToolsViewAnchored(GtkWidget* tools_view, GtkWidget*, gpointer) {
  auto* info =
      static_cast<CefWindowInfo*>(g_object_get_data(G_OBJECT(tools_view), kToolsPlacementKey));
  if (info && !PlaceToolsWindow(tools_view, *info)) return;
  KeepPlacement(tools_view, nullptr);
  DisconnectEngineSignal<OnToolsViewAnchored>(tools_view, nullptr);
}

// The engine is about to make the tools' window (the tools' page is ready,
// which may take long on a busy machine): the placement waits on the tools'
// view until the engine has put it into that window.
gboolean OnToolsOpenWindow(WebKitWebInspector* inspector, gpointer) {
  auto* info =
      static_cast<CefWindowInfo*>(g_object_steal_data(G_OBJECT(inspector), kToolsPlacementKey));
  WebKitWebViewBase* tools_view = webkit_web_inspector_get_web_view(inspector);
  if (info && tools_view) {
    KeepPlacement(tools_view, info);
    DisconnectEngineSignal<OnToolsViewAnchored>(tools_view, nullptr);
    ConnectEngineSignal<OnToolsViewAnchored>(tools_view, "hierarchy-changed", nullptr);
  }
  delete info;
  return FALSE;
}

void OnToolsClosed(WebKitWebInspector*, gpointer data) {
  static_cast<BrowserImpl*>(data)->OnDevToolsClosed();
}

}  // namespace

void BrowserImpl::ShowDevTools(const CefWindowInfo& window_info, CefRefPtr<CefClient>,
                               const CefBrowserSettings&, const CefPoint&) {
  CEF_REQUIRE_UI_THREAD();
  if (closed_) return;
  // The engine's inspector has its own window; showing it again brings it
  // forward.
  WebKitWebInspector* inspector = webkit_web_view_get_inspector(view_);
  if (!devtools_watched_) {
    devtools_watched_ = true;
    ConnectEngineSignal<OnToolsClosed>(inspector, "closed", this);
    ConnectEngineSignal<OnToolsOpenWindow>(inspector, "open-window", this);
  }
  devtools_open_ = true;
  // The default description only brings open tools forward. A popup one
  // places the window, which the engine makes only once the tools' page has
  // started.
  KeepPlacement(inspector, window_info.is_popup ? &window_info : nullptr);
  webkit_web_inspector_show(inspector);
  if (window_info.is_popup && PlaceOpenTools(inspector, window_info)) {
    KeepPlacement(inspector, nullptr);
  }
}

void BrowserImpl::CloseDevTools() {
  CEF_REQUIRE_UI_THREAD();
  if (!closed_ && devtools_open_) webkit_web_inspector_close(webkit_web_view_get_inspector(view_));
}

bool BrowserImpl::HasDevTools() { return devtools_open_; }

}  // namespace cef_engine
