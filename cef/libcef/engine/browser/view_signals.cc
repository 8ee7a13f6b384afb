#include "libcef/engine/browser/view_signals.h"

#include "include/base/cef_logging.h"
#include "include/cef_request.h"
#include "libcef/engine/browser/context_menu.h"
#include "libcef/engine/browser/key_events.h"
#include "libcef/engine/browser/load_errors.h"
#include "libcef/engine/browser/popup.h"
#include "libcef/engine/browser/signal_scope.h"
#include "libcef/engine/common/message.h"
#include "libcef/engine/common/wire.h"

namespace cef_engine {
namespace {

// Per-browser state of the load in progress, kept on the view.
struct LoadState {
  bool failed = false;
  cef_transition_type_t transition = TT_EXPLICIT;
};

constexpr char kLoadStateKey[] = "cef-engine-load-state";

LoadState* GetLoadState(WebKitWebView* view) {
  auto* state = static_cast<LoadState*>(g_object_get_data(G_OBJECT(view), kLoadStateKey));
  if (!state) {
    state = new LoadState();
    g_object_set_data_full(G_OBJECT(view), kLoadStateKey, state,
                           [](gpointer p) { delete static_cast<LoadState*>(p); });
  }
  return state;
}

BrowserImpl* Self(gpointer data) { return static_cast<BrowserImpl*>(data); }

CefRefPtr<CefLoadHandler> LoadHandler(BrowserImpl* b) {
  return b->client() ? b->client()->GetLoadHandler() : nullptr;
}

void ReportLoadingState(BrowserImpl* b, bool loading) {
  // The load handler may have closed the browser; nothing follows its close.
  if (b->closed()) return;
  if (CefRefPtr<CefLoadHandler> h = LoadHandler(b)) {
    h->OnLoadingStateChange(b, loading, b->CanGoBack(), b->CanGoForward());
  }
}

void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  SignalScope scope;
  CefRefPtr<BrowserImpl> b(Self(data));
  LoadState* state = GetLoadState(view);
  switch (event) {
    case WEBKIT_LOAD_STARTED:
      state->failed = false;
      ReportLoadingState(b, true);
      break;
    case WEBKIT_LOAD_COMMITTED:
      if (CefRefPtr<CefLoadHandler> h = LoadHandler(b)) {
        h->OnLoadStart(b, b->GetMainFrame(), state->transition);
      }
      break;
    case WEBKIT_LOAD_FINISHED: {
      if (!state->failed) {
        int status = 0;
        if (WebKitWebResource* resource = webkit_web_view_get_main_resource(view)) {
          if (WebKitURIResponse* response = webkit_web_resource_get_response(resource)) {
            status = static_cast<int>(webkit_uri_response_get_status_code(response));
          }
        }
        if (CefRefPtr<CefLoadHandler> h = LoadHandler(b)) h->OnLoadEnd(b, b->GetMainFrame(), status);
      }
      state->transition = TT_EXPLICIT;
      ReportLoadingState(b, false);
      break;
    }
    default:
      break;
  }
}

gboolean OnLoadFailed(WebKitWebView* view, WebKitLoadEvent, const gchar* uri, GError* error,
                      gpointer data) {
  SignalScope scope;
  CefRefPtr<BrowserImpl> b(Self(data));
  GetLoadState(view)->failed = true;
  const cef_errorcode_t code = LoadErrorCode(error);
  const std::string text = error && error->message ? error->message : "";
  const std::string failed_url = uri ? uri : "";
  if (CefRefPtr<CefLoadHandler> h = LoadHandler(b)) {
    h->OnLoadError(b, b->GetMainFrame(), code, text, failed_url);
  }
  // The renderer's load handler hears of it too.
  GVariant* args = g_variant_new("(iss)", static_cast<int>(code), text.c_str(), failed_url.c_str());
  webkit_web_view_send_message_to_page(view, webkit_user_message_new(kMsgLoadError, args),
                                       nullptr, nullptr, nullptr);
  // The engine shows no error page of its own: the program's page decides.
  return TRUE;
}

void OnTitleChanged(WebKitWebView* view, GParamSpec*, gpointer data) {
  SignalScope scope;
  CefRefPtr<BrowserImpl> b(Self(data));
  CefRefPtr<CefDisplayHandler> h = b->client() ? b->client()->GetDisplayHandler() : nullptr;
  const gchar* title = webkit_web_view_get_title(view);
  if (h) h->OnTitleChange(b, CefString(title ? title : ""));
}

void OnUriChanged(WebKitWebView* view, GParamSpec*, gpointer data) {
  SignalScope scope;
  CefRefPtr<BrowserImpl> b(Self(data));
  CefRefPtr<CefDisplayHandler> h = b->client() ? b->client()->GetDisplayHandler() : nullptr;
  const gchar* uri = webkit_web_view_get_uri(view);
  if (h) h->OnAddressChange(b, b->GetMainFrame(), CefString(uri ? uri : ""));
}

gboolean OnFullscreen(BrowserImpl* raw, bool fullscreen) {
  SignalScope scope;
  CefRefPtr<BrowserImpl> b(raw);
  CefRefPtr<CefDisplayHandler> h = b->client() ? b->client()->GetDisplayHandler() : nullptr;
  if (!h) return FALSE;
  h->OnFullscreenModeChange(b, fullscreen);
  // The program's window follows the page; the engine leaves it alone.
  return TRUE;
}

gboolean OnEnterFullscreen(WebKitWebView*, gpointer data) { return OnFullscreen(Self(data), true); }
gboolean OnLeaveFullscreen(WebKitWebView*, gpointer data) { return OnFullscreen(Self(data), false); }

void OnCloseSignal(WebKitWebView*, gpointer data) {
  SignalScope scope;
  Self(data)->OnCloseRequested();
}

cef_transition_type_t TransitionOf(WebKitNavigationType type) {
  switch (type) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED:
      return TT_LINK;
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED:
      return TT_FORM_SUBMIT;
    case WEBKIT_NAVIGATION_TYPE_RELOAD:
      return TT_RELOAD;
    default:
      return TT_EXPLICIT;
  }
}

CefRefPtr<CefRequest> RequestFrom(WebKitURIRequest* uri_request) {
  CefRefPtr<CefRequest> request = CefRequest::Create();
  request->SetURL(webkit_uri_request_get_uri(uri_request));
  const gchar* method = webkit_uri_request_get_http_method(uri_request);
  request->SetMethod(method ? method : "GET");
  return request;
}

gboolean OnDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision,
                        WebKitPolicyDecisionType type, gpointer data) {
  SignalScope scope;
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  CefRefPtr<BrowserImpl> b(Self(data));
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  GetLoadState(view)->transition = TransitionOf(webkit_navigation_action_get_navigation_type(action));
  CefRefPtr<CefRequestHandler> h = b->client() ? b->client()->GetRequestHandler() : nullptr;
  if (!h) return FALSE;
  CefRefPtr<CefRequest> request = RequestFrom(webkit_navigation_action_get_request(action));
  if (h->OnBeforeBrowse(b, b->GetMainFrame(), request, webkit_navigation_action_is_redirect(action))) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

void OnWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                            gpointer data) {
  SignalScope scope;
  CefRefPtr<BrowserImpl> b(Self(data));
  LOG(WARNING) << "renderer of browser " << b->GetIdentifier() << " ended (reason " << reason << ")";
  CefRefPtr<CefRequestHandler> h = b->client() ? b->client()->GetRequestHandler() : nullptr;
  if (h) h->OnRenderProcessTerminated(b, TerminationStatus(reason));
}

gboolean OnUserMessage(WebKitWebView*, WebKitUserMessage* user_message, gpointer data) {
  SignalScope scope;
  CefRefPtr<BrowserImpl> b(Self(data));
  const char* name = webkit_user_message_get_name(user_message);
  if (name && std::string(name) == kMsgReload) {
    b->Reload();
    return TRUE;
  }
  if (name && IsLayerMessage(name)) {
    LOG(WARNING) << "unknown layer message dropped";
    return TRUE;
  }
  CefRefPtr<CefProcessMessage> message =
      MessageFromWire(name, webkit_user_message_get_parameters(user_message));
  if (message && b->client()) b->client()->OnProcessMessageReceived(b, PID_RENDERER, message);
  return TRUE;
}

gboolean OnKey(GtkWidget*, GdkEventKey* event, gpointer data) {
  SignalScope scope;
  return HandleKeyEvent(Self(data), event) ? TRUE : FALSE;
}

gboolean OnContextMenu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent* event,
                       WebKitHitTestResult* hit, gpointer data) {
  SignalScope scope;
  return ShowContextMenu(Self(data), menu, event, hit) ? FALSE : TRUE;
}

}  // namespace

void ConnectViewSignals(BrowserImpl* browser) {
  GObject* view = G_OBJECT(browser->view());
  g_signal_connect(view, "load-changed", G_CALLBACK(OnLoadChanged), browser);
  g_signal_connect(view, "load-failed", G_CALLBACK(OnLoadFailed), browser);
  g_signal_connect(view, "notify::title", G_CALLBACK(OnTitleChanged), browser);
  g_signal_connect(view, "notify::uri", G_CALLBACK(OnUriChanged), browser);
  g_signal_connect(view, "enter-fullscreen", G_CALLBACK(OnEnterFullscreen), browser);
  g_signal_connect(view, "leave-fullscreen", G_CALLBACK(OnLeaveFullscreen), browser);
  g_signal_connect(view, "close", G_CALLBACK(OnCloseSignal), browser);
  g_signal_connect(view, "decide-policy", G_CALLBACK(OnDecidePolicy), browser);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(OnWebProcessTerminated), browser);
  g_signal_connect(view, "user-message-received", G_CALLBACK(OnUserMessage), browser);
  g_signal_connect(view, "key-press-event", G_CALLBACK(OnKey), browser);
  g_signal_connect(view, "key-release-event", G_CALLBACK(OnKey), browser);
  g_signal_connect(view, "context-menu", G_CALLBACK(OnContextMenu), browser);
  ConnectPopupSignals(browser);
}

void DisconnectViewSignals(BrowserImpl* browser) {
  g_signal_handlers_disconnect_by_data(browser->view(), browser);
  // Asking a closing view for its inspector would create one on a view that
  // is going away; only an inspector we watched has handlers to remove.
  if (browser->devtools_watched()) {
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_inspector(browser->view()), browser);
  }
}

}  // namespace cef_engine
