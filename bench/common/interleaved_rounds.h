#ifndef BENCH_COMMON_INTERLEAVED_ROUNDS_H_
#define BENCH_COMMON_INTERLEAVED_ROUNDS_H_

// Side-by-side measurement for every benchmark here. A busy machine changes
// speed from one second to the next, so a project run and its reference run
// far apart compare two machines. Instead, contenders run in rounds (one run
// of each, one straight after the other) and the result is the median of the
// per-round ratios, printed with its spread.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace bench_rounds {

// Median and spread of a sample.
struct Spread {
  double median = 0;
  double q1 = 0;  // lower quartile
  double q3 = 0;  // upper quartile
  double min = 0;
  double max = 0;
  size_t count = 0;
};

// The spread of `values`; quartiles interpolate between neighbours. All
// zero for no values.
Spread SpreadOf(std::vector<double> values);

// a[i] / b[i] for every round both have, leaving out rounds where b is not
// positive.
std::vector<double> PerRoundRatios(const std::vector<double>& a, const std::vector<double>& b);

// Seconds that `work` takes.
template <typename Work>
double SecondsOf(Work&& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Named contenders, each a piece of work answering its cost for one run
// (seconds, or any measure where less is better).
class Rounds {
 public:
  using Work = std::function<double()>;

  void Add(std::string name, Work work);

  // One run of every contender, one after the other. The first to run turns
  // by one each round, so no contender always runs first or always follows
  // the same one.
  void RunRound();

  // The cost of `name` in every round so far.
  const std::vector<double>& Costs(const std::string& name) const;
  // The median of those costs.
  double MedianCost(const std::string& name) const;
  // The per-round ratios of `a`'s cost over `b`'s.
  std::vector<double> Ratios(const std::string& a, const std::string& b) const;
  size_t rounds() const { return rounds_; }
  std::vector<std::string> names() const;

 private:
  struct Contender {
    std::string name;
    Work work;
    std::vector<double> costs;
  };
  const Contender& Find(const std::string& name) const;

  std::vector<Contender> contenders_;
  size_t rounds_ = 0;
};

// Puts every contender's median cost, times `scale`, on `state` as the
// counter "<name><suffix>".
void ReportCosts(benchmark::State& state, const Rounds& rounds, const std::string& suffix,
                 double scale);

// Puts the median ratio on `state` as the counter `key`, and keeps a line
// "`label`: median (spread)" followed by `note`, printed by PrintRatios. A
// benchmark that runs again replaces its earlier line of the same label.
void ReportRatio(benchmark::State& state, const std::string& key, const std::string& label,
                 const std::vector<double>& ratios, const std::string& note = std::string());
void ReportRatio(benchmark::State& state, const Rounds& rounds, const std::string& a,
                 const std::string& b, const std::string& key, const std::string& label,
                 const std::string& note = std::string());

// Prints every line ReportRatio kept, in the order first reported.
void PrintRatios();

// A benchmark program's main: runs the benchmarks the command line selects,
// then prints the ratios.
int RunBenchmarks(int argc, char** argv);

}  // namespace bench_rounds

#define ZUMOVA_BENCH_MAIN()                                                           \
  int main(int argc, char** argv) { return bench_rounds::RunBenchmarks(argc, argv); } \
  int main(int, char**)

#endif  // BENCH_COMMON_INTERLEAVED_ROUNDS_H_
