// End-to-end test of the engine layer: a real browser process with WebKit's
// web processes running the test's renderer module, under X (Xvfb when no
// display is set).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "include/cef_app.h"
#include "include/cef_browser.h"
#include "include/cef_cookie.h"
#include "include/cef_parser.h"
#include "include/cef_request_context.h"
#include "include/cef_request_handler.h"
#include "libcef/engine/browser/engine_processes.h"
#include "libcef/engine/browser/engine_signal.h"
#include "libcef/engine/browser/intercept.h"
#include "libcef/engine/common/intercept_seal.h"
#include "libcef/task/task_internal.h"
#include "platform/process_list.h"
#include "testing/support/loopback_port.h"
#include "testing/support/refusing_port.h"
#include "testing/support/temp_folder.h"
#include "tests/cef_engine/test_client.h"
#include "tests/cef_engine/test_server.h"

namespace {

// Only keeps a broken run from hanging; no assertion depends on it.
constexpr int64_t kHangGuardMs = 60000;

struct Globals {
  std::unique_ptr<testing_support::TempFolder> temp_dir;  // the layer's cache, for the whole run
  int debug_port = 0;
  std::unique_ptr<TestServer> server;
  GtkWidget* window = nullptr;
  GtkWidget* box = nullptr;
};
Globals* g = nullptr;

// Waits until `done`, read again on every event of the loop and at least
// every few milliseconds: some conditions (a file another process writes, a
// process that ends) change with no event here.
bool WaitUntil(const std::function<bool()>& done, int64_t bound_ms) {
  constexpr guint kRecheckMs = 20;
  const guint recheck = g_timeout_add(
      kRecheckMs, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  const bool met = cef_task_internal::RunUiUntil(done, bound_ms);
  g_source_remove(recheck);
  return met;
}

bool WaitFor(const std::function<bool()>& done) { return WaitUntil(done, kHangGuardMs); }

// Whether the test window holds no browser view any more.
bool BoxIsEmpty() {
  GList* children = gtk_container_get_children(GTK_CONTAINER(g->box));
  const bool empty = children == nullptr;
  g_list_free(children);
  return empty;
}

// How many top-level windows this process has, shown or not.
size_t CountToplevels() {
  GList* all = gtk_window_list_toplevels();
  const size_t n = g_list_length(all);
  g_list_free(all);
  return n;
}

// A shown top-level window of this process with the given title.
GtkWindow* ToplevelTitled(const std::string& title) {
  GtkWindow* found = nullptr;
  GList* all = gtk_window_list_toplevels();
  for (GList* it = all; it; it = it->next) {
    GtkWindow* w = GTK_WINDOW(it->data);
    const char* t = gtk_window_get_title(w);
    if (t && title == t && gtk_widget_get_visible(GTK_WIDGET(w))) found = w;
  }
  g_list_free(all);
  return found;
}

// The web process's pid in the renderer's "start" event.
pid_t RendererPid(const std::string& start) {
  const size_t at = start.find("pid=");
  return at == std::string::npos ? 0 : std::atoi(start.c_str() + at + 4);
}

bool StartLayer(int argc, char** argv, const std::string& cache, int debug_port) {
  CefRegisterInterceptPattern(R"(http://127\.0\.0\.1:\d+/intercept/.*)");
  CefSettings settings;
  settings.no_sandbox = 1;
  settings.cache_path = cache;
  settings.log_file = cache + "/debug.log";
  settings.user_agent = "EngineTest/1.0";
  settings.background_color = 0xFF433798;
  settings.remote_debugging_port = debug_port;
  CefMainArgs args(argc, argv);
  return CefInitialize(args, settings, new TestBrowserApp(), nullptr);
}

GtkWidget* MakeWindow(GtkWidget** box) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  *box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_container_add(GTK_CONTAINER(window), *box);
  gtk_widget_show_all(window);
  return window;
}

// Opens a browser at `url` in the test window and waits until it exists.
CefRefPtr<TestClient> OpenBrowser(GtkWidget* box, const std::string& url,
                                  CefRefPtr<TestClient> client = new TestClient()) {
  CefWindowInfo info;
  info.SetAsChild(reinterpret_cast<CefWindowHandle>(box), CefRect(0, 0, 800, 600));
  CefBrowserHost::CreateBrowser(info, client.get(), url, CefBrowserSettings(), nullptr);
  WaitFor([&] { return client->browser() != nullptr; });
  return client;
}

void CloseBrowser(CefRefPtr<TestClient> client) {
  if (!client->browser()) return;
  client->browser()->GetHost()->CloseBrowser(true);
  WaitFor([&] { return client->closed(); });
}

class EngineTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (client_) CloseBrowser(client_);
  }
  CefRefPtr<TestClient> Open(const std::string& path) {
    client_ = OpenBrowser(g->box, g->server->Url(path));
    return client_;
  }
  CefRefPtr<TestClient> client_;
};

std::string ExpectedEchoJson() {
  CefRefPtr<CefListValue> list = CefListValue::Create();
  list->SetInt(0, 42);
  list->SetString(1, "h\xC3\xA9llo \xE2\x9C\x93");
  list->SetBool(2, true);
  list->SetDouble(3, 2.5);
  CefRefPtr<CefDictionaryValue> dict = CefDictionaryValue::Create();
  dict->SetString("k", "v");
  dict->SetInt("n", -7);
  list->SetDictionary(4, dict);
  CefRefPtr<CefListValue> inner = CefListValue::Create();
  inner->SetInt(0, 1);
  inner->SetString(1, "two");
  inner->SetBool(2, false);
  list->SetList(5, inner);
  CefRefPtr<CefValue> value = CefValue::Create();
  value->SetList(list);
  return CefWriteJSON(value, JSON_WRITER_DEFAULT).ToString();
}

TEST_F(EngineTest, PageGetsSyncAnswersBuffersAndItsReplyInTheKeptCallback) {
  auto client = Open("/main.html");
  ASSERT_TRUE(WaitFor([&] { return client->HasEvent("reply="); }));
  EXPECT_TRUE(client->HasEvent("add=5"));
  EXPECT_TRUE(client->HasEvent("reverse=3,2,1"));
  EXPECT_TRUE(client->HasEvent("reply=" + ExpectedEchoJson()));
  EXPECT_EQ(client->echo_types(),
            (std::vector<std::string>{"int", "string", "bool", "double", "dictionary", "list"}));
  std::string start;
  ASSERT_TRUE(client->HasEvent("start ", &start));
  EXPECT_NE(start.find("[\"start-info\",7,true]"), std::string::npos) << start;
  // Both processes know the browser by the same number, and a frame's
  // context is the one announced.
  EXPECT_NE(start.find(" browser=" + std::to_string(client->browser()->GetIdentifier()) + " "),
            std::string::npos)
      << start;
  EXPECT_TRUE(client->HasEvent("frame-context-same=1"));
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(EngineTest, ClosingTheBrowserReleasesItsContextsInTheRenderer) {
  auto client = Open("/main.html");
  ASSERT_TRUE(WaitFor([&] { return client->HasEvent("frame-add=2"); }));
  const int id = client->browser()->GetIdentifier();
  CloseBrowser(client);
  client_ = nullptr;
  // The renderer can no longer message this browser; it logs to the shared file.
  const std::string log = *g->temp_dir / "cache/debug.log";
  const std::string destroyed = "test renderer: browser " + std::to_string(id) + " destroyed";
  ASSERT_TRUE(WaitFor([&] { return ReadFile(log).find(destroyed) != std::string::npos; }));
  const std::string text = ReadFile(log);
  EXPECT_NE(text.find("test renderer: context of " + g->server->Url("/main.html") + " released"),
            std::string::npos);
  EXPECT_NE(text.find("test renderer: context of " + g->server->Url("/frame.html") + " released"),
            std::string::npos);
}

TEST_F(EngineTest, IframeGetsItsOwnContext) {
  auto client = Open("/main.html");
  ASSERT_TRUE(WaitFor([&] { return client->HasEvent("frame-add=2"); }));
  EXPECT_TRUE(client->HasEvent("context-created main " + g->server->Url("/main.html")));
  EXPECT_TRUE(client->HasEvent("context-created sub " + g->server->Url("/frame.html")));
  ASSERT_TRUE(WaitFor([&] { return client->CountEvents("load-end ") >= 2; }));
}

TEST_F(EngineTest, NavigationReleasesTheOldContextAndItsValues) {
  auto client = Open("/main.html");
  ASSERT_TRUE(WaitFor([&] { return client->HasEvent("reply="); }));
  client->browser()->GetMainFrame()->LoadURL(g->server->Url("/second.html"));
  ASSERT_TRUE(WaitFor([&] { return client->HasEvent("second-loaded"); }));
  ASSERT_TRUE(WaitFor([&] { return client->HasEvent("kept-value-valid="); }));
  EXPECT_TRUE(client->HasEvent("context-released main " + g->server->Url("/main.html")))
      << ::testing::PrintToString(client->events());
  EXPECT_TRUE(client->HasEvent("kept-value-valid=0 " + g->server->Url("/main.html")));
  EXPECT_EQ(client->browser()->GetMainFrame()->GetURL().ToString(), g->server->Url("/second.html"));
}

TEST_F(EngineTest, LoadOfAClosedPortReportsALoadError) {
  auto client = Open("/second.html");
  ASSERT_TRUE(WaitFor([&] { return client->HasEvent("second-loaded"); }));
  testing_support::RefusingPort refusing;
  const std::string closed = refusing.Origin() + "/";
  client->browser()->GetMainFrame()->LoadURL(closed);
  ASSERT_TRUE(WaitFor([&] { return !client->load_errors().empty(); }));
  EXPECT_EQ(client->load_errors().front(), ERR_CONNECTION_REFUSED);
  ASSERT_TRUE(WaitFor([&] { return client->HasEvent("load-error "); }));
  EXPECT_TRUE(client->HasEvent("load-error -102 " + closed));
}

TEST_F(EngineTest, KilledRendererIsReportedAndAReloadRecovers) {
  auto client = Open("/main.html");
  std::string start;
  ASSERT_TRUE(WaitFor([&] { return client->HasEvent("start ", &start); }));
  const pid_t pid = RendererPid(start);
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(WaitFor([&] { return client->HasEvent("add=5"); }));
  kill(pid, SIGKILL);
  ASSERT_TRUE(WaitFor([&] { return !client->terminations().empty(); }));
  EXPECT_EQ(client->terminations().front(), TS_PROCESS_CRASHED);
  client->browser()->Reload();
  ASSERT_TRUE(WaitFor([&] { return client->CountEvents("add=5") == 2; }));
  // The new renderer still knows the browser by its identifier.
  EXPECT_EQ(client->CountEvents("start [\"start-info\",7,true] browser=" +
                                std::to_string(client->browser()->GetIdentifier()) + " "),
            2);
}

TEST_F(EngineTest, BrowserClosedInsideAnEngineEventGoesCleanly) {
  testing_support::RefusingPort refusing;
  struct Case {
    const char* trigger;
    std::string path;
    std::function<void(CefRefPtr<TestClient>)> act;
  } cases[] = {
      {"event:second-loaded", "/second.html", nullptr},
      {"load-end", "/second.html", nullptr},
      {"popup", "/popup.html", nullptr},
      {"load-error", "/second.html",
       [&](CefRefPtr<TestClient> c) {
         ASSERT_TRUE(WaitFor([&] { return c->HasEvent("second-loaded"); }));
         c->browser()->GetMainFrame()->LoadURL(refusing.Origin() + "/");
       }},
      {"load-error-nested", "/second.html",
       [&](CefRefPtr<TestClient> c) {
         ASSERT_TRUE(WaitFor([&] { return c->HasEvent("second-loaded"); }));
         c->browser()->GetMainFrame()->LoadURL(refusing.Origin() + "/");
       }},
      {"do-close", "/second.html",
       [](CefRefPtr<TestClient> c) {
         ASSERT_TRUE(WaitFor([&] { return c->HasEvent("second-loaded"); }));
         c->browser()->GetHost()->CloseBrowser(false);
       }},
      {"terminated", "/main.html",
       [](CefRefPtr<TestClient> c) {
         std::string start;
         ASSERT_TRUE(WaitFor([&] { return c->HasEvent("start ", &start); }));
         kill(RendererPid(start), SIGKILL);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trigger);
    CefRefPtr<TestClient> client = new TestClient();
    client->set_close_on(c.trigger);
    CefWindowInfo info;
    info.SetAsChild(reinterpret_cast<CefWindowHandle>(g->box), CefRect(0, 0, 800, 600));
    CefBrowserHost::CreateBrowser(info, client.get(), g->server->Url(c.path), CefBrowserSettings(),
                                  nullptr);
    ASSERT_TRUE(WaitFor([&] { return client->browser() != nullptr; }));
    if (c.act) c.act(client);
    ASSERT_TRUE(WaitFor([&] { return client->closed(); }));
    EXPECT_EQ(client->calls_after_close(), 0);
    // The program heard of the close once the engine was done with the
    // event, and the view went then too.
    EXPECT_EQ(client->closes_in_signal(), 0);
    ASSERT_TRUE(WaitFor(BoxIsEmpty));
  }
  // The engine goes on: a new browser loads.
  auto client = Open("/second.html");
  EXPECT_TRUE(WaitFor([&] { return client->HasEvent("second-loaded"); }));
}

// A handler of the layer's: connected through its helper, it closes the
// browser when the view's load finishes.
struct LoadClosingHandler {
  CefRefPtr<TestClient> client;
  bool ran_in_signal = false;
  bool ran = false;
};

void CloseWhenLoadFinished(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* handler = static_cast<LoadClosingHandler*>(data);
  if (event != WEBKIT_LOAD_FINISHED || handler->ran) return;
  handler->ran = true;
  handler->ran_in_signal = cef_engine::InEngineSignal();
  handler->client->browser()->GetHost()->CloseBrowser(true);
}

TEST_F(EngineTest, HandlerConnectedThroughTheLayersHelperMayForceCloseItsBrowser) {
  auto client = Open("/second.html");
  ASSERT_TRUE(WaitFor([&] { return client->HasEvent("second-loaded"); }));
  auto* view = reinterpret_cast<WebKitWebView*>(client->browser()->GetHost()->GetWindowHandle());
  g_object_ref(view);
  LoadClosingHandler handler{client};
  cef_engine::ConnectEngineSignal<CloseWhenLoadFinished>(view, "load-changed", &handler);
  client->browser()->GetMainFrame()->LoadURL(g->server->Url("/second.html?again"));
  ASSERT_TRUE(WaitFor([&] { return client->closed(); }));
  EXPECT_TRUE(handler.ran_in_signal);
  EXPECT_EQ(client->closes_in_signal(), 0);
  EXPECT_EQ(client->calls_after_close(), 0);
  EXPECT_TRUE(WaitFor(BoxIsEmpty));
  cef_engine::DisconnectEngineSignal<CloseWhenLoadFinished>(view, &handler);
  g_object_unref(view);
}

// Closes its browser inside OnBeforePopup and lets the popup go on.
class OpenerClosedInBeforePopup : public TestClient {
 public:
  bool OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>, const CefString&,
                     const CefString&, WindowOpenDisposition, bool, const CefPopupFeatures&,
                     CefWindowInfo&, CefRefPtr<CefClient>&, CefBrowserSettings&, bool*) override {
    ++popup_requests_;
    browser->GetHost()->CloseBrowser(true);
    return false;
  }
  int popup_requests() const { return popup_requests_; }

 private:
  int popup_requests_ = 0;
};

TEST_F(EngineTest, NoPopupIsMadeForAnOpenerClosedBeforeIt) {
  CefRefPtr<OpenerClosedInBeforePopup> client = new OpenerClosedInBeforePopup();
  client_ = OpenBrowser(g->box, g->server->Url("/second.html"), client);
  ASSERT_TRUE(WaitFor([&] { return client->HasEvent("second-loaded"); }));
  const size_t windows = CountToplevels();
  client->browser()->GetMainFrame()->ExecuteJavaScript("window.open('/second.html?popup')", "", 1);
  ASSERT_TRUE(WaitFor([&] { return client->closed(); }));
  EXPECT_EQ(client->popup_requests(), 1);
  // A popup gets its own window as it is made.
  EXPECT_EQ(CountToplevels(), windows);
  EXPECT_TRUE(client->popups().empty());
  EXPECT_TRUE(WaitFor(BoxIsEmpty));
}

TEST_F(EngineTest, InterceptedRequestIsAnsweredByTheResourceHandler) {
  auto client = Open("/xhr.html");
  ASSERT_TRUE(WaitFor([&] {
    return client->HasEvent("xhr-handled=") && client->HasEvent("xhr-pass=") &&
           client->HasEvent("xhr-long=") && client->HasEvent("xhr-limit=") &&
           client->HasEvent("xhr-over=");
  }));
  EXPECT_TRUE(client->HasEvent("xhr-handled=200 handler {\"answer\":\"from-handler\"}"))
      << ::testing::PrintToString(client->events());
  EXPECT_TRUE(client->HasEvent("xhr-pass=200 server server-pass"))
      << ::testing::PrintToString(client->events());
  // A handler's answer goes to the page up to the layer's limit, not beyond.
  EXPECT_TRUE(client->HasEvent("xhr-limit=200 handler 4194304 bytes"))
      << ::testing::PrintToString(client->events());
  EXPECT_TRUE(client->HasEvent("xhr-over=error")) << ::testing::PrintToString(client->events());
  EXPECT_EQ(client->resource_requests(), 5);
}

// The browser serves a redirected request only under a seal made for it (a
// renderer that seals whatever it is asked to is played by the test, which
// holds this run's secret): for its URL, which a pattern must take, its
// method, the document and page that send it, once, while fresh. A request
// that may carry a body ends before the engine is asked for its body.
// Nothing is fetched for a refused one.
TEST_F(EngineTest, ASealServesOneRequestOfItsMethodDocumentAndPageOnce) {
  auto client = Open("/second.html");
  ASSERT_TRUE(WaitFor([&] { return client->HasEvent("second-loaded"); }));
  const std::string& secret = cef_engine::InterceptSecret();
  ASSERT_FALSE(secret.empty());
  // The page fetches the scheme's URLs itself. The engine writes no
  // Sec-Fetch-* headers on them (it does for http(s) URLs only), and no
  // Origin either: the test's browser runs without web security.
  const auto page = static_cast<uint64_t>(client->browser()->GetIdentifier());
  const cef_engine::SealedRequest get{"GET", "", "", page};
  cef_engine::SealedRequest post = get;
  post.method = "POST";
  cef_engine::SealedRequest stranger = get;
  stranger.origin = "http://127.0.0.2";
  cef_engine::SealedRequest other_page = get;
  other_page.page_id = page + 1;
  const auto now = std::chrono::steady_clock::now();
  const auto sealed = [&](const cef_engine::SealedRequest& request, const std::string& path,
                          std::chrono::steady_clock::time_point at) {
    return cef_engine::InterceptUrl(secret, g->server->Url(path), request, at);
  };
  const std::string pass = sealed(get, "/intercept/pass", now);
  const std::string post_pass = sealed(post, "/intercept/pass", now);
  struct Row {
    const char* tag;
    std::string url;
    const char* method;
    const char* body;
  };
  const Row rows[] = {
      {"pass", pass, "GET", ""},
      {"again", pass, "GET", ""},
      {"outside", sealed(get, "/outside", now), "GET", ""},
      {"post-seal-sent-as-get", post_pass, "GET", ""},
      {"another-document", sealed(stranger, "/intercept/pass", now), "GET", ""},
      {"another-page", sealed(other_page, "/intercept/pass", now), "GET", ""},
      {"stale",
       sealed(get, "/intercept/pass", now - cef_engine::kSealLifetime - std::chrono::seconds(1)),
       "GET", ""},
      {"post-with-blob", post_pass, "POST", "blob"},
  };
  CefRefPtr<CefListValue> list = CefListValue::Create();
  for (const Row& row : rows) {
    CefRefPtr<CefListValue> item = CefListValue::Create();
    item->SetString(0, row.tag);
    item->SetString(1, row.url);
    item->SetString(2, row.method);
    item->SetString(3, row.body);
    list->SetList(list->GetSize(), item);
  }
  CefRefPtr<CefValue> value = CefValue::Create();
  value->SetList(list);
  gchar* fragment = g_uri_escape_string(CefWriteJSON(value, JSON_WRITER_DEFAULT).ToString().c_str(),
                                        nullptr, FALSE);
  const int passes_before = g->server->pass_requests();
  client->browser()->GetMainFrame()->LoadURL(g->server->Url("/rows.html#") + fragment);
  g_free(fragment);
  ASSERT_TRUE(WaitFor([&] { return client->HasEvent("rows-done"); }))
      << ::testing::PrintToString(client->events());

  for (const Row& row : rows) {
    const std::string tag = row.tag;
    std::string answer;
    client->HasEvent(tag + "=", &answer);
    EXPECT_EQ(answer, tag + (tag == "pass" ? "=server-pass" : "=error"));
  }
  EXPECT_EQ(g->server->pass_requests() - passes_before, 1);
  EXPECT_EQ(g->server->outside_requests(), 0);
  EXPECT_EQ(client->resource_requests(), 1);
  EXPECT_EQ(client->browser()->GetIdentifier(), static_cast<int>(page)) << "the page was replaced";
}

TEST_F(EngineTest, ThrowingScriptsAreContainedAndReportedAndTheBrowserGoesOn) {
  auto client = Open("/throw.html");
  ASSERT_TRUE(WaitFor([&] { return client->HasEvent("callback-threw"); }));
  ASSERT_TRUE(WaitFor([&] { return client->HasEvent("uncaught="); }));
  EXPECT_TRUE(client->HasEvent("uncaught=Error: left uncaught"))
      << ::testing::PrintToString(client->events());
  client->browser()->GetMainFrame()->LoadURL(g->server->Url("/second.html"));
  EXPECT_TRUE(WaitFor([&] { return client->HasEvent("second-loaded"); }));
}

TEST_F(EngineTest, KeysReachTheKeyboardHandlerAsWindowsCodes) {
  auto client = Open("/second.html");
  ASSERT_TRUE(WaitFor([&] { return client->HasEvent("second-loaded"); }));
  auto* view = reinterpret_cast<GtkWidget*>(client->browser()->GetHost()->GetWindowHandle());
  GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
  event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(view)));
  event->key.keyval = GDK_KEY_F5;
  gboolean handled = FALSE;
  g_signal_emit_by_name(view, "key-press-event", event, &handled);
  gdk_event_free(event);
  EXPECT_TRUE(handled);
  EXPECT_EQ(client->key_codes(), std::vector<int>{0x74});
}

TEST_F(EngineTest, ContextMenuIsOfferedAsAModel) {
  auto client = Open("/second.html");
  ASSERT_TRUE(WaitFor([&] { return client->HasEvent("second-loaded"); }));
  auto* view = reinterpret_cast<GtkWidget*>(client->browser()->GetHost()->GetWindowHandle());
  GdkEvent* event = gdk_event_new(GDK_BUTTON_PRESS);
  event->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(view)));
  event->button.button = 3;
  event->button.x = 10;
  event->button.y = 10;
  gdk_event_set_device(
      event, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
  gtk_main_do_event(event);
  event->type = GDK_BUTTON_RELEASE;
  gtk_main_do_event(event);
  gdk_event_free(event);
  ASSERT_TRUE(WaitFor([&] { return !client->menus().empty(); }));
  // A plain page's menu: navigation entries under the program's ids, a
  // separator (-1) and the engine's own inspector entry under an id of its own.
  const std::string menu = client->menus().front();
  const std::string start = "flags=" + std::to_string(CM_TYPEFLAG_PAGE) +
                            " ids=" + std::to_string(MENU_ID_BACK) + "," +
                            std::to_string(MENU_ID_FORWARD) + ",";
  EXPECT_EQ(menu.compare(0, start.size(), start), 0) << menu;
  EXPECT_NE(menu.find("," + std::to_string(MENU_ID_RELOAD) + ","), std::string::npos) << menu;
  EXPECT_NE(menu.find(",-1,30000,"), std::string::npos) << menu;
}

TEST_F(EngineTest, HostZoomsByStepsOfOnePointTwoAndOpensDevTools) {
  auto client = Open("/second.html");
  ASSERT_TRUE(WaitFor([&] { return client->HasEvent("second-loaded"); }));
  CefRefPtr<CefFrame> frame = client->browser()->GetMainFrame();
  frame->ExecuteJavaScript("engineTest.report('width=' + innerWidth)", "", 1);
  std::string before;
  ASSERT_TRUE(WaitFor([&] { return client->HasEvent("width=", &before); }));
  // Level -1 is 1/1.2 of the size, so the page sees 1.2 times the width.
  client->browser()->GetHost()->SetZoomLevel(-1.0);
  EXPECT_NEAR(client->browser()->GetHost()->GetZoomLevel(), -1.0, 1e-9);
  frame->ExecuteJavaScript("engineTest.report('zoomed-width=' + innerWidth)", "", 1);
  std::string after;
  ASSERT_TRUE(WaitFor([&] { return client->HasEvent("zoomed-width=", &after); }));
  const double ratio =
      std::stod(after.substr(after.find('=') + 1)) / std::stod(before.substr(before.find('=') + 1));
  EXPECT_NEAR(ratio, 1.2, 0.01);

  CefRefPtr<CefBrowserHost> host = client->browser()->GetHost();
  EXPECT_FALSE(host->HasDevTools());
  // A popup description places the tools' own window at its rectangle.
  CefWindowInfo popup;
  popup.SetAsPopup(host->GetWindowHandle(), "DevTools");
  popup.bounds = CefRect(40, 30, 500, 400);
  host->ShowDevTools(popup, nullptr, CefBrowserSettings(), CefPoint(100, 100));
  EXPECT_TRUE(host->HasDevTools());
  // The X server reports the new size once it has configured the window.
  int x = 0, y = 0, width = 0, height = 0;
  EXPECT_TRUE(WaitFor([&] {
    GtkWindow* tools = ToplevelTitled("DevTools");
    if (!tools) return false;
    gtk_window_get_position(tools, &x, &y);
    gtk_window_get_size(tools, &width, &height);
    return x == 40 && y == 30 && width == 500 && height == 400;
  })) << x
      << "," << y << " " << width << "x" << height;
  host->CloseDevTools();
  EXPECT_TRUE(WaitFor([&] { return !host->HasDevTools(); }));
}

TEST_F(EngineTest, RemoteDebuggingPortAnswersHttpOnLoopback) {
  auto client = Open("/second.html");
  ASSERT_TRUE(WaitFor([&] { return client->HasEvent("second-loaded"); }));
  // The inspector server answers from this thread's loop, so the request
  // runs on a thread of its own while the loop goes on.
  std::atomic<int> status{-1};
  std::thread asker([&] {
    httplib::Client http("127.0.0.1", g->debug_port);
    auto res = http.Get("/");
    status = res ? res->status : 0;
  });
  WaitFor([&] { return status != -1; });
  asker.join();
  EXPECT_EQ(status, 200);
}

TEST_F(EngineTest, PopupsTitlesUserAgentAndRefusedNavigation) {
  auto client = Open("/popup.html");
  // Both requests reach the handler; the scripted popup opens and loads, the
  // link's new tab is refused.
  ASSERT_TRUE(WaitFor([&] {
    return client->popup_requests().size() == 2 && client->popups().size() == 1 &&
           client->CountEvents("second-loaded") == 1 && client->HasEvent("ua=");
  })) << ::testing::PrintToString(client->popup_requests());
  EXPECT_THAT(client->popup_requests(),
              ::testing::UnorderedElementsAre(
                  std::to_string(WOD_NEW_FOREGROUND_TAB) + " " + g->server->Url("/second.html?tab"),
                  std::to_string(WOD_NEW_POPUP) + " " + g->server->Url("/second.html?popup")));
  EXPECT_TRUE(client->popups()[0]->IsPopup());
  EXPECT_TRUE(client->HasEvent("ua=EngineTest/1.0"));
  EXPECT_EQ(client->titles().front(), "Popup opener");
  // The navigation to the blocked page is cancelled: the opener stays. It
  // starts only now: a navigation of the opener drops the engine's check of a
  // new window still on its way, and on a busy machine that of the link's tab
  // may still be.
  client->browser()->GetMainFrame()->ExecuteJavaScript("location.href = '/blocked.html'", "", 1);
  ASSERT_TRUE(WaitFor([&] { return client->blocked_navigations() == 1; }));
  EXPECT_EQ(client->browser()->GetMainFrame()->GetURL().ToString(), g->server->Url("/popup.html"));
  client->popups()[0]->GetHost()->CloseBrowser(true);
}

// Ends the page's renderer while the page is opening a popup, so the popup
// exists but is never ready to be shown; it is closed when told its renderer
// ended, and its view is watched.
class OpenerWithDyingRenderer : public TestClient {
 public:
  void set_renderer(pid_t pid) { renderer_ = pid; }
  bool OnBeforePopup(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, const CefString&, const CefString&,
                     WindowOpenDisposition, bool, const CefPopupFeatures&, CefWindowInfo&,
                     CefRefPtr<CefClient>&, CefBrowserSettings&, bool*) override {
    kill(renderer_, SIGKILL);
    return false;
  }
  void OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser, TerminationStatus status) override {
    if (!browser->IsSame(this->browser()) && !popup_closed_) {
      // Object data goes with the view's last reference, not with its widget.
      g_object_set_data_full(reinterpret_cast<GObject*>(browser->GetHost()->GetWindowHandle()),
                             "engine-test-freed", &popup_view_freed_,
                             [](gpointer flag) { *static_cast<bool*>(flag) = true; });
      browser->GetHost()->CloseBrowser(true);
    }
    TestClient::OnRenderProcessTerminated(browser, status);
  }
  void OnBeforeClose(CefRefPtr<CefBrowser> browser) override {
    if (!browser->IsSame(this->browser())) popup_closed_ = true;
    TestClient::OnBeforeClose(browser);
  }
  bool popup_closed() const { return popup_closed_; }
  bool popup_view_freed() const { return popup_view_freed_; }

 private:
  pid_t renderer_ = 0;
  bool popup_closed_ = false;
  bool popup_view_freed_ = false;
};

TEST_F(EngineTest, PopupClosedBeforeItCouldBeShownIsFreed) {
  CefRefPtr<OpenerWithDyingRenderer> client = new OpenerWithDyingRenderer();
  client_ = OpenBrowser(g->box, g->server->Url("/second.html"), client);
  std::string start;
  ASSERT_TRUE(WaitFor([&] { return client->HasEvent("start ", &start); }));
  client->set_renderer(RendererPid(start));
  client->browser()->GetMainFrame()->ExecuteJavaScript("window.open('/second.html?popup')", "", 1);
  ASSERT_TRUE(WaitFor([&] { return client->popup_closed(); }));
  EXPECT_TRUE(client->popups().empty());
  EXPECT_TRUE(WaitFor([&] { return client->popup_view_freed(); }));
}

// Closes its popup inside a load error of the opener and, still there, has
// the popup's window closed as its title bar's button would, then waits in a
// nested loop, as a modal dialog would, until that window is gone.
class PopupClosingOpener : public TestClient {
 public:
  void OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, ErrorCode code,
                   const CefString& text, const CefString& url) override {
    TestClient::OnLoadError(browser, frame, code, text, url);
    if (popups().empty() || popup_window_gone_) return;
    GtkWidget* top = gtk_widget_get_toplevel(
        reinterpret_cast<GtkWidget*>(popups()[0]->GetHost()->GetWindowHandle()));
    g_signal_connect(top, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer gone) {
                       *static_cast<bool*>(gone) = true;
                     }),
                     &popup_window_gone_);
    popups()[0]->GetHost()->CloseBrowser(true);
    gtk_window_close(GTK_WINDOW(top));
    WaitFor([&] { return popup_window_gone_; });
  }
  bool popup_window_gone() const { return popup_window_gone_; }

 private:
  bool popup_window_gone_ = false;
};

TEST_F(EngineTest, PopupWindowClosedWhileItsCloseWaitsIsNotDestroyedAgain) {
  // Static: a failed assertion below leaves the handler in place.
  static int gtk_criticals;
  gtk_criticals = 0;
  const guint log_handler = g_log_set_handler(
      "Gtk", G_LOG_LEVEL_CRITICAL,
      [](const gchar*, GLogLevelFlags, const gchar*, gpointer count) {
        ++*static_cast<int*>(count);
      },
      &gtk_criticals);
  CefRefPtr<PopupClosingOpener> client = new PopupClosingOpener();
  client_ = OpenBrowser(g->box, g->server->Url("/second.html"), client);
  ASSERT_TRUE(WaitFor([&] { return client->HasEvent("second-loaded"); }));
  client->browser()->GetMainFrame()->ExecuteJavaScript(
      "window.open('/second.html?popup', '', 'width=300,height=200')", "", 1);
  ASSERT_TRUE(WaitFor([&] { return client->popups().size() == 1; }));
  testing_support::RefusingPort refusing;
  client->browser()->GetMainFrame()->LoadURL(refusing.Origin() + "/");
  ASSERT_TRUE(WaitFor([&] { return client->popup_window_gone(); }));
  // Views waiting to be destroyed go together: once the opener's view, closed
  // in an event after the popup's, is gone, the popup's turn has come too.
  client->set_close_on("load-end");
  client->browser()->GetMainFrame()->LoadURL(g->server->Url("/second.html"));
  ASSERT_TRUE(WaitFor([&] { return client->closed() && BoxIsEmpty(); }));
  g_log_remove_handler("Gtk", log_handler);
  EXPECT_EQ(gtk_criticals, 0);
}

std::string SelfPath() {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
  return n > 0 ? std::string(self, n) : std::string();
}

TEST(EngineRestartTest, CookieSetInOneRunIsReadInTheNext) {
  const testing_support::TempFolder dir;
  const std::string cache = dir / "cache";
  const std::string self = SelfPath();
  ASSERT_FALSE(self.empty());
  auto run = [&](const char* phase) {
    const std::string command =
        "'" + self + "' --cookie-phase " + phase + " '" + cache + "' '" + g->server->Url("") + "'";
    return std::system(command.c_str());
  };
  ASSERT_EQ(run("set"), 0);
  EXPECT_EQ(run("get"), 0);
}

std::vector<platform::ProcessEntry> Processes() {
  return platform::SnapshotProcesses().value_or(std::vector<platform::ProcessEntry>());
}

// Those of `pids` that still run: neither gone nor a zombie no one has reaped.
std::vector<pid_t> StillRunning(const std::vector<pid_t>& pids) {
  std::vector<pid_t> running;
  for (const platform::ProcessEntry& p : Processes()) {
    if (p.state != 'Z' && std::find(pids.begin(), pids.end(), p.pid) != pids.end())
      running.push_back(p.pid);
  }
  return running;
}

// This process's children that run a program of the engine's helper folder.
std::vector<pid_t> EngineChildren() {
  const std::string folder = cef_engine::EngineHelperFolder() + "/";
  std::vector<pid_t> children;
  for (const platform::ProcessEntry& p : Processes()) {
    if (p.parent_pid == getpid() && p.exe_path.compare(0, folder.size(), folder) == 0 &&
        p.exe_path.find('/', folder.size()) == std::string::npos) {
      children.push_back(p.pid);
    }
  }
  return children;
}

TEST(EngineExitTest, StoppedAndBusyEngineProcessesEndWithTheProgram) {
  const testing_support::TempFolder dir;
  const std::string report = dir / "processes";
  const std::string self = SelfPath();
  ASSERT_FALSE(self.empty());
  const std::string base = g->server->Url("");
  const pid_t program = fork();
  if (program == 0) {
    execl(self.c_str(), self.c_str(), "--leave-processes", report.c_str(), base.c_str(), nullptr);
    _exit(127);
  }
  ASSERT_GT(program, 0);
  int status = 0;
  ASSERT_EQ(waitpid(program, &status, 0), program);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;

  std::ifstream in(report);
  std::string kind;
  pid_t pid = 0, stopped = 0, busy = 0;
  std::vector<pid_t> engine;
  while (in >> kind >> pid) {
    if (kind == "stopped") stopped = pid;
    if (kind == "busy") busy = pid;
    if (kind == "engine") engine.push_back(pid);
  }
  ASSERT_THAT(engine, ::testing::IsSupersetOf({stopped, busy}));
  auto left = [&] { return StillRunning(engine); };
  // The bound is the requirement here: none outlives the program by more.
  constexpr int64_t kEndedAfterExitMs = 5000;
  EXPECT_TRUE(WaitUntil([&] { return left().empty(); }, kEndedAfterExitMs))
      << ::testing::PrintToString(left());
  for (pid_t p : left()) kill(p, SIGKILL);
}

// Collects the names and values of a cookie visit; `done` once it is over.
class CookieCollector : public CefCookieVisitor {
 public:
  explicit CookieCollector(std::string* out, bool* done) : out_(out), done_(done) {}
  ~CookieCollector() override { *done_ = true; }
  bool Visit(const CefCookie& cookie, int, int, bool&) override {
    *out_ += cookie.name.ToString() + "=" + cookie.value.ToString() + ";";
    return true;
  }

 private:
  std::string* out_;
  bool* done_;
  IMPLEMENT_REFCOUNTING(CookieCollector);
};

class SetDone : public CefSetCookieCallback {
 public:
  explicit SetDone(int* result) : result_(result) {}
  void OnComplete(bool success) override { *result_ = success ? 1 : 0; }

 private:
  int* result_;
  IMPLEMENT_REFCOUNTING(SetDone);
};

// The cookies the global manager shows for `url`, as "name=value;" pairs.
std::string ManagerCookies(const std::string& url) {
  std::string text;
  bool done = false;
  if (!CefCookieManager::GetGlobalManager(nullptr)->VisitUrlCookies(
          url, true, new CookieCollector(&text, &done))) {
    return "visit refused";
  }
  WaitFor([&] { return done; });
  return text;
}

// One run of the cookie test, on a storage path that keeps session cookies.
// "set": a page gets a lasting and a session cookie from the server, the
// cookie manager sets another. "get": all are there for the page's first load
// and for the manager, and a deleted one is gone.
int RunCookiePhase(int argc, char** argv) {
  const std::string phase = argv[2];
  const std::string cache = argv[3];
  const std::string base = argv[4];
  if (!StartLayer(argc, argv, cache, 0)) return 2;
  CefCookieManager::GetGlobalManager(nullptr)->SetStoragePath(cache, true, nullptr);
  GtkWidget* box = nullptr;
  GtkWidget* window = MakeWindow(&box);
  bool ok = false;
  {
    CefRefPtr<TestClient> client =
        OpenBrowser(box, base + (phase == "set" ? "/setcookie.html" : "/readcookie.html"));
    if (phase == "set") {
      ok = WaitFor([&] { return !client->load_end_statuses().empty(); });
      CefCookie cookie;
      cookie.name = "manager";
      cookie.value = "made";
      cookie.has_expires = true;
      cookie.expires.SetTimeT(time(nullptr) + 3600);
      int set = -1;
      CefCookieManager::GetGlobalManager(nullptr)->SetCookie(base + "/", cookie, new SetDone(&set));
      ok = ok && WaitFor([&] { return set != -1; }) && set == 1;
    } else {
      std::string page_cookies;
      ok = WaitFor([&] { return client->HasEvent("cookie=", &page_cookies); });
      const std::string seen = ManagerCookies(base + "/");
      ok = ok && page_cookies.find("engine=persisted") != std::string::npos &&
           page_cookies.find("engine_session=kept") != std::string::npos &&
           page_cookies.find("manager=made") != std::string::npos &&
           seen.find("engine=persisted;") != std::string::npos &&
           seen.find("manager=made;") != std::string::npos;
      bool deleted = false;
      CefCookieManager::GetGlobalManager(nullptr)->DeleteCookies(base + "/", "engine", nullptr);
      WaitFor([&] {
        const std::string left = ManagerCookies(base + "/");
        deleted = left.find("engine=") == std::string::npos &&
                  left.find("manager=made;") != std::string::npos &&
                  left.find("engine_session=kept;") != std::string::npos;
        return deleted;
      });
      if (!ok || !deleted)
        fprintf(stderr, "page: %s manager: %s\n", page_cookies.c_str(), seen.c_str());
      ok = ok && deleted;
    }
    CloseBrowser(client);
  }
  gtk_widget_destroy(window);
  CefShutdown();
  return ok ? 0 : 1;
}

// "--leave-processes <report> <server>": a program whose engine processes
// would outlive it (its cache beside <report>), one stopped and one running an
// endless script. It writes their pids and those of all its engine processes
// to <report>, then ends as a program does: its window goes, then the engine.
int RunLeaveProcessesPhase(int argc, char** argv) {
  const std::string report = argv[2];
  const std::string base = argv[3];
  const std::string cache = report.substr(0, report.rfind('/') + 1) + "cache";
  if (!StartLayer(argc, argv, cache, 0)) return 2;
  GtkWidget* box = nullptr;
  GtkWidget* window = MakeWindow(&box);
  CefRefPtr<TestClient> stopped = OpenBrowser(box, base + "/second.html");
  CefRefPtr<TestClient> busy = OpenBrowser(box, base + "/spin.html");
  std::string stopped_start, busy_start;
  if (!WaitFor([&] {
        return stopped->HasEvent("start ", &stopped_start) && stopped->HasEvent("second-loaded") &&
               busy->HasEvent("start ", &busy_start) && busy->HasEvent("spinning");
      })) {
    return 3;
  }
  const pid_t stopped_pid = RendererPid(stopped_start);
  const pid_t busy_pid = RendererPid(busy_start);
  if (stopped_pid <= 0 || stopped_pid == busy_pid) {
    fprintf(stderr, "web processes %d and %d\n", stopped_pid, busy_pid);
    return 4;
  }
  kill(stopped_pid, SIGSTOP);
  {
    std::ofstream out(report);
    out << "stopped " << stopped_pid << "\nbusy " << busy_pid << "\n";
    for (pid_t pid : EngineChildren()) out << "engine " << pid << "\n";
  }
  gtk_widget_destroy(window);
  CefShutdown();
  return 0;
}

class LayerEnvironment : public ::testing::Environment {
 public:
  LayerEnvironment(int argc, char** argv) : argc_(argc), argv_(argv) {}
  void SetUp() override {
    g->temp_dir = std::make_unique<testing_support::TempFolder>();
    g->debug_port = testing_support::FreeLoopbackPort();
    ASSERT_TRUE(StartLayer(argc_, argv_, *g->temp_dir / "cache", g->debug_port));
    g->window = MakeWindow(&g->box);
  }
  void TearDown() override {
    gtk_widget_destroy(g->window);
    CefShutdown();
    g->temp_dir.reset();
  }

 private:
  int argc_;
  char** argv_;
};

}  // namespace

int main(int argc, char** argv) {
  setenv("GDK_BACKEND", "x11", 1);
  setenv("GIGACAGE_ENABLED", "0", 0);
  const char* display = getenv("DISPLAY");
  if (!display || !*display) {
    // No display: run again inside a virtual one.
    std::vector<char*> args{const_cast<char*>("xvfb-run"), const_cast<char*>("-a")};
    for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    execvp("xvfb-run", args.data());
    perror("xvfb-run");
    return 1;
  }
  if (argc >= 5 && std::string(argv[1]) == "--cookie-phase") return RunCookiePhase(argc, argv);
  if (argc >= 4 && std::string(argv[1]) == "--leave-processes") {
    return RunLeaveProcessesPhase(argc, argv);
  }
  g = new Globals();
  g->server = std::make_unique<TestServer>();
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new LayerEnvironment(argc, argv));
  return RUN_ALL_TESTS();
}
