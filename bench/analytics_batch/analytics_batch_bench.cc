// Cost of turning 30 typical usage records into a request body, next to the
// raw library calls (zlib level 9 + GLib Base64) and the command-line tools
// (gzip -9 | base64) doing the same compression and encoding of the same
// bytes. The four run in interleaved rounds; printed at the end as ratios.
#include <benchmark/benchmark.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/common/interleaved_rounds.h"
#include "common/util/analytics/default_consumer.h"
#include "common/util/analytics/record_builder.h"
#include "common/util/analytics/request_body.h"

namespace {

using analytics::Properties;

// A function-local static, so the pointer that Context stores stays valid for every record built
// during the whole run.
const Properties& SuperProperties() {
  static const Properties super{{"$lib", std::string("cpp")}, {"$lib_version", std::string("0.1")}};
  return super;
}

// Eleven properties per record; event_id and sender include `i` (for i = 3, event_id ends in
// "_3"), so the records in a batch are not identical.
Properties TypicalProperties(int i) {
  return Properties{
      {"event_id", std::string("bridge_getStringFromCefValue_") + std::to_string(i)},
      {"sender", std::string("{\"page\":\"classroom\",\"step\":") + std::to_string(i) + "}"},
      {"app_build_version", std::string("3.5.2.1")},
      {"$os", std::string("Windows")},
      {"$os_version", std::string("10.0.19045")},
      {"$device_id", std::string("00-1A-2B-3C-4D-5E")},
      {"student_id", std::string("12345678")},
      {"class_id", std::string("987654")},
      {"room_id", std::string("r-2024-000123")},
      {"app_name", std::string("pc_app_s")},
      {"u_id", std::string("12345678")}};
}

analytics::RecordContext Context() {
  analytics::RecordContext context;
  context.super_properties = &SuperProperties();
  context.distinct_id = "00-1A-2B-3C-4D-5E";
  // A fixed clock gives every record the same timestamp, so each build of the batch produces the
  // same bytes.
  context.clock = [] { return std::int64_t{1700000000000}; };
  return context;
}

std::vector<std::string> TypicalRecords() {
  std::vector<std::string> records;
  // A full batch of kMaxBatchRecords records; each BuildRecord result is dereferenced, so building
  // must succeed for these properties.
  for (int i = 0; i < static_cast<int>(analytics::kMaxBatchRecords); ++i) {
    records.push_back(*analytics::BuildRecord(Context(), "track", "page_trigger_onlineclassroom",
                                              "", TypicalProperties(i)));
  }
  return records;
}

const std::string& TypicalBatch() {
  // Built once on first use; main calls this before the benchmarks run, so no timed run pays for
  // building it.
  static const std::string batch = analytics::BuildBatch(TypicalRecords());
  return batch;
}

// Records built from properties, joined, compressed and encoded.
class KitBuildAndEncode {
 public:
  // The properties are made here so that each timed call covers only record building, batching,
  // compression and encoding.
  KitBuildAndEncode() : context_(Context()) {
    for (int i = 0; i < static_cast<int>(analytics::kMaxBatchRecords); ++i) {
      properties_.push_back(TypicalProperties(i));
    }
  }
  void operator()() const {
    std::vector<std::string> records;
    records.reserve(properties_.size());
    for (const auto& p : properties_) {
      records.push_back(
          *analytics::BuildRecord(context_, "track", "page_trigger_onlineclassroom", "", p));
    }
    auto body = analytics::BuildRequestBody(analytics::BuildBatch(records));
    benchmark::DoNotOptimize(body);
  }

 private:
  std::vector<Properties> properties_;
  analytics::RecordContext context_;
};

// The batch text compressed and encoded into a body.
void KitEncode() {
  auto body = analytics::BuildRequestBody(TypicalBatch());
  benchmark::DoNotOptimize(body);
}

// Reference: zlib's one-call compression at level 9 and GLib's Base64.
void RawZlibBase64() {
  const std::string& batch = TypicalBatch();
  // Static and sized by compressBound for the one shared batch, so the buffer fits every call and
  // is allocated outside the timing.
  static std::vector<Bytef> out(compressBound(batch.size()));
  // compress2 reads this as the buffer's capacity and writes back the compressed length, so it is
  // reset on every call.
  uLongf size = out.size();
  compress2(out.data(), &size, reinterpret_cast<const Bytef*>(batch.data()), batch.size(), 9);
  gchar* encoded = g_base64_encode(out.data(), size);
  benchmark::DoNotOptimize(encoded);
  g_free(encoded);
}

// Reference: the command-line tools on the same bytes, one pipeline per
// call. False when the pipeline failed.
bool GzipBase64Tools(const std::string& command) {
  // popen runs the command through the shell; this process reads the pipeline's standard output.
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return false;
  std::string encoded;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), pipe)) > 0) encoded.append(buf, n);
  benchmark::DoNotOptimize(encoded);
  // Success requires a zero exit status and some output: if gzip fails, base64 may still exit 0 on
  // empty input, and the empty check catches that.
  return pclose(pipe) == 0 && !encoded.empty();
}

// Seconds per call of `work`, over `calls` calls.
template <typename Work>
double SecondsPerCall(int calls, const Work& work) {
  // The total time of the run divided by `calls` gives a per-call cost, so contenders with
  // different call counts can be compared.
  return bench_rounds::SecondsOf([&] {
           for (int i = 0; i < calls; ++i) work();
         }) /
         calls;
}

// Calls in one contender's run: runs of several milliseconds.
constexpr int kCallsPerRun = 100;
// Each pipeline call starts two processes, so a run makes only 2 calls, against 100 for the
// in-process contenders.
constexpr int kPipelinesPerRun = 2;
constexpr int kRounds = 40;

void BM_RequestBody(benchmark::State& state) {
  const std::string& batch = TypicalBatch();
  gchar* dir = g_dir_make_tmp("analytics_bench_XXXXXX", nullptr);
  const std::string input = std::string(dir) + "/batch.json";
  g_file_set_contents(input.c_str(), batch.data(), static_cast<gssize>(batch.size()), nullptr);
  // The tools read the batch from this file, so they compress exactly the bytes the other
  // contenders use.
  const std::string command = "gzip -9 -c '" + input + "' | base64 -w0";
  const KitBuildAndEncode build_and_encode;
  bool tools_failed = false;

  bench_rounds::Rounds rounds;
  rounds.Add("kit-encode", [] { return SecondsPerCall(kCallsPerRun, KitEncode); });
  rounds.Add("kit-build-encode", [&] { return SecondsPerCall(kCallsPerRun, build_and_encode); });
  rounds.Add("zlib-base64", [] { return SecondsPerCall(kCallsPerRun, RawZlibBase64); });
  rounds.Add("gzip-base64-tools", [&] {
    // The failure flag is sticky: one failed pipeline in any run marks the whole benchmark as
    // failed.
    return SecondsPerCall(kPipelinesPerRun, [&] { tools_failed |= !GzipBase64Tools(command); });
  });
  for (auto _ : state) {
    rounds.RunRound();
    // The check runs after each round, so at most one round is wasted once the tools fail.
    if (tools_failed) {
      state.SkipWithError("gzip | base64 failed");
      break;
    }
  }
  // Cleanup comes before the early return, so the temporary file and folder are removed on failure
  // too.
  g_unlink(input.c_str());
  g_rmdir(dir);
  g_free(dir);
  if (tools_failed) return;

  // Costs are in seconds; a scale of 1e6 with the suffix "_us" reports them in microseconds.
  bench_rounds::ReportCosts(state, rounds, "_us", 1e6);
  bench_rounds::ReportRatio(state, rounds, "kit-encode", "zlib-base64", "encode_ratio",
                            "encode, kit / zlib level 9 + GLib Base64");
  bench_rounds::ReportRatio(state, rounds, "kit-encode", "gzip-base64-tools", "encode_tools_ratio",
                            "encode, kit / gzip -9 | base64 processes");
  bench_rounds::ReportRatio(state, rounds, "kit-build-encode", "zlib-base64", "build_ratio",
                            "build and encode, kit / zlib level 9 + GLib Base64");
  bench_rounds::ReportRatio(state, rounds, "kit-build-encode", "gzip-base64-tools",
                            "build_tools_ratio",
                            "build and encode, kit / gzip -9 | base64 processes");
}
// Each iteration is one interleaved round. Real time is measured because the pipeline's work
// happens in child processes, which this process's CPU time would not include.
BENCHMARK(BM_RequestBody)->Iterations(kRounds)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  std::printf("batch of %zu records, %zu bytes of JSON\n", analytics::kMaxBatchRecords,
              TypicalBatch().size());
  return bench_rounds::RunBenchmarks(argc, argv);
}
