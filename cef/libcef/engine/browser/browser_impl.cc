#include "libcef/engine/browser/browser_impl.h"

#include <cmath>

#include "include/base/cef_logging.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"
#include "libcef/engine/browser/browser_registry.h"
#include "libcef/engine/browser/context.h"
#include "libcef/engine/browser/main_frame.h"
#include "libcef/engine/browser/signal_scope.h"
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
  SignalScope scope;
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
  BrowserContext* context = GetBrowserContext();
  if (!context) {
    LOG(ERROR) << "browser created before CefInitialize";
    return nullptr;
  }
  WebKitSettings* view_settings = NewViewSettings(*context);
  gpointer object =
      related ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "settings",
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
  g_signal_connect(widget, "destroy", G_CALLBACK(OnWidgetDestroyed), this);
}

void BrowserImpl::Show() {
  if (popup_window_) {
    gtk_widget_show_all(popup_window_);
  } else {
    gtk_widget_show(GTK_WIDGET(view_));
  }
  CefRefPtr<CefLifeSpanHandler> handler = client_ ? client_->GetLifeSpanHandler() : nullptr;
  if (handler) handler->OnAfterCreated(this);
}

void BrowserImpl::Load(const std::string& url) {
  if (closed_) return;
  webkit_web_view_load_uri(view_, url.c_str());
}

void BrowserImpl::RequestClose(bool force) {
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
  // Repeated requests may each be granted; only the first one goes on.
  if (closed_ || close_granted_) return;
  close_granted_ = true;
  CefRefPtr<BrowserImpl> self(this);
  CefRefPtr<CefLifeSpanHandler> handler = client_ ? client_->GetLifeSpanHandler() : nullptr;
  // True: the program closes the browser's window itself, which ends the
  // browser through OnViewDestroyed.
  if (handler && handler->DoClose(this)) return;
  FinishClose();
}

void BrowserImpl::OnViewDestroyed() {
  view_destroyed_ = true;
  FinishClose();
}

void BrowserImpl::FinishClose() {
  if (closed_) return;
  closed_ = true;
  CefRefPtr<BrowserImpl> self(this);
  CefRefPtr<CefLifeSpanHandler> handler = client_ ? client_->GetLifeSpanHandler() : nullptr;
  if (handler) handler->OnBeforeClose(this);
  DisconnectViewSignals(this);
  UnregisterBrowser(this);
  if (view_destroyed_) return;
  // Destroying the view inside one of the engine's signals (the renderer
  // ended, the page asked to close, a load failed, ...) tears the page down
  // under the engine, which goes on using it once the handler returns.
  if (SignalScope::InSignal()) {
    // Until then the view may still go with its window (a popup's closed by
    // the user, a parent the program destroys); the task then leaves it be.
    g_signal_connect(view_, "destroy", G_CALLBACK(OnWidgetDestroyed), this);
    DestroyViewLater(this);
    return;
  }
  DestroyView();
}

void BrowserImpl::DestroyView() {
  g_signal_handlers_disconnect_by_func(view_, reinterpret_cast<gpointer>(OnWidgetDestroyed), this);
  if (view_destroyed_) return;
  view_destroyed_ = true;
  if (popup_window_) {
    gtk_widget_destroy(popup_window_);
  } else {
    gtk_widget_destroy(GTK_WIDGET(view_));
  }
}

CefRefPtr<CefBrowserHost> BrowserImpl::GetHost() { return this; }

bool BrowserImpl::CanGoBack() { return !closed_ && webkit_web_view_can_go_back(view_); }

void BrowserImpl::GoBack() {
  CefRefPtr<BrowserImpl> self(this);
  RunOnUiThread([self] {
    if (!self->closed_) webkit_web_view_go_back(self->view_);
  });
}

bool BrowserImpl::CanGoForward() { return !closed_ && webkit_web_view_can_go_forward(view_); }

void BrowserImpl::GoForward() {
  CefRefPtr<BrowserImpl> self(this);
  RunOnUiThread([self] {
    if (!self->closed_) webkit_web_view_go_forward(self->view_);
  });
}

bool BrowserImpl::IsLoading() { return !closed_ && webkit_web_view_is_loading(view_); }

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

bool BrowserImpl::HasDocument() { return !closed_ && webkit_web_view_get_uri(view_) != nullptr; }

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
      webkit_web_view_send_message_to_page(
          self->view_, webkit_user_message_new(name.c_str(), parameters), nullptr, nullptr,
          nullptr);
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
  if (focus && !closed_) gtk_widget_grab_focus(GTK_WIDGET(view_));
}

bool BrowserImpl::TryCloseBrowser() {
  if (closed_) return true;
  RequestClose(false);
  return closed_;
}

CefWindowHandle BrowserImpl::GetWindowHandle() {
  return closed_ ? kNullWindowHandle : reinterpret_cast<CefWindowHandle>(GTK_WIDGET(view_));
}

void BrowserImpl::WasHidden(bool hidden) {
  if (!closed_) gtk_widget_set_visible(GTK_WIDGET(view_), !hidden);
}

void BrowserImpl::WasResized() {
  if (!closed_) gtk_widget_queue_resize(GTK_WIDGET(view_));
}

double BrowserImpl::GetZoomLevel() {
  return closed_ ? 0.0 : std::log(webkit_web_view_get_zoom_level(view_)) / std::log(kZoomStep);
}

void BrowserImpl::SetZoomLevel(double zoomLevel) {
  if (!closed_) webkit_web_view_set_zoom_level(view_, std::pow(kZoomStep, zoomLevel));
}

namespace {

// Puts the inspector's own top-level window where the caller's description
// asks: its title and, when given, its place and size. True once done; false
// while the window does not exist yet.
bool PlaceInspectorWindow(WebKitWebInspector* inspector, const CefWindowInfo& info) {
  if (webkit_web_inspector_is_attached(inspector)) return true;
  WebKitWebViewBase* view = webkit_web_inspector_get_web_view(inspector);
  GtkWidget* top = view ? gtk_widget_get_toplevel(GTK_WIDGET(view)) : nullptr;
  if (!top || !GTK_IS_WINDOW(top)) return false;
  const std::string title = info.window_name.ToString();
  if (!title.empty()) gtk_window_set_title(GTK_WINDOW(top), title.c_str());
  if (info.bounds.width > 0 && info.bounds.height > 0) {
    gtk_window_move(GTK_WINDOW(top), info.bounds.x, info.bounds.y);
    gtk_window_resize(GTK_WINDOW(top), info.bounds.width, info.bounds.height);
  }
  return true;
}

struct PendingPlacement {
  GWeakRef inspector;
  CefWindowInfo info;
  int tries_left = 250;  // 5 s of 20 ms steps; tools closed before then never get a window
};

}  // namespace

void BrowserImpl::ShowDevTools(const CefWindowInfo& window_info, CefRefPtr<CefClient>,
                               const CefBrowserSettings&, const CefPoint&) {
  if (closed_) return;
  // The engine's inspector has its own window; showing it again brings it
  // forward.
  WebKitWebInspector* inspector = webkit_web_view_get_inspector(view_);
  if (!devtools_watched_) {
    devtools_watched_ = true;
    g_signal_connect(inspector, "closed", G_CALLBACK(+[](WebKitWebInspector*, gpointer data) {
                       SignalScope scope;
                       static_cast<BrowserImpl*>(data)->OnDevToolsClosed();
                     }), this);
  }
  devtools_open_ = true;
  webkit_web_inspector_show(inspector);
  // The default description only brings open tools forward. A popup one
  // places the window, which the engine may make only once the tools' page
  // has started: then it is placed from the loop, as soon as it exists.
  if (!window_info.is_popup || PlaceInspectorWindow(inspector, window_info)) return;
  auto* pending = new PendingPlacement{{}, window_info, 250};
  g_weak_ref_init(&pending->inspector, inspector);
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, 20,
      +[](gpointer data) -> gboolean {
        auto* p = static_cast<PendingPlacement*>(data);
        auto* found = static_cast<WebKitWebInspector*>(g_weak_ref_get(&p->inspector));
        if (!found) return G_SOURCE_REMOVE;
        const bool done = PlaceInspectorWindow(found, p->info) || --p->tries_left <= 0;
        g_object_unref(found);
        return done ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
      },
      pending,
      +[](gpointer data) {
        auto* p = static_cast<PendingPlacement*>(data);
        g_weak_ref_clear(&p->inspector);
        delete p;
      });
}

void BrowserImpl::CloseDevTools() {
  if (!closed_ && devtools_open_) webkit_web_inspector_close(webkit_web_view_get_inspector(view_));
}

bool BrowserImpl::HasDevTools() { return devtools_open_; }

}  // namespace cef_engine
