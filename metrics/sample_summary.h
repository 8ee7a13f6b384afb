#ifndef METRICS_SAMPLE_SUMMARY_H_
#define METRICS_SAMPLE_SUMMARY_H_

#include <cstdint>
#include <string>
#include <vector>

namespace qoe {

// Sum, count, average and the comma-separated series of one period's samples.
template <typename T>
struct SampleSummary {
  T sum = 0;
  int64_t count = 0;
  T avg = 0;
  std::string series;
};

// Integer sums wrap modulo 2^64; the average truncates toward zero.
SampleSummary<int64_t> summarizeInt64Samples(const std::vector<int64_t>& samples);
SampleSummary<double> summarizeDoubleSamples(const std::vector<double>& samples);

// The supplier code of a vendor word and line code.
int32_t supplierCode(const std::string& vendor, int32_t lineCode);

}  // namespace qoe

#endif  // METRICS_SAMPLE_SUMMARY_H_
