// Start-up of the main program to its sample page's load end, side by side
// with a bare WebKitGTK program opening the same page; and the resident
// memory of both once loaded. Compare the two rows: the ratio is the result.
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <benchmark/benchmark.h>

#include "testing/xvfb/xvfb_server.h"

namespace {

namespace fs = std::filesystem;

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

long ResidentKb(pid_t pid) {
  std::istringstream status(ReadFile("/proc/" + std::to_string(pid) + "/status"));
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return 0;
}

// Starts `argv` with private user folders, waits until its output holds
// `marker`; answers the time taken and the resident memory then.
bool RunOnce(const char* const* argv, const std::string& marker, double* seconds, long* rss_kb) {
  std::string pattern = (fs::temp_directory_path() / "zumova-bench-XXXXXX").string();
  const std::string root = ::mkdtemp(pattern.data()) ? pattern : std::string();
  ::mkdir((root + "/run").c_str(), 0700);
  const std::string output = root + "/output.txt";
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setenv("DISPLAY", Server().display().c_str(), 1);
    ::setenv("HOME", root.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (root + "/run").c_str(), 1);
    ::setenv("GIGACAGE_ENABLED", "0", 1);
    ::setenv("ZUMOVA_ANALYTICS_URL", "http://127.0.0.1:9/sa", 1);
    FILE* f = std::freopen(output.c_str(), "w", stdout);
    (void)f;
    ::dup2(1, 2);
    ::execv(argv[0], const_cast<char* const*>(argv));
    ::_exit(127);
  }
  bool found = false;
  const auto limit = start + std::chrono::seconds(30);
  while (!found && std::chrono::steady_clock::now() < limit) {
    found = ReadFile(output).find(marker) != std::string::npos;
    if (!found) ::usleep(2000);
  }
  *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  *rss_kb = ResidentKb(pid);
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  std::error_code ec;
  fs::remove_all(root, ec);
  return found;
}

void Measure(benchmark::State& state, const char* const* argv, const std::string& marker) {
  if (!Server().ok()) {
    state.SkipWithError("Xvfb did not start");
    return;
  }
  long rss = 0;
  for (auto _ : state) {
    double seconds = 0;
    if (!RunOnce(argv, marker, &seconds, &rss)) {
      state.SkipWithError("the page did not load");
      return;
    }
    state.SetIterationTime(seconds);
  }
  state.counters["rss_kb"] = static_cast<double>(rss);
}

void BM_ZumovaToSamplePage(benchmark::State& state) {
  const char* argv[] = {ZUMOVA_PROGRAM, nullptr};
  Measure(state, argv, "onLoadEnd file://");
}

void BM_BareWebKitToSamplePage(benchmark::State& state) {
  const std::string url = "file://" + fs::canonical(ZUMOVA_RENDER_DIR).string() + "/web/index.html";
  const char* argv[] = {BARE_WEBKIT_PROGRAM, url.c_str(), nullptr};
  Measure(state, argv, "loaded");
}

BENCHMARK(BM_ZumovaToSamplePage)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareWebKitToSamplePage)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
