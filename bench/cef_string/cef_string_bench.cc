// Converting a script string of some megabytes between UTF-8 and UTF-16,
// as the bridge does for every text argument and answer: our conversions
// against GLib's (g_utf8_to_utf16, g_utf16_to_utf8), in interleaved rounds.
// Reports the median of the per-round ratios (ours / GLib's).
#include <benchmark/benchmark.h>
#include <glib.h>

#include <functional>
#include <string>

#include "bench/common/interleaved_rounds.h"
#include "include/internal/cef_string.h"

namespace {

constexpr int kRounds = 40;
constexpr size_t kBytes = 4u << 20;

// About kBytes of UTF-8: all ASCII, or a class chat mixing ASCII, Chinese
// and an emoji (one, two, three and four bytes a character).
std::string Text(bool mixed) {
  const std::string piece = mixed ? "student \xE5\xAD\xA6\xE7\x94\x9F caf\xC3\xA9 \xF0\x9F\x98\x80 "
                                  : "student_veltrax room 42 ";
  std::string text;
  while (text.size() < kBytes) text += piece;
  return text;
}

// Our conversion against GLib's, each a piece of work run once a round.
void Compare(benchmark::State& state, const std::string& label, std::function<void()> ours,
             std::function<void()> glib) {
  bench_rounds::Rounds rounds;
  rounds.Add("ours", [&] { return bench_rounds::SecondsOf(ours); });
  rounds.Add("glib", [&] { return bench_rounds::SecondsOf(glib); });
  for (auto _ : state) rounds.RunRound();
  bench_rounds::ReportCosts(state, rounds, "_ms", 1e3);
  bench_rounds::ReportRatio(state, rounds, "ours", "glib", "ratio", label + ", ours / GLib");
}

void Utf8ToUtf16(benchmark::State& state, bool mixed) {
  const std::string text = Text(mixed);
  Compare(
      state, std::string("UTF-8 to UTF-16, 4 MiB ") + (mixed ? "mixed" : "ASCII"),
      [&] {
        std::u16string out = cef_string_util::Utf8ToUtf16(text.data(), text.size());
        benchmark::DoNotOptimize(out.data());
      },
      [&] {
        gunichar2* out = g_utf8_to_utf16(text.data(), static_cast<glong>(text.size()), nullptr,
                                         nullptr, nullptr);
        benchmark::DoNotOptimize(out);
        g_free(out);
      });
}

void Utf16ToUtf8(benchmark::State& state, bool mixed) {
  const std::string utf8 = Text(mixed);
  const std::u16string text = cef_string_util::Utf8ToUtf16(utf8.data(), utf8.size());
  Compare(
      state, std::string("UTF-16 to UTF-8, 4 MiB ") + (mixed ? "mixed" : "ASCII"),
      [&] {
        std::string out = cef_string_util::Utf16ToUtf8(text.data(), text.size());
        benchmark::DoNotOptimize(out.data());
      },
      [&] {
        gchar* out = g_utf16_to_utf8(reinterpret_cast<const gunichar2*>(text.data()),
                                     static_cast<glong>(text.size()), nullptr, nullptr, nullptr);
        benchmark::DoNotOptimize(out);
        g_free(out);
      });
}

void BM_Utf8ToUtf16Ascii(benchmark::State& s) { Utf8ToUtf16(s, false); }
void BM_Utf8ToUtf16Mixed(benchmark::State& s) { Utf8ToUtf16(s, true); }
void BM_Utf16ToUtf8Ascii(benchmark::State& s) { Utf16ToUtf8(s, false); }
void BM_Utf16ToUtf8Mixed(benchmark::State& s) { Utf16ToUtf8(s, true); }

#define CEF_STRING_BENCH(f) \
  BENCHMARK(f)->Iterations(kRounds)->UseRealTime()->Unit(benchmark::kMillisecond)
CEF_STRING_BENCH(BM_Utf8ToUtf16Ascii);
CEF_STRING_BENCH(BM_Utf8ToUtf16Mixed);
CEF_STRING_BENCH(BM_Utf16ToUtf8Ascii);
CEF_STRING_BENCH(BM_Utf16ToUtf8Mixed);

}  // namespace

ZUMOVA_BENCH_MAIN();
