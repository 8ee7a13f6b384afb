// Unpacking one generated archive with UnzipToDir against the system's
// unzip and bsdtar on the same file. Each reference run times both, turn
// about, and reports ours / theirs as "ratio" (below 1: we are faster).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "subprocess/homework/tests/zip_builder.h"
#include "subprocess/homework/unzip_to_dir.h"

namespace fs = std::filesystem;

namespace {

// A homework-like archive: pages, scripts and some incompressible media.
const std::string& ArchivePath() {
  static const std::string path = [] {
    std::vector<TestEntry> entries;
    uint32_t seed = 12345;
    for (int i = 0; i < 300; ++i) {
      TestEntry e;
      e.name = (i % 3 ? "pages/" : "media/") + std::to_string(i) + (i % 3 ? ".html" : ".bin");
      if (i % 3) {
        for (int line = 0; e.data.size() < 60000; ++line)
          e.data += "<div class=\"q" + std::to_string(line % 17) + "\">question " +
                    std::to_string(line) + " of page " + std::to_string(i) + "</div>\n";
      } else {
        e.data.resize(60000);
        for (char& c : e.data) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);
        e.method = 0;
      }
      entries.push_back(std::move(e));
    }
    const std::string file = (fs::temp_directory_path() / "zip_extract_bench.zip").string();
    std::ofstream(file, std::ios::binary | std::ios::trunc) << BuildZip(entries);
    return file;
  }();
  return path;
}

std::string FreshFolder() {
  std::string pattern = (fs::temp_directory_path() / "zip-extract-XXXXXX").string();
  return ::mkdtemp(pattern.data()) ? pattern : std::string();
}

double Seconds(const std::function<bool()>& run, bool* ok) {
  const auto start = std::chrono::steady_clock::now();
  *ok = run() && *ok;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void CompareWith(benchmark::State& state, const char* tool, const std::string& command) {
  if (::access(tool, X_OK) != 0) {
    state.SkipWithError((std::string(tool) + " is not installed").c_str());
    return;
  }
  const std::string& archive = ArchivePath();  // made before any timing
  double ours = 0, theirs = 0;
  bool ok = true;
  for (auto _ : state) {
    const std::string a = FreshFolder(), b = FreshFolder();
    const double t1 = Seconds([&] { return UnzipToDir(archive, a) == 0; }, &ok);
    const std::string line = command + " '" + archive + "' '" + b + "' >/dev/null 2>&1";
    const double t2 = Seconds([&] { return std::system(line.c_str()) == 0; }, &ok);
    ours += t1;
    theirs += t2;
    state.SetIterationTime(t1);
    fs::remove_all(a);
    fs::remove_all(b);
  }
  if (!ok) state.SkipWithError("an extraction failed");
  state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
  state.counters["ours_ms"] = benchmark::Counter(ours * 1000, benchmark::Counter::kAvgIterations);
  state.counters["theirs_ms"] =
      benchmark::Counter(theirs * 1000, benchmark::Counter::kAvgIterations);
}

void BM_UnzipToDirVsUnzip(benchmark::State& state) {
  // unzip -o archive -d folder
  CompareWith(state, "/usr/bin/unzip", "sh -c '/usr/bin/unzip -q -o \"$0\" -d \"$1\"'");
}

void BM_UnzipToDirVsBsdtar(benchmark::State& state) {
  CompareWith(state, "/usr/bin/bsdtar", "sh -c '/usr/bin/bsdtar -x -f \"$0\" -C \"$1\"'");
}

}  // namespace

BENCHMARK(BM_UnzipToDirVsUnzip)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_UnzipToDirVsBsdtar)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_MAIN();
