// Unpacking six generated archives, each by three whole processes: our
// extractor (zumova_unzip_tool, which calls UnzipToDir), bsdtar and Info-ZIP
// unzip. Each round runs the three one after the other into fresh folders,
// starting with a different one each round, so that a busy machine slows
// them alike. Per archive: the median over the rounds of our time over
// bsdtar's ("ratio_bsdtar", below 1: we are faster) with its spread, the same
// against unzip, and the peak resident memory of each process (KiB, see
// RunProcess). The first round also checks that our output tree and
// bsdtar's hold the same files with the same bytes.
//
// Each round also measures the machine's limit for the archive, which no
// extractor can beat: the larger of copying the unpacked tree (`cp -r`) and
// inflating every entry in memory, spread over as many threads as the
// extractor writes with. "ratio_limit" is our time over that limit.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench/common/interleaved_rounds.h"
#include "bench/zip_extract/bench_archives.h"
#include "bench/zip_extract/memory_inflation.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kBsdtar = "/usr/bin/bsdtar";
constexpr const char* kUnzip = "/usr/bin/unzip";
constexpr const char* kCp = "/bin/cp";

struct Run {
  bool ok = false;
  double seconds = 0;
  long peak_kib = 0;
};

// Runs `argv` with its output thrown away; its wall time and peak memory.
// A forked child (not a shared-memory spawn) carries into its peak only the
// bench's own anonymous memory at the time ("bench_kib"), not the bench's
// peak: a peak no larger than that means the process stayed below it.
Run RunProcess(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  Run run;
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  struct rusage usage = {};
  if (pid > 0 && wait4(pid, &status, 0, &usage) == pid) {
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.peak_kib = usage.ru_maxrss;
  }
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return run;
}

// The bench's own anonymous resident memory, which a forked child starts with.
long AnonymousKib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("RssAnon:", 0) == 0) return std::atol(line.c_str() + 8);
  }
  return 0;
}

std::string FreshFolder() {
  std::string pattern = (fs::temp_directory_path() / "zumova-zip-extract-XXXXXX").string();
  return ::mkdtemp(pattern.data()) ? pattern : std::string();
}

// Relative path -> a digest of its contents ("/" for a folder).
std::map<std::string, std::string> Tree(const std::string& root) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = fs::relative(entry.path(), root).string();
    if (entry.is_directory()) {
      tree[name] = "/";
      continue;
    }
    std::ifstream in(entry.path(), std::ios::binary);
    uint64_t hash = 1469598103934665603ull, size = 0;
    char block[65536];
    while (in.read(block, sizeof(block)) || in.gcount() > 0) {
      for (std::streamsize i = 0; i < in.gcount(); ++i)
        hash = (hash ^ static_cast<unsigned char>(block[i])) * 1099511628211ull;
      size += static_cast<uint64_t>(in.gcount());
    }
    tree[name] = std::to_string(size) + ":" + std::to_string(hash);
  }
  return tree;
}

struct Tool {
  const char* name;
  std::vector<std::string> (*argv)(const std::string& archive, const std::string& folder);
};

// Another build of the tool can be compared by naming it in
// ZUMOVA_UNZIP_TOOL.
std::string OurTool() {
  const char* other = std::getenv("ZUMOVA_UNZIP_TOOL");
  return other && *other ? other : ZUMOVA_UNZIP_TOOL;
}

const Tool kTools[] = {
    {"ours",
     [](const std::string& a, const std::string& f) {
       return std::vector<std::string>{OurTool(), a, f};
     }},
    {"bsdtar",
     [](const std::string& a, const std::string& f) {
       return std::vector<std::string>{kBsdtar, "-x", "-f", a, "-C", f};
     }},
    {"unzip",
     [](const std::string& a, const std::string& f) {
       return std::vector<std::string>{kUnzip, "-q", "-o", a, "-d", f};
     }},
};

void Unpack(benchmark::State& state, BenchArchive which, const std::string& archive_name) {
  if (::access(kBsdtar, X_OK) != 0 || ::access(kUnzip, X_OK) != 0) {
    state.SkipWithError("bsdtar (libarchive-tools) and unzip must be installed");
    return;
  }
  // Made before any timing, in a child of its own so that the bench stays small.
  const pid_t maker = fork();
  if (maker == 0) {
    BenchArchivePath(which);
    _exit(0);
  }
  waitpid(maker, nullptr, 0);
  const std::string archive = BenchArchivePath(which);
  // A first, untimed round fills the page cache and checks the output,
  // which stays as the tree that the limit's copy copies.
  const std::string tree = FreshFolder();
  {
    const std::string b = FreshFolder();
    const bool same = RunProcess(kTools[0].argv(archive, tree)).ok &&
                      RunProcess(kTools[1].argv(archive, b)).ok && Tree(tree) == Tree(b);
    fs::remove_all(b);
    malloc_trim(0);  // what the check used goes back, not into the children's peaks
    if (!same) {
      fs::remove_all(tree);
      state.SkipWithError("our output differs from bsdtar's");
      return;
    }
  }
  MemoryInflation inflation(archive);
  // One run of each tool a round, the first to run turning each round.
  bench_rounds::Rounds rounds;
  long peak[3] = {0, 0, 0};
  bool ok = true;
  for (int t = 0; t < 3; ++t) {
    rounds.Add(kTools[t].name, [&, t] {
      const std::string folder = FreshFolder();
      const Run run = RunProcess(kTools[t].argv(archive, folder));
      ok = ok && run.ok;
      peak[t] = std::max(peak[t], run.peak_kib);
      fs::remove_all(folder);
      return run.seconds;
    });
  }
  rounds.Add("cp", [&] {
    const std::string folder = FreshFolder();
    const Run run = RunProcess({kCp, "-r", tree, folder + "/copy"});
    ok = ok && run.ok;
    fs::remove_all(folder);
    return run.seconds;
  });
  rounds.Add("memory", [&] {
    const double seconds = inflation.Run();
    malloc_trim(0);
    return seconds;
  });
  for (auto _ : state) {
    rounds.RunRound();
    state.SetIterationTime(rounds.Costs("ours").back());
  }
  fs::remove_all(tree);
  if (!ok || !inflation.ok()) state.SkipWithError("an extraction or the limit's run failed");
  std::vector<double> over_limit;
  const std::vector<double>& ours = rounds.Costs("ours");
  for (size_t i = 0; i < ours.size(); ++i) {
    over_limit.push_back(ours[i] / std::max(rounds.Costs("cp")[i], rounds.Costs("memory")[i]));
  }
  bench_rounds::ReportRatio(state, "ratio_limit", archive_name + ", ours / machine's limit",
                            over_limit);
  state.counters["cp_s"] = rounds.MedianCost("cp");
  state.counters["memory_s"] = rounds.MedianCost("memory");
  bench_rounds::ReportRatio(state, rounds, "ours", "bsdtar", "ratio_bsdtar",
                            archive_name + ", ours / bsdtar -xf");
  bench_rounds::ReportRatio(state, rounds, "ours", "unzip", "ratio_unzip",
                            archive_name + ", ours / unzip");
  state.counters["ours_kib"] = static_cast<double>(peak[0]);
  state.counters["bsdtar_kib"] = static_cast<double>(peak[1]);
  state.counters["bench_kib"] = static_cast<double>(AnonymousKib());
}

void BM_SmallFilesDeflated(benchmark::State& s) {
  Unpack(s, BenchArchive::kSmallDeflated, "small files, deflated");
}
void BM_LargeFilesDeflated(benchmark::State& s) {
  Unpack(s, BenchArchive::kLargeDeflated, "large files, deflated");
}
void BM_LargeFilesStored(benchmark::State& s) {
  Unpack(s, BenchArchive::kLargeStored, "large files, stored");
}
void BM_SmallFilesStored(benchmark::State& s) {
  Unpack(s, BenchArchive::kSmallStored, "small files, stored");
}
void BM_MidSizeBinaries(benchmark::State& s) {
  Unpack(s, BenchArchive::kMidBinaries, "mid-size binaries, deflated");
}
void BM_ManySmallFiles(benchmark::State& s) {
  Unpack(s, BenchArchive::kManySmall, "70,000 small files, deflated");
}

}  // namespace

#define ZIP_EXTRACT_BENCH(f, rounds) \
  BENCHMARK(f)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(rounds)
ZIP_EXTRACT_BENCH(BM_SmallFilesDeflated, 9);
ZIP_EXTRACT_BENCH(BM_LargeFilesDeflated, 9);
ZIP_EXTRACT_BENCH(BM_LargeFilesStored, 9);
ZIP_EXTRACT_BENCH(BM_SmallFilesStored, 9);
// Fewer rounds for the two largest, whose references take many seconds a
// run; five for the mid-size binaries, whose ratio to the limit is the one
// that sits nearest its target and wanders most from round to round.
ZIP_EXTRACT_BENCH(BM_MidSizeBinaries, 5);
ZIP_EXTRACT_BENCH(BM_ManySmallFiles, 3);
ZUMOVA_BENCH_MAIN();
