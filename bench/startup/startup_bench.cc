// Start-up of the main program to its sample page's load end, side by side
// with a bare WebKitGTK program opening the same page, in interleaved
// rounds; and the memory of each program's whole process tree (its UI, web
// and network processes) once it has settled after the load. Every run has
// a sandbox of its own, with its own copy of the main program: nothing a
// run leaves behind (an updater it started, its temporary folders) can
// reach a later one.
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/common/interleaved_rounds.h"
#include "bench/startup/process_tree.h"
#include "testing/xvfb/xvfb_server.h"
#include "tests/main_program/program_runner.h"

namespace {

constexpr int kRounds = 7;
// How long after the load end the tree is counted: the web and network
// processes finish starting and the first paint is done by then.
constexpr auto kSettle = std::chrono::seconds(3);

zumova_testing::XvfbServer& Server() {
  static zumova_testing::XvfbServer* server = new zumova_testing::XvfbServer(1920, 1040);
  return *server;
}

// The configuration installed beside the main program.
std::string InstalledConfig() {
  std::ifstream in(std::filesystem::path(ZUMOVA_PROGRAM).parent_path() / "config.json");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Ends the program and everything it started.
void EndTree(pid_t root) {
  for (pid_t pid : ProcessTree(root)) ::kill(pid, SIGKILL);
  ::waitpid(root, nullptr, 0);
}

struct StartUp {
  double seconds = 0;  // 0 when the page did not load
  TreeMemory memory;
  // Set when the program ended by itself before its memory was counted.
  bool ended = false;
  // The program's output, kept when the run failed.
  std::string output;
};

// One program's runs: each round's start-up seconds, and its tree's memory.
struct Program {
  std::string path;  // empty: the sandbox's copy of the main program
  std::string marker;
  std::vector<double> rss_kb;
  std::vector<double> pss_kb;
  std::vector<double> processes;

  // Starts the program in a fresh sandbox and waits until its output holds
  // the marker; answers the time taken and the memory of its process tree
  // kSettle later.
  StartUp RunOnce() const {
    // A name of its own: a program starting beside a hung instance ends
    // every process of its file name, and end-to-end tests elsewhere on the
    // machine start such programs.
    ProgramSandbox sandbox(Server().display(), "zumova-startup-bench");
    sandbox.WriteConfig(InstalledConfig());
    // The bare program's page: the sample page, as the main program finds it.
    sandbox.SetEnv("BARE_WEBKIT_URL", "file://" + sandbox.program_dir() + "/render/web/index.html");
    StartUp result;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = sandbox.Start(path);
    const bool found =
        WaitFor([&] { return sandbox.OutputOf(pid).find(marker) != std::string::npos; }, 30000);
    if (!found) result.output = sandbox.OutputOf(pid);
    if (found) {
      result.seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      std::this_thread::sleep_for(kSettle);
      result.memory = MemoryOf(ProcessTree(pid));
      int status = 0;
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        result.ended = true;
        result.output = sandbox.OutputOf(pid) + "(wait status " + std::to_string(status) + ")";
      }
    }
    EndTree(pid);
    return result;
  }

  // Seconds to the load end; 0 when the page did not load or the program
  // ended before its memory was counted.
  double Run() {
    const StartUp run = RunOnce();
    const char* name = path.empty() ? "zumova" : path.c_str();
    if (run.seconds <= 0) {
      std::fprintf(stderr, "%s did not load its page:\n%s\n", name, run.output.c_str());
      return 0;
    }
    if (run.ended) {
      std::fprintf(stderr, "%s ended by itself within %lld s of its load end:\n%s\n", name,
                   static_cast<long long>(kSettle.count()), run.output.c_str());
      return 0;
    }
    rss_kb.push_back(static_cast<double>(run.memory.rss_kb));
    pss_kb.push_back(static_cast<double>(run.memory.pss_kb));
    processes.push_back(run.memory.processes);
    return run.seconds;
  }
};

double Median(const std::vector<double>& values) { return bench_rounds::SpreadOf(values).median; }

void BM_StartUpToSamplePage(benchmark::State& state) {
  if (!Server().ok()) {
    state.SkipWithError("Xvfb did not start");
    return;
  }
  Program zumova{"", "onLoadEnd file://", {}, {}, {}};
  Program bare{BARE_WEBKIT_PROGRAM, "loaded", {}, {}, {}};
  bench_rounds::Rounds rounds;
  rounds.Add("zumova", [&zumova] { return zumova.Run(); });
  rounds.Add("bare", [&bare] { return bare.Run(); });
  for (auto _ : state) {
    rounds.RunRound();
    if (rounds.Costs("zumova").back() <= 0 || rounds.Costs("bare").back() <= 0) {
      state.SkipWithError("a page did not load, or its program ended before it was counted");
      return;
    }
  }
  bench_rounds::ReportCosts(state, rounds, "_ms", 1e3);
  state.counters["zumova_tree_pss_mb"] = Median(zumova.pss_kb) / 1024;
  state.counters["bare_tree_pss_mb"] = Median(bare.pss_kb) / 1024;
  state.counters["zumova_processes"] = Median(zumova.processes);
  state.counters["bare_processes"] = Median(bare.processes);
  bench_rounds::ReportRatio(state, rounds, "zumova", "bare", "time_ratio",
                            "start-up to load end, zumova / bare WebKitGTK");
  bench_rounds::ReportRatio(
      state, "pss_ratio", "whole process tree 3 s after load end, proportional set, zumova / bare",
      bench_rounds::PerRoundRatios(zumova.pss_kb, bare.pss_kb));
  bench_rounds::ReportRatio(
      state, "rss_ratio",
      "whole process tree 3 s after load end, resident sets summed, zumova / bare",
      bench_rounds::PerRoundRatios(zumova.rss_kb, bare.rss_kb));
}

BENCHMARK(BM_StartUpToSamplePage)
    ->Iterations(kRounds)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

ZUMOVA_BENCH_MAIN();
