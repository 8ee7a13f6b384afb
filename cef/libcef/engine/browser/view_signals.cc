/*
 * Connects a WebKit view's signals to the browser's client handlers, each with the BrowserImpl as
 * its data. Load signals share a small LoadState kept on the view. decide-policy records the
 * navigation's transition, load-failed marks the load, and load-changed reads both: it gives the
 * transition to OnLoadStart, skips OnLoadEnd after a failure and resets the transition at the end.
 * Navigations the request handler lets through wait until the session cookies are back in the
 * network process. Resource events and the renderer's cookie message tell the session cookie
 * keeper that the jar may have changed.
 */
#include "libcef/engine/browser/view_signals.h"

#include "include/base/cef_logging.h"
#include "include/cef_request.h"
#include "libcef/engine/browser/context_menu.h"
#include "libcef/engine/browser/downloads.h"
#include "libcef/engine/browser/engine_signal.h"
#include "libcef/engine/browser/key_events.h"
#include "libcef/engine/browser/load_errors.h"
#include "libcef/engine/browser/popup.h"
#include "libcef/engine/browser/session_cookie_keeper.h"
#include "libcef/engine/common/message.h"
#include "libcef/engine/common/wire.h"

namespace cef_engine {
namespace {

// Per-browser state of the load in progress, kept on the view.
struct LoadState {
  // Set by load-failed and cleared when a load starts, so OnLoadEnd never follows an OnLoadError
  // for the same load.
  bool failed = false;
  // Recorded by the navigation decision, given to OnLoadStart at commit, and reset when the load
  // finishes.
  cef_transition_type_t transition = TT_EXPLICIT;
};

constexpr char kLoadStateKey[] = "cef-engine-load-state";

// Made on first use and attached with a destroy function, so it is freed with the view and shared
// by all of that view's handlers.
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
    // CanGoBack and CanGoForward are read at report time, so they already include the load that
    // just started or finished.
    h->OnLoadingStateChange(b, loading, b->CanGoBack(), b->CanGoForward());
  }
}

void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  // The reference keeps the browser alive for the whole handler, even if a client handler closes
  // it meanwhile.
  CefRefPtr<BrowserImpl> b(Self(data));
  LoadState* state = GetLoadState(view);
  switch (event) {
    case WEBKIT_LOAD_STARTED:
      // A new load starts without the failure mark of the previous one.
      state->failed = false;
      ReportLoadingState(b, true);
      break;
    case WEBKIT_LOAD_COMMITTED:
      if (CefRefPtr<CefLoadHandler> h = LoadHandler(b)) {
        // The transition that decide-policy recorded for this navigation, or TT_EXPLICIT when none
        // was recorded.
        h->OnLoadStart(b, b->GetMainFrame(), state->transition);
      }
      break;
    case WEBKIT_LOAD_FINISHED: {
      if (!state->failed) {
        // Stays 0 when the view has no main resource or that resource has no response.
        int status = 0;
        if (WebKitWebResource* resource = webkit_web_view_get_main_resource(view)) {
          if (WebKitURIResponse* response = webkit_web_resource_get_response(resource)) {
            status = static_cast<int>(webkit_uri_response_get_status_code(response));
          }
        }
        if (CefRefPtr<CefLoadHandler> h = LoadHandler(b))
          h->OnLoadEnd(b, b->GetMainFrame(), status);
      }
      // Reset so the next load reports TT_EXPLICIT unless its own navigation decision records
      // another transition.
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
  CefRefPtr<BrowserImpl> b(Self(data));
  // WebKit still emits WEBKIT_LOAD_FINISHED after a failure; this mark makes that event skip
  // OnLoadEnd while still reporting the end of loading.
  GetLoadState(view)->failed = true;
  // A missing message or URI becomes an empty string, so neither the handler nor the variant gets
  // null.
  const cef_errorcode_t code = LoadErrorCode(error);
  const std::string text = error && error->message ? error->message : "";
  const std::string failed_url = uri ? uri : "";
  if (CefRefPtr<CefLoadHandler> h = LoadHandler(b)) {
    h->OnLoadError(b, b->GetMainFrame(), code, text, failed_url);
  }
  // The renderer's load handler hears of it too.
  GVariant* args = g_variant_new("(iss)", static_cast<int>(code), text.c_str(), failed_url.c_str());
  webkit_web_view_send_message_to_page(view, webkit_user_message_new(kMsgLoadError, args), nullptr,
                                       nullptr, nullptr);
  // The engine shows no error page of its own: the program's page decides.
  return TRUE;
}

void OnTitleChanged(WebKitWebView* view, GParamSpec*, gpointer data) {
  CefRefPtr<BrowserImpl> b(Self(data));
  // A page without a title reaches the handler as an empty string.
  CefRefPtr<CefDisplayHandler> h = b->client() ? b->client()->GetDisplayHandler() : nullptr;
  const gchar* title = webkit_web_view_get_title(view);
  if (h) h->OnTitleChange(b, CefString(title ? title : ""));
}

void OnUriChanged(WebKitWebView* view, GParamSpec*, gpointer data) {
  CefRefPtr<BrowserImpl> b(Self(data));
  CefRefPtr<CefDisplayHandler> h = b->client() ? b->client()->GetDisplayHandler() : nullptr;
  const gchar* uri = webkit_web_view_get_uri(view);
  if (h) h->OnAddressChange(b, b->GetMainFrame(), CefString(uri ? uri : ""));
}

// With no display handler, FALSE lets WebKit change the view's fullscreen state itself; with one,
// TRUE keeps WebKit from doing so.
gboolean OnFullscreen(BrowserImpl* raw, bool fullscreen) {
  CefRefPtr<BrowserImpl> b(raw);
  CefRefPtr<CefDisplayHandler> h = b->client() ? b->client()->GetDisplayHandler() : nullptr;
  if (!h) return FALSE;
  h->OnFullscreenModeChange(b, fullscreen);
  // The program's window follows the page; the engine leaves it alone.
  return TRUE;
}

gboolean OnEnterFullscreen(WebKitWebView*, gpointer data) { return OnFullscreen(Self(data), true); }
gboolean OnLeaveFullscreen(WebKitWebView*, gpointer data) {
  return OnFullscreen(Self(data), false);
}

// Raised when the page asks to close; what follows is up to the browser's own close path.
void OnCloseSignal(WebKitWebView*, gpointer data) { Self(data)->OnCloseRequested(); }

// Navigation types not listed here, such as back/forward, are reported as explicit.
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

// Only the URL and method are copied, and a missing method is reported as GET.
CefRefPtr<CefRequest> RequestFrom(WebKitURIRequest* uri_request) {
  CefRefPtr<CefRequest> request = CefRequest::Create();
  request->SetURL(webkit_uri_request_get_uri(uri_request));
  const gchar* method = webkit_uri_request_get_http_method(uri_request);
  request->SetMethod(method ? method : "GET");
  return request;
}

gboolean OnDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision,
                        WebKitPolicyDecisionType type, gpointer data) {
  // Responses only go through the download check: TRUE when it refused the response, FALSE leaves
  // WebKit's default decision.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    return RefuseDownloadResponse(WEBKIT_RESPONSE_POLICY_DECISION(decision)) ? TRUE : FALSE;
  }
  // New-window decisions and any other type get WebKit's default handling.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  CefRefPtr<BrowserImpl> b(Self(data));
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  // Recorded for every navigation decision, including redirects and navigations the request
  // handler then cancels.
  GetLoadState(view)->transition =
      TransitionOf(webkit_navigation_action_get_navigation_type(action));
  CefRefPtr<CefRequestHandler> h = b->client() ? b->client()->GetRequestHandler() : nullptr;
  if (h) {
    CefRefPtr<CefRequest> request = RequestFrom(webkit_navigation_action_get_request(action));
    // A true from OnBeforeBrowse cancels the navigation; an ignored decision is final, so it never
    // goes through the restore gate.
    if (h->OnBeforeBrowse(b, b->GetMainFrame(), request,
                          webkit_navigation_action_is_redirect(action))) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  // While the session cookies go back into a network process that the
  // engine started again, the load waits: its request would leave without
  // them. The engine waits for a decision kept for later.
  g_object_ref(decision);
  // The extra reference keeps the decision alive until the gate runs this closure, which uses it
  // and then releases it. TRUE tells WebKit that the decision is taken care of.
  RunAfterSessionCookiesRestored([decision] {
    webkit_policy_decision_use(decision);
    g_object_unref(decision);
  });
  return TRUE;
}

// A load of the view has its answer, or has ended: the engine's network
// process has taken whatever cookies the answer set by then, and reports
// them no more once it has been started again.
void OnResourceAnswered(WebKitWebResource*, GParamSpec*, gpointer) {
  SessionCookiesMayHaveChanged();
}
void OnResourceEnded(WebKitWebResource*, gpointer) { SessionCookiesMayHaveChanged(); }
void OnResourceFailed(WebKitWebResource*, GError*, gpointer) { SessionCookiesMayHaveChanged(); }

// Each resource of the view gets three handlers with no data, so DisconnectViewSignals, which
// removes handlers by browser, leaves them alone; all they do is notify the keeper.
void OnResourceLoadStarted(WebKitWebView*, WebKitWebResource* resource, WebKitURIRequest*,
                           gpointer) {
  ConnectEngineSignal<OnResourceAnswered>(resource, "notify::response", nullptr);
  ConnectEngineSignal<OnResourceEnded>(resource, "finished", nullptr);
  ConnectEngineSignal<OnResourceFailed>(resource, "failed", nullptr);
}

void OnWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                            gpointer data) {
  CefRefPtr<BrowserImpl> b(Self(data));
  LOG(WARNING) << "renderer of browser " << b->GetIdentifier() << " ended (reason " << reason
               << ")";
  CefRefPtr<CefRequestHandler> h = b->client() ? b->client()->GetRequestHandler() : nullptr;
  // The program only hears that the renderer ended; nothing here reloads the view.
  if (h) h->OnRenderProcessTerminated(b, TerminationStatus(reason));
}

// Layer messages are handled here and never reach the client. Any other name is converted from the
// wire format and passed on as a renderer process message. Every message returns TRUE, so no later
// handler runs.
gboolean OnUserMessage(WebKitWebView*, WebKitUserMessage* user_message, gpointer data) {
  CefRefPtr<BrowserImpl> b(Self(data));
  const char* name = webkit_user_message_get_name(user_message);
  if (name && std::string(name) == kMsgReload) {
    b->Reload();
    return TRUE;
  }
  if (name && std::string(name) == kMsgCookiesWritten) {
    SessionCookiesMayHaveChanged();
    return TRUE;
  }
  if (name && std::string(name) == kMsgWindowAsked) {
    OnWindowAsked(b.get(), webkit_user_message_get_parameters(user_message));
    return TRUE;
  }
  if (name && std::string(name) == kMsgWindowAskEnded) {
    OnWindowAskEnded(b.get(), webkit_user_message_get_parameters(user_message));
    return TRUE;
  }
  // A layer name that is not handled above is dropped rather than given to the client as if it
  // were the program's own.
  if (name && IsLayerMessage(name)) {
    LOG(WARNING) << "unknown layer message dropped";
    return TRUE;
  }
  // A message that cannot be converted, or a browser with no client, is dropped without a word.
  CefRefPtr<CefProcessMessage> message =
      MessageFromWire(name, webkit_user_message_get_parameters(user_message));
  if (message && b->client()) b->client()->OnProcessMessageReceived(b, PID_RENDERER, message);
  return TRUE;
}

// TRUE when the key handling consumed the event, which stops GTK from passing it on.
gboolean OnKey(GtkWidget*, GdkEventKey* event, gpointer data) {
  return HandleKeyEvent(Self(data), event) ? TRUE : FALSE;
}

gboolean OnContextMenu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent* event,
                       WebKitHitTestResult* hit, gpointer data) {
  // Inverted for WebKit, where FALSE shows the menu (as ShowContextMenu left it) and TRUE shows
  // none, so a true from ShowContextMenu lets the menu appear.
  return ShowContextMenu(Self(data), menu, event, hit) ? FALSE : TRUE;
}

}  // namespace

// Every handler connected here has the browser as its data, which lets DisconnectViewSignals
// remove them from the view in one call.
void ConnectViewSignals(BrowserImpl* browser) {
  GObject* view = G_OBJECT(browser->view());
  ConnectEngineSignal<OnLoadChanged>(view, "load-changed", browser);
  ConnectEngineSignal<OnLoadFailed>(view, "load-failed", browser);
  ConnectEngineSignal<OnTitleChanged>(view, "notify::title", browser);
  ConnectEngineSignal<OnUriChanged>(view, "notify::uri", browser);
  ConnectEngineSignal<OnEnterFullscreen>(view, "enter-fullscreen", browser);
  ConnectEngineSignal<OnLeaveFullscreen>(view, "leave-fullscreen", browser);
  ConnectEngineSignal<OnCloseSignal>(view, "close", browser);
  ConnectEngineSignal<OnDecidePolicy>(view, "decide-policy", browser);
  ConnectEngineSignal<OnResourceLoadStarted>(view, "resource-load-started", browser);
  ConnectEngineSignal<OnWebProcessTerminated>(view, "web-process-terminated", browser);
  ConnectEngineSignal<OnUserMessage>(view, "user-message-received", browser);
  // Key press and key release go to the same handler.
  ConnectEngineSignal<OnKey>(view, "key-press-event", browser);
  ConnectEngineSignal<OnKey>(view, "key-release-event", browser);
  ConnectEngineSignal<OnContextMenu>(view, "context-menu", browser);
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
