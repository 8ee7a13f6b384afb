// What an idle program costs once the engine's network process was killed
// and started again, against the same program before the kill. The engine
// reports no cookie change after such a restart, so the session-cookie
// keeper compares the jar with its file on signs of change and at growing
// intervals; an idle program must not pay for it. Each round starts the
// program on a page that logs in with a session cookie and then does
// nothing, counts the CPU time of the program and its network process over
// a spell, kills the network process, waits until the cookies are back in
// the new one, and counts the same spell again. The ratio is after / before.
#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/common/interleaved_rounds.h"
#include "platform/process_list.h"
#include "testing/xvfb/xvfb_server.h"
#include "tests/main_program/program_runner.h"

namespace {

constexpr int kRounds = 3;
// Long enough to hold the growing comparison intervals up to their longest.
constexpr auto kSpell = std::chrono::seconds(20);

zumova_testing::XvfbServer& Server() {
  static zumova_testing::XvfbServer* server = new zumova_testing::XvfbServer(1280, 800);
  return *server;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Nanoseconds the threads of `pid` have run so far; 0 once it is gone.
long long CpuNanoseconds(pid_t pid) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  long long total = 0;
  DIR* dir = opendir(tasks.c_str());
  if (!dir) return 0;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    std::istringstream fields(ReadFile(tasks + "/" + entry->d_name + "/schedstat"));
    long long on_cpu = 0;
    fields >> on_cpu;
    total += on_cpu;
  }
  closedir(dir);
  return total;
}

// The engine's network processes of `program` that have not begun to end.
std::vector<platform::ProcessEntry> NetworkProcessesOf(pid_t program) {
  std::vector<platform::ProcessEntry> found;
  for (platform::ProcessEntry& p :
       platform::SnapshotProcesses().value_or(std::vector<platform::ProcessEntry>())) {
    if (p.parent_pid == program && platform::FileNameOfPath(p.exe_path) == "WebKitNetworkProcess" &&
        !platform::ProcessEnding(p))
      found.push_back(std::move(p));
  }
  return found;
}

// CPU milliseconds of the program and its network processes over one spell
// from now; a network process that starts within it counts from its start.
double IdleCpuMs(pid_t program) {
  std::map<pid_t, long long> start;
  start[program] = CpuNanoseconds(program);
  for (const platform::ProcessEntry& p : NetworkProcessesOf(program))
    start[p.pid] = CpuNanoseconds(p.pid);
  std::this_thread::sleep_for(kSpell);
  long long used = CpuNanoseconds(program) - start[program];
  for (const platform::ProcessEntry& p : NetworkProcessesOf(program))
    used += CpuNanoseconds(p.pid) - (start.count(p.pid) ? start[p.pid] : 0);
  return static_cast<double>(used) / 1e6;
}

int LogLines(const std::string& log, const std::string& text) {
  std::istringstream lines(ReadFile(log));
  int count = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.find(text) != std::string::npos) ++count;
  }
  return count;
}

constexpr char kIdlePage[] = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>idle</title></head><body><script>
  NaBridge.setCookie('session', 's1', 0, function () { NaBridge.log('bench:login'); });
</script></body></html>
)";

struct Round {
  double before_ms = 0;
  double after_ms = 0;
  std::string failure;
};

Round RunRound() {
  Round round;
  ProgramSandbox sandbox(Server().display(), "zumova-keeper-bench");
  const std::string render = sandbox.UsePrivateRenderFolder();
  std::ofstream(render + "/idle.html") << kIdlePage;
  sandbox.WriteConfig(
      R"({"version": "1.0.0.7", "ChannelID": "ch9", "app": "zumova", "url": "file://)" + render +
      R"(/idle.html", "UpdateHost": "", "webviewSrc": "http://school.test/",
                      "cookieDomain": "school.test"})");
  const std::string log = sandbox.cache_dir() + "/debug.log";
  const std::string file = sandbox.cache_dir() + "/SessionCookies";
  const pid_t pid = sandbox.Start();
  auto end = [&] {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  };
  if (!WaitFor([&] { return ReadFile(file).find("\"s1\"") != std::string::npos; }, 60000)) {
    round.failure = "the login did not reach the session cookie file:\n" + sandbox.OutputOf(pid);
    end();
    return round;
  }
  // The page's load and the first save are over.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  round.before_ms = IdleCpuMs(pid);

  const std::string back = "session cookies are back in the engine's new network process";
  for (const platform::ProcessEntry& p : NetworkProcessesOf(pid)) platform::TerminateProcess(p);
  if (!WaitFor([&] { return LogLines(log, back) > 0; }, 60000)) {
    round.failure =
        "the cookies did not go back into a new network process:\n" + sandbox.OutputOf(pid);
    end();
    return round;
  }
  round.after_ms = IdleCpuMs(pid);
  end();
  return round;
}

void BM_IdleCpuAfterANetworkProcessKill(benchmark::State& state) {
  if (!Server().ok()) {
    state.SkipWithError("Xvfb did not start");
    return;
  }
  std::vector<double> before;
  std::vector<double> after;
  for (auto _ : state) {
    const Round round = RunRound();
    if (!round.failure.empty()) {
      std::fprintf(stderr, "%s\n", round.failure.c_str());
      state.SkipWithError("a round failed");
      return;
    }
    before.push_back(round.before_ms);
    after.push_back(round.after_ms);
  }
  state.counters["before_cpu_ms"] = bench_rounds::SpreadOf(before).median;
  state.counters["after_cpu_ms"] = bench_rounds::SpreadOf(after).median;
  bench_rounds::ReportRatio(
      state, "idle_cpu_ratio",
      "idle CPU of program and network process over 20 s, after a kill / before it",
      bench_rounds::PerRoundRatios(after, before));
}

BENCHMARK(BM_IdleCpuAfterANetworkProcessKill)
    ->Iterations(kRounds)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

}  // namespace

ZUMOVA_BENCH_MAIN();
