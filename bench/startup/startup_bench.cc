// Start-up of the main program to its sample page's load end, side by side
// with a bare WebKitGTK program opening the same page, in interleaved
// rounds; and the memory of each program's whole process tree (its UI, web
// and network processes) once it has settled after the load.
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/common/interleaved_rounds.h"
#include "bench/startup/process_tree.h"
#include "testing/xvfb/xvfb_server.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRounds = 7;
// How long after the load end the tree is counted: the web and network
// processes finish starting and the first paint is done by then.
constexpr auto kSettle = std::chrono::seconds(3);

zumova_testing::XvfbServer& Server() {
  static zumova_testing::XvfbServer* server = new zumova_testing::XvfbServer(1920, 1040);
  return *server;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Ends the program and everything it started.
void EndTree(pid_t root) {
  for (pid_t pid : ProcessTree(root)) ::kill(pid, SIGKILL);
  ::kill(-root, SIGKILL);
  ::waitpid(root, nullptr, 0);
}

struct StartUp {
  double seconds = 0;  // 0 when the page did not load
  TreeMemory memory;
};

// Starts `argv` with private user folders in a process group of its own and
// waits until its output holds `marker`; answers the time taken and the
// memory of its process tree kSettle later.
StartUp RunOnce(const std::vector<std::string>& argv, const std::string& marker) {
  std::string pattern = (fs::temp_directory_path() / "zumova-bench-XXXXXX").string();
  const std::string root = ::mkdtemp(pattern.data()) ? pattern : std::string();
  ::mkdir((root + "/run").c_str(), 0700);
  const std::string output = root + "/output.txt";
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setpgid(0, 0);
    ::setenv("DISPLAY", Server().display().c_str(), 1);
    ::setenv("HOME", root.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (root + "/run").c_str(), 1);
    ::setenv("GIGACAGE_ENABLED", "0", 1);
    ::setenv("ZUMOVA_ANALYTICS_URL", "http://127.0.0.1:9/sa", 1);
    FILE* f = std::freopen(output.c_str(), "w", stdout);
    (void)f;
    ::dup2(1, 2);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  StartUp result;
  bool found = false;
  const auto limit = start + std::chrono::seconds(30);
  while (!found && std::chrono::steady_clock::now() < limit) {
    found = ReadFile(output).find(marker) != std::string::npos;
    if (!found) ::usleep(2000);
  }
  if (found) {
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::this_thread::sleep_for(kSettle);
    result.memory = MemoryOf(ProcessTree(pid));
  }
  EndTree(pid);
  std::error_code ec;
  fs::remove_all(root, ec);
  return result;
}

// One program's runs: each round's start-up seconds, and its tree's memory.
struct Program {
  std::vector<std::string> argv;
  std::string marker;
  std::vector<double> rss_kb;
  std::vector<double> pss_kb;
  std::vector<double> processes;

  double Run() {
    const StartUp run = RunOnce(argv, marker);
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
  Program zumova{{ZUMOVA_PROGRAM}, "onLoadEnd file://", {}, {}, {}};
  const std::string url = "file://" + fs::canonical(ZUMOVA_RENDER_DIR).string() + "/web/index.html";
  Program bare{{BARE_WEBKIT_PROGRAM, url}, "loaded", {}, {}, {}};
  bench_rounds::Rounds rounds;
  rounds.Add("zumova", [&zumova] { return zumova.Run(); });
  rounds.Add("bare", [&bare] { return bare.Run(); });
  for (auto _ : state) {
    rounds.RunRound();
    if (rounds.Costs("zumova").back() <= 0 || rounds.Costs("bare").back() <= 0) {
      state.SkipWithError("the page did not load");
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
  bench_rounds::ReportRatio(state, "pss_ratio",
                            "whole process tree 3 s after load end, proportional set, zumova / bare",
                            bench_rounds::PerRoundRatios(zumova.pss_kb, bare.pss_kb));
  bench_rounds::ReportRatio(state, "rss_ratio",
                            "whole process tree 3 s after load end, resident sets summed, zumova / bare",
                            bench_rounds::PerRoundRatios(zumova.rss_kb, bare.rss_kb));
}

BENCHMARK(BM_StartUpToSamplePage)->Iterations(kRounds)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

ZUMOVA_BENCH_MAIN();
