#include "libcef/engine/browser/popup.h"

#include "include/cef_life_span_handler.h"
#include "libcef/engine/browser/engine_signal.h"

namespace cef_engine {
namespace {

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
  if (handler && handler->OnBeforePopup(opener, opener->GetMainFrame(), CefString(uri ? uri : ""),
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

void ConnectPopupSignals(BrowserImpl* browser) {
  ConnectEngineSignal<OnCreate>(browser->view(), "create", browser);
}

}  // namespace cef_engine
