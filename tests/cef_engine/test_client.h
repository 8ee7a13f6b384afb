#ifndef TESTS_CEF_ENGINE_TEST_CLIENT_H_
#define TESTS_CEF_ENGINE_TEST_CLIENT_H_

#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "include/cef_app.h"
#include "include/cef_client.h"
#include "libcef/engine/browser/engine_signal.h"

// The browser half of the engine test: records what its handlers are told
// and answers the page's "echo" with the same arguments, sent from the IO
// thread. Handlers run on the UI thread.
//
// With a close trigger set, the handler named by it force-closes the browser
// while the engine is still inside the event, as a program replacing its
// browser does: "load-end", "load-error", "event:<text>" (a page event),
// "popup", "terminated" or "do-close". "load-error-nested" then runs a
// nested loop there, as a modal dialog would, until the tasks posted so far
// have run.
class TestClient : public CefClient,
                   public CefLifeSpanHandler,
                   public CefLoadHandler,
                   public CefRequestHandler,
                   public CefKeyboardHandler,
                   public CefDisplayHandler,
                   public CefContextMenuHandler {
 public:
  CefRefPtr<CefContextMenuHandler> GetContextMenuHandler() override { return this; }
  // Records the engine's menu, then empties it: nothing is shown.
  void OnBeforeContextMenu(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                           CefRefPtr<CefContextMenuParams> params,
                           CefRefPtr<CefMenuModel> model) override {
    std::string text = "flags=" + std::to_string(params->GetTypeFlags()) + " ids=";
    for (int i = 0; i < model->GetCount(); ++i) {
      text += std::to_string(model->GetCommandIdAt(i)) + ",";
    }
    menus_.push_back(text);
    model->Clear();
  }
  CefRefPtr<CefDisplayHandler> GetDisplayHandler() override { return this; }
  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
  CefRefPtr<CefRequestHandler> GetRequestHandler() override { return this; }
  CefRefPtr<CefKeyboardHandler> GetKeyboardHandler() override { return this; }

  void set_close_on(const std::string& trigger) { close_on_ = trigger; }

  void OnAfterCreated(CefRefPtr<CefBrowser> browser) override {
    if (!browser_) {
      browser_ = browser;
    } else {
      popups_.push_back(browser);
    }
  }
  // Scripted popups open (with this client); any other new browser is
  // refused, as the program does.
  bool OnBeforePopup(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, const CefString& target_url,
                     const CefString&, WindowOpenDisposition disposition, bool,
                     const CefPopupFeatures&, CefWindowInfo&, CefRefPtr<CefClient>&,
                     CefBrowserSettings&, bool*) override {
    popup_requests_.push_back(std::to_string(disposition) + " " + target_url.ToString());
    if (CloseOn("popup")) return true;
    return disposition != WOD_NEW_POPUP;
  }
  void OnTitleChange(CefRefPtr<CefBrowser>, const CefString& title) override {
    titles_.push_back(title.ToString());
  }
  // Navigations to a "blocked" page never happen.
  bool OnBeforeBrowse(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefRequest> request,
                      bool) override {
    const bool blocked = request->GetURL().ToString().find("blocked") != std::string::npos;
    blocked_navigations_ += blocked ? 1 : 0;
    return blocked;
  }
  int blocked_navigations() const { return blocked_navigations_; }
  const std::vector<std::string>& menus() const { return menus_; }
  // "do-close" answers as a program that closes the browser's window itself:
  // it destroys the view's widget there and then.
  bool DoClose(CefRefPtr<CefBrowser> browser) override {
    if (close_on_ != "do-close") return false;
    gtk_widget_destroy(reinterpret_cast<GtkWidget*>(browser->GetHost()->GetWindowHandle()));
    return true;
  }
  void OnBeforeClose(CefRefPtr<CefBrowser> browser) override {
    if (browser_ && browser->IsSame(browser_)) closed_ = true;
    // The program may destroy windows here: never while the engine is inside
    // one of its signals.
    if (cef_engine::InEngineSignal()) ++closes_in_signal_;
  }
  // OnBeforeClose calls made while an engine signal ran.
  int closes_in_signal() const { return closes_in_signal_; }

  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source,
                                CefRefPtr<CefProcessMessage> message) override;

  void OnLoadError(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, ErrorCode errorCode,
                   const CefString&, const CefString&) override {
    load_errors_.push_back(errorCode);
    CloseOn("load-error");
    if (CloseOn("load-error-nested")) RunNestedLoop();
  }
  void OnLoadEnd(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int httpStatusCode) override {
    load_end_statuses_.push_back(httpStatusCode);
    CloseOn("load-end");
  }
  void OnLoadingStateChange(CefRefPtr<CefBrowser>, bool, bool, bool) override {
    if (closed_) ++calls_after_close_;
  }
  // Load events that came after the browser's OnBeforeClose.
  int calls_after_close() const { return calls_after_close_; }
  void OnRenderProcessTerminated(CefRefPtr<CefBrowser>, TerminationStatus status) override {
    terminations_.push_back(status);
    CloseOn("terminated");
  }
  CefRefPtr<CefResourceHandler> GetResourceHandler(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                                                   CefRefPtr<CefRequest> request) override;

  bool OnPreKeyEvent(CefRefPtr<CefBrowser>, const CefKeyEvent& event, CefEventHandle,
                     bool*) override {
    if (event.type == KEYEVENT_RAWKEYDOWN) key_codes_.push_back(event.windows_key_code);
    return event.windows_key_code == 0x74;  // F5 is the program's
  }

  CefRefPtr<CefBrowser> browser() const { return browser_; }
  bool closed() const { return closed_; }
  const std::vector<std::string>& events() const { return events_; }
  // True once an event starting with `prefix` came; `text` gets the first.
  bool HasEvent(const std::string& prefix, std::string* text = nullptr) const;
  int CountEvents(const std::string& prefix) const;
  const std::vector<int>& load_errors() const { return load_errors_; }
  const std::vector<int>& load_end_statuses() const { return load_end_statuses_; }
  const std::vector<TerminationStatus>& terminations() const { return terminations_; }
  const std::vector<int>& key_codes() const { return key_codes_; }
  const std::vector<std::string>& echo_types() const { return echo_types_; }
  int resource_requests() const { return resource_requests_; }
  const std::vector<std::string>& popup_requests() const { return popup_requests_; }
  const std::vector<CefRefPtr<CefBrowser>>& popups() const { return popups_; }
  const std::vector<std::string>& titles() const { return titles_; }

 private:
  // Force-closes the browser when `trigger` is the close trigger.
  bool CloseOn(const std::string& trigger) {
    if (trigger != close_on_ || !browser_ || closed_) return false;
    browser_->GetHost()->CloseBrowser(true);
    return true;
  }

  static void RunNestedLoop();

  std::string close_on_;
  CefRefPtr<CefBrowser> browser_;
  bool closed_ = false;
  std::vector<std::string> events_;
  std::vector<int> load_errors_;
  std::vector<int> load_end_statuses_;
  std::vector<TerminationStatus> terminations_;
  std::vector<int> key_codes_;
  std::vector<std::string> echo_types_;
  int resource_requests_ = 0;
  std::vector<std::string> popup_requests_;
  std::vector<CefRefPtr<CefBrowser>> popups_;
  std::vector<std::string> titles_;
  int blocked_navigations_ = 0;
  int calls_after_close_ = 0;
  int closes_in_signal_ = 0;
  std::vector<std::string> menus_;

  IMPLEMENT_REFCOUNTING(TestClient);
};

// The browser application of the test: a start list for every renderer.
class TestBrowserApp : public CefApp, public CefBrowserProcessHandler {
 public:
  CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() override { return this; }
  void OnBeforeCommandLineProcessing(const CefString&,
                                     CefRefPtr<CefCommandLine> command_line) override {
    command_line->AppendSwitch("disable-web-security");
  }
  void OnRenderProcessThreadCreated(CefRefPtr<CefListValue> extra_info) override {
    extra_info->SetString(0, "start-info");
    extra_info->SetInt(1, 7);
    extra_info->SetBool(2, true);
  }

 private:
  IMPLEMENT_REFCOUNTING(TestBrowserApp);
};

#endif  // TESTS_CEF_ENGINE_TEST_CLIENT_H_
