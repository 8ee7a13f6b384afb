// Cost of turning 30 typical usage records into a request body, next to the
// raw library calls (zlib level 9 + GLib Base64) and the command-line tools
// (gzip -9 | base64) doing the same compression and encoding of the same
// bytes. Printed at the end as ratios.
#include <benchmark/benchmark.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <zlib.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "common/util/analytics/default_consumer.h"
#include "common/util/analytics/record_builder.h"
#include "common/util/analytics/request_body.h"

namespace {

using analytics::Properties;

const Properties& SuperProperties() {
  static const Properties super{{"$lib", std::string("cpp")}, {"$lib_version", std::string("0.1")}};
  return super;
}

Properties TypicalProperties(int i) {
  return Properties{{"event_id", std::string("bridge_getStringFromCefValue_") + std::to_string(i)},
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
  context.clock = [] { return std::int64_t{1700000000000}; };
  return context;
}

std::vector<std::string> TypicalRecords() {
  std::vector<std::string> records;
  for (int i = 0; i < static_cast<int>(analytics::kMaxBatchRecords); ++i) {
    records.push_back(*analytics::BuildRecord(Context(), "track", "page_trigger_onlineclassroom", "",
                                              TypicalProperties(i)));
  }
  return records;
}

const std::string& TypicalBatch() {
  static const std::string batch = analytics::BuildBatch(TypicalRecords());
  return batch;
}

// Records built from properties, joined, compressed and encoded.
void BM_KitBuildAndEncode(benchmark::State& state) {
  std::vector<Properties> properties;
  for (int i = 0; i < static_cast<int>(analytics::kMaxBatchRecords); ++i) {
    properties.push_back(TypicalProperties(i));
  }
  const auto context = Context();
  for (auto _ : state) {
    std::vector<std::string> records;
    records.reserve(properties.size());
    for (const auto& p : properties) {
      records.push_back(*analytics::BuildRecord(context, "track", "page_trigger_onlineclassroom", "", p));
    }
    auto body = analytics::BuildRequestBody(analytics::BuildBatch(records));
    benchmark::DoNotOptimize(body);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(TypicalBatch().size()));
}
BENCHMARK(BM_KitBuildAndEncode);

// The batch text compressed and encoded into a body.
void BM_KitEncode(benchmark::State& state) {
  const std::string& batch = TypicalBatch();
  for (auto _ : state) {
    auto body = analytics::BuildRequestBody(batch);
    benchmark::DoNotOptimize(body);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(batch.size()));
}
BENCHMARK(BM_KitEncode);

// Reference: zlib's one-call compression at level 9 and GLib's Base64.
void BM_RawZlibBase64(benchmark::State& state) {
  const std::string& batch = TypicalBatch();
  std::vector<Bytef> out(compressBound(batch.size()));
  for (auto _ : state) {
    uLongf size = out.size();
    compress2(out.data(), &size, reinterpret_cast<const Bytef*>(batch.data()), batch.size(), 9);
    gchar* encoded = g_base64_encode(out.data(), size);
    benchmark::DoNotOptimize(encoded);
    g_free(encoded);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(batch.size()));
}
BENCHMARK(BM_RawZlibBase64);

// Reference: the command-line tools on the same bytes, one pipeline per
// iteration.
void BM_GzipBase64Tools(benchmark::State& state) {
  const std::string& batch = TypicalBatch();
  gchar* dir = g_dir_make_tmp("analytics_bench_XXXXXX", nullptr);
  const std::string input = std::string(dir) + "/batch.json";
  g_file_set_contents(input.c_str(), batch.data(), static_cast<gssize>(batch.size()), nullptr);
  const std::string command = "gzip -9 -c '" + input + "' | base64 -w0";
  for (auto _ : state) {
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
      state.SkipWithError("cannot start gzip");
      break;
    }
    std::string encoded;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), pipe)) > 0) encoded.append(buf, n);
    if (pclose(pipe) != 0 || encoded.empty()) {
      state.SkipWithError("gzip | base64 failed");
      break;
    }
    benchmark::DoNotOptimize(encoded);
  }
  g_unlink(input.c_str());
  g_rmdir(dir);
  g_free(dir);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(batch.size()));
}
BENCHMARK(BM_GzipBase64Tools)->Unit(benchmark::kMicrosecond);

// Prints the usual table, then each kit benchmark as a multiple of each
// reference.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
      ns_per_iteration_[run.benchmark_name()] =
          run.real_accumulated_time * 1e9 / static_cast<double>(run.iterations);
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nbatch of %zu records, %zu bytes of JSON\n", analytics::kMaxBatchRecords,
                TypicalBatch().size());
    for (const char* kit : {"BM_KitEncode", "BM_KitBuildAndEncode"}) {
      for (const char* reference : {"BM_RawZlibBase64", "BM_GzipBase64Tools"}) {
        Ratio(kit, reference);
      }
    }
  }

 private:
  void Ratio(const std::string& kit, const std::string& reference) {
    auto a = ns_per_iteration_.find(kit);
    auto b = ns_per_iteration_.find(reference);
    if (a == ns_per_iteration_.end() || b == ns_per_iteration_.end() || b->second <= 0) return;
    std::printf("%-22s / %-20s = %.3f\n", kit.c_str(), reference.c_str(), a->second / b->second);
  }

  std::map<std::string, double> ns_per_iteration_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
