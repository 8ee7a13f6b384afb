/*
 * Times several contenders in rounds. In each round every contender is called once, with the
 * starting contender rotating, and each cost is kept per round. Ratios are taken round by round
 * and summarised by median, quartiles and range. ReportRatio sets a benchmark counter and keeps
 * one text line per label in a process-wide list. RunBenchmarks prints those lines after all
 * benchmarks have run.
 */
#include "bench/common/interleaved_rounds.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace bench_rounds {

namespace {

// The value at fraction `at` (0..1) of sorted `values`, between neighbours.
double Quantile(const std::vector<double>& values, double at) {
  // Linear interpolation: with 4 sorted values at 0.5, position is 1.5, halfway between values[1]
  // and values[2]. Callers must pass a non-empty vector.
  const double position = at * static_cast<double>(values.size() - 1);
  const size_t below = static_cast<size_t>(position);
  // At `at` = 1 the position is the last index, and this clamp keeps `above` in range.
  const size_t above = std::min(below + 1, values.size() - 1);
  const double weight = position - static_cast<double>(below);
  return values[below] + (values[above] - values[below]) * weight;
}

struct RatioLine {
  std::string label;
  std::string text;
};

// A static list, so lines reported by separate benchmark functions survive until PrintRatios runs.
std::vector<RatioLine>& KeptLines() {
  static std::vector<RatioLine> lines;
  return lines;
}

}  // namespace

Spread SpreadOf(std::vector<double> values) {
  Spread spread;
  if (values.empty()) return spread;
  // `values` is taken by value, so sorting does not change the caller's data.
  std::sort(values.begin(), values.end());
  spread.count = values.size();
  spread.min = values.front();
  spread.max = values.back();
  spread.q1 = Quantile(values, 0.25);
  spread.median = Quantile(values, 0.5);
  spread.q3 = Quantile(values, 0.75);
  return spread;
}

std::vector<double> PerRoundRatios(const std::vector<double>& a, const std::vector<double>& b) {
  std::vector<double> ratios;
  // Unpaired extra rounds are dropped, and so is any round where `b` is not positive, so the ratio
  // count can be smaller than the round count.
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    if (b[i] > 0) ratios.push_back(a[i] / b[i]);
  }
  return ratios;
}

void Rounds::Add(std::string name, Work work) {
  contenders_.push_back({std::move(name), std::move(work), {}});
}

void Rounds::RunRound() {
  const size_t n = contenders_.size();
  for (size_t i = 0; i < n; ++i) {
    // The start rotates: with 3 contenders the orders are 0,1,2 then 1,2,0 then 2,0,1, so no
    // contender always runs first.
    Contender& contender = contenders_[(rounds_ + i) % n];
    contender.costs.push_back(contender.work());
  }
  ++rounds_;
}

const std::vector<double>& Rounds::Costs(const std::string& name) const { return Find(name).costs; }

double Rounds::MedianCost(const std::string& name) const { return SpreadOf(Costs(name)).median; }

std::vector<std::string> Rounds::names() const {
  std::vector<std::string> names;
  for (const Contender& contender : contenders_) names.push_back(contender.name);
  return names;
}

std::vector<double> Rounds::Ratios(const std::string& a, const std::string& b) const {
  return PerRoundRatios(Find(a).costs, Find(b).costs);
}

const Rounds::Contender& Rounds::Find(const std::string& name) const {
  for (const Contender& contender : contenders_) {
    if (contender.name == name) return contender;
  }
  std::fprintf(stderr, "no contender named %s\n", name.c_str());
  // An unknown name, such as a misspelling in a report call, stops the program.
  std::abort();
}

void ReportCosts(benchmark::State& state, const Rounds& rounds, const std::string& suffix,
                 double scale) {
  for (const std::string& name : rounds.names()) {
    // Median cost times scale: 0.0025 s with a scale of 1e3 and suffix "_ms" gives 2.5.
    state.counters[name + suffix] = rounds.MedianCost(name) * scale;
  }
}

void ReportRatio(benchmark::State& state, const std::string& key, const std::string& label,
                 const std::vector<double>& ratios, const std::string& note) {
  const Spread s = SpreadOf(ratios);
  state.counters[key] = s.median;
  char text[256];
  // snprintf cuts the text at 255 characters.
  std::snprintf(text, sizeof(text), "%.3f (quartiles %.3f-%.3f, range %.3f-%.3f, %zu rounds)",
                s.median, s.q1, s.q3, s.min, s.max, s.count);
  std::string line = label + ": " + text;
  if (!note.empty()) line += " " + note;
  auto& lines = KeptLines();
  // Reporting the same label again replaces its text, so the list keeps one line per label in the
  // order labels were first reported.
  auto kept = std::find_if(lines.begin(), lines.end(),
                           [&](const RatioLine& l) { return l.label == label; });
  if (kept != lines.end()) {
    kept->text = line;
  } else {
    lines.push_back({label, line});
  }
}

void ReportRatio(benchmark::State& state, const Rounds& rounds, const std::string& a,
                 const std::string& b, const std::string& key, const std::string& label,
                 const std::string& note) {
  ReportRatio(state, key, label, rounds.Ratios(a, b), note);
}

void PrintRatios() {
  if (KeptLines().empty()) return;
  std::printf("\nmedian of per-round ratios (contenders interleaved in each round):\n");
  for (const RatioLine& line : KeptLines()) std::printf("  %s\n", line.text.c_str());
  std::fflush(stdout);
}

int RunBenchmarks(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Unrecognised arguments end the program with 1 before any benchmark runs.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  // The ratio lines are printed after the library's own results.
  PrintRatios();
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench_rounds
