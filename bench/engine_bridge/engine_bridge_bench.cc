// Bridge benchmark: the layer against the raw engine, in the same web
// process and page, in interleaved rounds. Prints the ratios at the end.
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bench/common/interleaved_rounds.h"
#include "include/cef_app.h"
#include "include/cef_browser.h"
#include "include/cef_client.h"
#include "include/cef_request_context.h"
#include "libcef/engine/browser/context.h"
#include "libcef/task/task_internal.h"

namespace {

// Each bound-call run makes this many calls in one page loop, and ReportCosts divides by it; a
// 40000 µs run gives 0.2 µs per call.
constexpr int kCallsPerRun = 200000;
constexpr int kTripsPerRun = 2000;
// Passed to Iterations, so each benchmark makes 15 rounds, one per state iteration, each running
// every contender once.
constexpr int kRounds = 15;
// Only keeps a broken run from hanging.
constexpr int64_t kHangGuardMs = 120000;

// The folder of the page both open; removed at exit.
std::string g_page_dir;

// Microseconds of every finished run, by name.
std::map<std::string, std::vector<double>> g_results;

// The browser end of the layer: it answers the renderer's "ping" with a "pong" and files each
// "bench-done" result in g_results under its name.
class BenchClient : public CefClient, public CefLifeSpanHandler {
 public:
  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  // OpenPages waits for this to be set before running any script, since RunLayerScript goes
  // through browser_.
  void OnAfterCreated(CefRefPtr<CefBrowser> browser) override { browser_ = browser; }

  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId,
                                CefRefPtr<CefProcessMessage> message) override {
    if (message->GetName() == "ping") {
      CefRefPtr<CefProcessMessage> pong = CefProcessMessage::Create("pong");
      // Echoes the renderer's count back; the renderer keeps its own countdown, so the value is
      // only carried.
      pong->GetArgumentList()->SetInt(0, message->GetArgumentList()->GetInt(0));
      browser->SendProcessMessage(PID_RENDERER, pong);
      return true;
    }
    if (message->GetName() == "bench-done") {
      CefRefPtr<CefListValue> args = message->GetArgumentList();
      // Argument 0 is the run's name and 1 its microseconds; appending is what lets RunOnce see
      // the run finish.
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

// The raw reference's browser end, matching BenchClient: answers pings and files the "raw-done"
// time.
gboolean OnRawMessage(WebKitWebView*, WebKitUserMessage* message, gpointer) {
  const std::string name = webkit_user_message_get_name(message);
  if (name == "raw-ping") {
    // The reply reuses the ping's parameters; the web page sends its next ping only once this
    // reply arrives.
    webkit_user_message_send_reply(
        message, webkit_user_message_new("raw-pong", webkit_user_message_get_parameters(message)));
    return TRUE;
  }
  if (name == "raw-done") {
    g_results["raw-round-trip"].push_back(
        g_variant_get_double(webkit_user_message_get_parameters(message)));
    return TRUE;
  }
  return FALSE;
}

// Runs one measured piece of work and answers its microseconds; 0 when it
// did not answer.
double RunOnce(const std::string& name, const std::function<void()>& start) {
  // Runs answer asynchronously, so a run counts as finished only when its name's list grows past
  // this size, whatever earlier runs left there.
  const size_t before = g_results[name].size();
  start();
  // Results arrive as messages on the UI loop, which must be pumped while waiting.
  cef_task_internal::RunUiUntil([&] { return g_results[name].size() > before; }, kHangGuardMs);
  // A timed-out run gives 0, which RunRounds takes as no answer.
  return g_results[name].size() > before ? g_results[name].back() : 0.0;
}

void RunLayerScript(const std::string& code) {
  g_client->browser_->GetMainFrame()->ExecuteJavaScript(code, "", 1);
}

void RunRawScript(const std::string& code) {
  // The script's result is ignored; the time comes back as a "raw-done" message.
  webkit_web_view_evaluate_javascript(g_raw_view, code.c_str(), -1, nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
}

// Runs the rounds, and stops at a run that did not answer. Each contender's
// median microseconds per operation become a counter.
void RunRounds(benchmark::State& state, bench_rounds::Rounds& rounds, int per_run) {
  for (auto _ : state) {
    rounds.RunRound();
    for (const std::string& name : rounds.names()) {
      // Checks only this round's cost of each contender, so a single silent run stops the
      // benchmark.
      if (rounds.Costs(name).back() <= 0) {
        state.SkipWithError(("no answer from " + name).c_str());
        return;
      }
    }
  }
  // Turns microseconds per run into per operation: 1.0 / 200000 for bound calls, 1.0 / 2000 for
  // trips.
  bench_rounds::ReportCosts(state, rounds, "_us_per_op", 1.0 / per_run);
}

std::string TimedCalls(const std::string& fn) {
  // The page times the loop itself with performance.now, so script dispatch stays outside the
  // cost. For "rawAdd" this builds a loop calling rawAdd(i,1) 200000 times and then
  // report('rawAdd', elapsed ms), which the renderer turns into microseconds.
  return "(function(){var s=0,t=performance.now();for(var i=0;i<" + std::to_string(kCallsPerRun) +
         ";i++)s+=" + fn + "(i,1);report('" + fn + "',performance.now()-t);})()";
}

// The same loop of synchronous native adds, through the layer and through
// each way JSC offers to bind a native function.
void BM_BoundCall(benchmark::State& state) {
  bench_rounds::Rounds rounds;
  for (const std::string fn : {"layerAdd", "rawValueAdd", "rawAdd", "capiAdd"}) {
    // All four run in the layer's frame: the raw functions are bound in every main frame, so page
    // and process stay the same. The name doubles as the result key that report files under.
    rounds.Add(fn, [fn] { return RunOnce(fn, [fn] { RunLayerScript(TimedCalls(fn)); }); });
  }
  RunRounds(state, rounds, kCallsPerRun);
  bench_rounds::ReportRatio(
      state, rounds, "layerAdd", "rawValueAdd", "ratio",
      "bound call, layer / JSC function taking script values (jsc_value_new_function_variadic)",
      "(goal at most 1.5)");
  bench_rounds::ReportRatio(
      state, rounds, "layerAdd", "rawAdd", "ratio_typed",
      "bound call, layer / JSC function with typed int parameters (jsc_value_new_function)",
      "(for information)");
  bench_rounds::ReportRatio(
      state, rounds, "layerAdd", "capiAdd", "ratio_c_api",
      "bound call, layer / JSC C API function (JSObjectMakeFunctionWithCallback)",
      "(for information)");
}

void BM_RoundTrip(benchmark::State& state) {
  // Appended to a function name it makes the call, e.g. "rawRoundTrips(2000)".
  const std::string trips = "(" + std::to_string(kTripsPerRun) + ")";
  bench_rounds::Rounds rounds;
  rounds.Add("layer-round-trip", [trips] {
    return RunOnce("layer-round-trip", [trips] { RunLayerScript("layerRoundTrips" + trips); });
  });
  rounds.Add("raw-round-trip", [trips] {
    // Run in the raw view, whose messages reach OnRawMessage.
    return RunOnce("raw-round-trip", [trips] { RunRawScript("rawRoundTrips" + trips); });
  });
  RunRounds(state, rounds, kTripsPerRun);
  bench_rounds::ReportRatio(state, rounds, "layer-round-trip", "raw-round-trip", "ratio",
                            "round trip, layer / WebKit user message with reply",
                            "(goal at most 1.2)");
}

BENCHMARK(BM_BoundCall)->Iterations(kRounds)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RoundTrip)->Iterations(kRounds)->UseRealTime()->Unit(benchmark::kMillisecond);

// Opens the layer's browser and the raw view on the same page and waits
// until both have their functions.
bool OpenPages(int argc, char** argv) {
  CefSettings settings;
  settings.no_sandbox = 1;
  if (!CefInitialize(CefMainArgs(argc, argv), settings, nullptr, nullptr)) return false;
  std::string dir =
      (std::filesystem::temp_directory_path() / "engine_bridge_bench_XXXXXX").string();
  // mkdtemp fills in the XXXXXX in place, which is why the writable dir.data() is passed.
  if (!mkdtemp(dir.data())) return false;
  g_page_dir = dir;
  const std::string page = dir + "/page.html";
  std::ofstream(page) << "<html><body>bench</body></html>";
  const std::string url = "file://" + page;

  // One horizontal box holds the layer's browser and the raw view side by side.
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_container_add(GTK_CONTAINER(window), box);
  gtk_widget_show_all(window);

  g_client = new BenchClient();
  CefWindowInfo info;
  info.SetAsChild(reinterpret_cast<CefWindowHandle>(box), CefRect(0, 0, 400, 300));
  CefBrowserHost::CreateBrowser(info, g_client.get(), url, CefBrowserSettings(), nullptr);

  // Built on the layer's own web context rather than a fresh one.
  g_raw_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context",
                                            cef_engine::GetBrowserContext()->web_context, nullptr));
  gtk_container_add(GTK_CONTAINER(box), GTK_WIDGET(g_raw_view));
  gtk_widget_show(GTK_WIDGET(g_raw_view));
  g_signal_connect(g_raw_view, "user-message-received", G_CALLBACK(OnRawMessage), nullptr);
  webkit_web_view_load_uri(g_raw_view, url.c_str());

  // Ready when a short run of each kind answers.
  cef_task_internal::RunUiUntil([] { return g_client->browser_ != nullptr; }, kHangGuardMs);
  // The browser exists from the wait above, but this lambda still checks it because the wait can
  // time out.
  cef_task_internal::RunUiUntil(
      [] {
        return !webkit_web_view_is_loading(g_raw_view) && g_client->browser_ &&
               !g_client->browser_->IsLoading();
      },
      kHangGuardMs);
  // A one-trip run of each kind shows its functions are bound and its message path answers before
  // any measurement.
  return RunOnce("layer-round-trip", [] { RunLayerScript("layerRoundTrips(1)"); }) > 0 &&
         RunOnce("raw-round-trip", [] { RunRawScript("rawRoundTrips(1)"); }) > 0;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("GDK_BACKEND", "x11", 1);
  // The last argument 0 keeps any value the caller already set.
  setenv("GIGACAGE_ENABLED", "0", 0);
  const char* display = getenv("DISPLAY");
  if (!display || !*display) {
    // With no display, the program runs itself again under xvfb-run -a, which picks a free server;
    // execvp returns only on failure.
    std::vector<char*> args{const_cast<char*>("xvfb-run"), const_cast<char*>("-a")};
    for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    execvp("xvfb-run", args.data());
    perror("xvfb-run");
    return 1;
  }
  // Runs before CefInitialize so the benchmark flags are taken out of argv first.
  benchmark::Initialize(&argc, argv);
  const bool opened = OpenPages(argc, argv);
  if (opened) {
    benchmark::RunSpecifiedBenchmarks();
    bench_rounds::PrintRatios();
  } else {
    fprintf(stderr, "the benchmark pages did not start\n");
  }
  std::error_code ignored;
  // The error_code overload keeps a failed cleanup from throwing at exit.
  if (!g_page_dir.empty()) std::filesystem::remove_all(g_page_dir, ignored);
  benchmark::Shutdown();
  return opened ? 0 : 1;
}
