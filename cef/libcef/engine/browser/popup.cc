#include "libcef/engine/browser/popup.h"

#include <libsoup/soup.h>

#include <optional>
#include <string>
#include <utility>

#include "include/base/cef_logging.h"
#include "include/cef_life_span_handler.h"
#include "include/cef_v8.h"
#include "include/wrapper/cef_helpers.h"
#include "libcef/engine/browser/engine_signal.h"
#include "libcef/engine/browser/popup_asks.h"
#include "libcef/engine/common/wire.h"

namespace cef_engine {
namespace {

// The document that asked for a new browser, as far as the engine names it.
// The engine's request for a new browser names no frame; it carries only the
// referrer the engine wrote for the asking document: its URL, or its origin
// alone, as the document's referrer policy says, and nothing for a document
// without a web origin (a local page, a data: URL) or whose policy sends
// none. No page can make the engine write another document's URL there.
// Where it wrote none, one of the program's own documents whose window.open
// reported this very URL just before names itself (PopupAskLedger); no other
// document's window.open reports anything. The browser process cannot act on
// this frame: it only names the document.
class RequesterFrame : public CefFrame {
 public:
  RequesterFrame(CefRefPtr<CefBrowser> browser, std::string url)
      : browser_(browser), url_(std::move(url)) {}

  bool IsValid() override { return false; }
  CefString GetURL() override { return url_; }
  CefString GetName() override { return CefString(); }
  bool IsMain() override { return false; }
  bool IsFocused() override { return false; }
  int64_t GetIdentifier() override { return -1; }
  CefRefPtr<CefFrame> GetParent() override { return nullptr; }
  CefRefPtr<CefBrowser> GetBrowser() override { return browser_; }
  void LoadURL(const CefString&) override {}
  void ExecuteJavaScript(const CefString&, const CefString&, int) override {}
  CefRefPtr<CefV8Context> GetV8Context() override { return nullptr; }

 private:
  CefRefPtr<CefBrowser> browser_;
  const std::string url_;

  IMPLEMENT_REFCOUNTING(RequesterFrame);
};

std::string ReferrerOf(WebKitURIRequest* request) {
  SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
  const char* referrer = headers ? soup_message_headers_get_one(headers, "Referer") : nullptr;
  return referrer ? referrer : "";
}

PopupAskLedger& Asks() {
  CEF_REQUIRE_UI_THREAD();
  static auto* asks = new PopupAskLedger();
  return *asks;
}

// The asking document of a request for `target`: the referrer the engine
// wrote, else the program's own document whose window.open asked for it
// just now. A matching ask is spent either way: it led to this request.
std::string RequesterOf(BrowserImpl* opener, WebKitURIRequest* request, const std::string& target) {
  const std::string referrer = ReferrerOf(request);
  std::optional<std::string> asker = Asks().Take(static_cast<uint64_t>(opener->GetIdentifier()),
                                                 target, PopupAskLedger::Clock::now());
  return !referrer.empty() || !asker ? referrer : *asker;
}

// Tells the page in the view's web process whether its browser is a popup.
// Each commit may be the first in a web process (the engine moves a page to
// another process on some navigations), and the message reaches the page
// before any of that load's documents can go.
void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  CefRefPtr<BrowserImpl> browser(static_cast<BrowserImpl*>(data));
  webkit_web_view_send_message_to_page(
      view, webkit_user_message_new(kMsgPopup, g_variant_new("(b)", browser->IsPopup())), nullptr,
      nullptr, nullptr);
}

void OnReadyToShow(WebKitWebView* view, gpointer data) {
  CefRefPtr<BrowserImpl> popup(static_cast<BrowserImpl*>(data));
  // Ends the wait, which gives back its reference.
  DisconnectEngineSignal<OnReadyToShow>(view, data);
  popup->Show();
}

GtkWidget* OnCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  CefRefPtr<BrowserImpl> opener(static_cast<BrowserImpl*>(data));
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const gchar* uri = webkit_uri_request_get_uri(request);
  const gchar* frame_name = webkit_navigation_action_get_frame_name(action);
  const cef_window_open_disposition_t disposition = PopupDisposition(
      webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED,
      webkit_navigation_action_get_modifiers(action),
      webkit_navigation_action_get_mouse_button(action));

  CefWindowInfo window_info;
  window_info.is_popup = true;
  CefRefPtr<CefClient> client = opener->client();
  CefBrowserSettings settings;
  CefPopupFeatures features;
  bool no_javascript_access = false;
  CefRefPtr<CefLifeSpanHandler> handler = client ? client->GetLifeSpanHandler() : nullptr;
  CefRefPtr<CefFrame> requester =
      new RequesterFrame(opener.get(), RequesterOf(opener.get(), request, uri ? uri : ""));
  if (handler && handler->OnBeforePopup(opener, requester, CefString(uri ? uri : ""),
                                        CefString(frame_name ? frame_name : ""), disposition,
                                        webkit_navigation_action_is_user_gesture(action), features,
                                        window_info, client, settings, &no_javascript_access)) {
    return nullptr;
  }
  // The handler may have closed the opener: its popup would be related to a
  // view that is going away.
  if (opener->closed()) return nullptr;
  CefRefPtr<BrowserImpl> popup =
      BrowserImpl::Create(window_info, client, settings, opener->view(), true);
  if (!popup) return nullptr;
  // The popup lives at least until the engine says it may be shown. A popup
  // closed before that (its renderer ended, or the engine shut down) has the
  // handler removed with the others, which gives the reference back too.
  popup->AddRef();
  ConnectEngineSignal<OnReadyToShow>(
      popup->view(), "ready-to-show", popup.get(),
      [](gpointer data, GClosure*) { static_cast<BrowserImpl*>(data)->Release(); });
  return GTK_WIDGET(popup->view());
}

}  // namespace

cef_window_open_disposition_t PopupDisposition(bool link_clicked, unsigned modifiers,
                                               unsigned mouse_button) {
  if (!link_clicked) return WOD_NEW_POPUP;
  if (modifiers & GDK_SHIFT_MASK) return WOD_NEW_WINDOW;
  if ((modifiers & GDK_CONTROL_MASK) || mouse_button == 2) return WOD_NEW_BACKGROUND_TAB;
  return WOD_NEW_FOREGROUND_TAB;
}

void OnWindowAsked(BrowserImpl* browser, GVariant* parameters) {
  CEF_REQUIRE_UI_THREAD();
  if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(tss)"))) {
    LOG(WARNING) << "malformed window ask dropped";
    return;
  }
  guint64 serial = 0;
  const gchar* asker = nullptr;
  const gchar* target = nullptr;
  g_variant_get(parameters, "(t&s&s)", &serial, &asker, &target);
  Asks().Ask(static_cast<uint64_t>(browser->GetIdentifier()), serial, asker, target,
             PopupAskLedger::Clock::now());
}

void OnWindowAskEnded(BrowserImpl* browser, GVariant* parameters) {
  CEF_REQUIRE_UI_THREAD();
  if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(t)"))) {
    LOG(WARNING) << "malformed window ask dropped";
    return;
  }
  guint64 serial = 0;
  g_variant_get(parameters, "(t)", &serial);
  Asks().Withdraw(static_cast<uint64_t>(browser->GetIdentifier()), serial);
}

void ConnectPopupSignals(BrowserImpl* browser) {
  ConnectEngineSignal<OnCreate>(browser->view(), "create", browser);
  ConnectEngineSignal<OnLoadChanged>(browser->view(), "load-changed", browser);
}

}  // namespace cef_engine
