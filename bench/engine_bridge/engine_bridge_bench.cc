// Bridge benchmark: the layer against the raw engine, in the same web
// process and page. Prints the two ratios at the end.
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <numeric>
#include <string>
#include <vector>

#include "include/cef_app.h"
#include "include/cef_browser.h"
#include "include/cef_client.h"
#include "include/cef_request_context.h"
#include "libcef/engine/browser/context.h"
#include "libcef/task/task_internal.h"

namespace {

constexpr int kCallsPerRun = 200000;
constexpr int kTripsPerRun = 2000;
// Only keeps a broken run from hanging.
constexpr int64_t kHangGuardMs = 120000;

// Microseconds of every finished run, by name.
std::map<std::string, std::vector<double>> g_results;

class BenchClient : public CefClient, public CefLifeSpanHandler {
 public:
  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  void OnAfterCreated(CefRefPtr<CefBrowser> browser) override { browser_ = browser; }

  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId,
                                CefRefPtr<CefProcessMessage> message) override {
    if (message->GetName() == "ping") {
      CefRefPtr<CefProcessMessage> pong = CefProcessMessage::Create("pong");
      pong->GetArgumentList()->SetInt(0, message->GetArgumentList()->GetInt(0));
      browser->SendProcessMessage(PID_RENDERER, pong);
      return true;
    }
    if (message->GetName() == "bench-done") {
      CefRefPtr<CefListValue> args = message->GetArgumentList();
      g_results[args->GetString(0).ToString()].push_back(args->GetDouble(1));
      return true;
    }
    return false;
  }

  CefRefPtr<CefBrowser> browser_;
  IMPLEMENT_REFCOUNTING(BenchClient);
};

CefRefPtr<BenchClient> g_client;
WebKitWebView* g_raw_view = nullptr;

gboolean OnRawMessage(WebKitWebView*, WebKitUserMessage* message, gpointer) {
  const std::string name = webkit_user_message_get_name(message);
  if (name == "raw-ping") {
    webkit_user_message_send_reply(
        message, webkit_user_message_new("raw-pong", webkit_user_message_get_parameters(message)));
    return TRUE;
  }
  if (name == "raw-done") {
    g_results["raw-round-trip"].push_back(g_variant_get_double(webkit_user_message_get_parameters(message)));
    return TRUE;
  }
  return FALSE;
}

// Runs one measured piece of work and answers its microseconds.
double RunOnce(const std::string& name, const std::function<void()>& start) {
  const size_t before = g_results[name].size();
  start();
  cef_task_internal::RunUiUntil([&] { return g_results[name].size() > before; }, kHangGuardMs);
  return g_results[name].size() > before ? g_results[name].back() : 0.0;
}

void RunLayerScript(const std::string& code) {
  g_client->browser_->GetMainFrame()->ExecuteJavaScript(code, "", 1);
}

void RunRawScript(const std::string& code) {
  webkit_web_view_evaluate_javascript(g_raw_view, code.c_str(), -1, nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
}

void Measure(benchmark::State& state, const std::string& name, int per_run,
             const std::function<void()>& start) {
  g_results[name].clear();
  for (auto _ : state) state.SetIterationTime(RunOnce(name, start) / 1e6);
  state.counters["us_per_op"] = benchmark::Counter(
      std::accumulate(g_results[name].begin(), g_results[name].end(), 0.0) /
      (static_cast<double>(g_results[name].size()) * per_run));
}

std::string TimedCalls(const char* fn, const char* name) {
  return std::string("(function(){var s=0,t=performance.now();for(var i=0;i<") +
         std::to_string(kCallsPerRun) + ";i++)s+=" + fn + "(i,1);report('" + name +
         "',performance.now()-t);})()";
}

void BM_BoundCall_Layer(benchmark::State& state) {
  Measure(state, "layer-call", kCallsPerRun, [] { RunLayerScript(TimedCalls("layerAdd", "layer-call")); });
}
void BM_BoundCall_RawJsc(benchmark::State& state) {
  Measure(state, "raw-call", kCallsPerRun, [] { RunLayerScript(TimedCalls("rawAdd", "raw-call")); });
}
void BM_BoundCall_RawJscValues(benchmark::State& state) {
  Measure(state, "raw-value-call", kCallsPerRun,
          [] { RunLayerScript(TimedCalls("rawValueAdd", "raw-value-call")); });
}
void BM_RoundTrip_Layer(benchmark::State& state) {
  Measure(state, "layer-round-trip", kTripsPerRun,
          [] { RunLayerScript("layerRoundTrips(" + std::to_string(kTripsPerRun) + ")"); });
}
void BM_RoundTrip_RawUserMessage(benchmark::State& state) {
  Measure(state, "raw-round-trip", kTripsPerRun,
          [] { RunRawScript("rawRoundTrips(" + std::to_string(kTripsPerRun) + ")"); });
}

BENCHMARK(BM_BoundCall_Layer)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoundCall_RawJsc)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoundCall_RawJscValues)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RoundTrip_Layer)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RoundTrip_RawUserMessage)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

double Mean(const std::string& name) {
  const auto& v = g_results[name];
  return v.empty() ? 0.0 : std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
}

// Opens the layer's browser and the raw view on the same page and waits
// until both have their functions.
bool OpenPages(int argc, char** argv) {
  CefSettings settings;
  settings.no_sandbox = 1;
  if (!CefInitialize(CefMainArgs(argc, argv), settings, nullptr, nullptr)) return false;
  char dir[] = "/tmp/engine_bridge_bench_XXXXXX";
  if (!mkdtemp(dir)) return false;
  const std::string page = std::string(dir) + "/page.html";
  std::ofstream(page) << "<html><body>bench</body></html>";
  const std::string url = "file://" + page;

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_container_add(GTK_CONTAINER(window), box);
  gtk_widget_show_all(window);

  g_client = new BenchClient();
  CefWindowInfo info;
  info.SetAsChild(reinterpret_cast<CefWindowHandle>(box), CefRect(0, 0, 400, 300));
  CefBrowserHost::CreateBrowser(info, g_client.get(), url, CefBrowserSettings(), nullptr);

  g_raw_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context",
                                            cef_engine::GetBrowserContext()->web_context, nullptr));
  gtk_container_add(GTK_CONTAINER(box), GTK_WIDGET(g_raw_view));
  gtk_widget_show(GTK_WIDGET(g_raw_view));
  g_signal_connect(g_raw_view, "user-message-received", G_CALLBACK(OnRawMessage), nullptr);
  webkit_web_view_load_uri(g_raw_view, url.c_str());

  // Ready when a short run of each kind answers.
  cef_task_internal::RunUiUntil([] { return g_client->browser_ != nullptr; }, kHangGuardMs);
  cef_task_internal::RunUiUntil(
      [] { return !webkit_web_view_is_loading(g_raw_view) && g_client->browser_ &&
                  !g_client->browser_->IsLoading(); },
      kHangGuardMs);
  return RunOnce("layer-round-trip", [] { RunLayerScript("layerRoundTrips(1)"); }) > 0 &&
         RunOnce("raw-round-trip", [] { RunRawScript("rawRoundTrips(1)"); }) > 0;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("GDK_BACKEND", "x11", 1);
  setenv("GIGACAGE_ENABLED", "0", 0);
  const char* display = getenv("DISPLAY");
  if (!display || !*display) {
    std::vector<char*> args{const_cast<char*>("xvfb-run"), const_cast<char*>("-a")};
    for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    execvp("xvfb-run", args.data());
    perror("xvfb-run");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  if (!OpenPages(argc, argv)) {
    fprintf(stderr, "the benchmark pages did not start\n");
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  const double call_ratio = Mean("layer-call") / Mean("raw-call");
  const double trip_ratio = Mean("layer-round-trip") / Mean("raw-round-trip");
  printf("bound call, layer / raw JSC function: %.2f (goal at most 1.5)\n", call_ratio);
  printf("bound call, layer / raw JSC function taking script values: %.2f\n",
         Mean("layer-call") / Mean("raw-value-call"));
  printf("round trip, layer / raw user message with reply: %.2f (goal at most 1.2)\n", trip_ratio);
  benchmark::Shutdown();
  return 0;
}
