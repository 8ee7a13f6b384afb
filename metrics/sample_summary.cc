/*
 * Turns one period's samples into a sum, a count, an average and a comma-joined series, and maps a
 * vendor word and line code to a supplier code. Empty input gives zeros and an empty series.
 */
#include "metrics/sample_summary.h"

#include "metrics/qoe_key_names.h"
#include "metrics/qoe_record.h"

namespace qoe {

SampleSummary<int64_t> summarizeInt64Samples(const std::vector<int64_t>& samples) {
  SampleSummary<int64_t> summary;
  // Summed as unsigned so overflow wraps instead of being undefined; it is converted back to int64
  // at the end.
  uint64_t sum = 0;
  for (int64_t sample : samples) {
    sum += static_cast<uint64_t>(sample);
    appendInt64(summary.series, sample);
    summary.series += ',';
  }
  // Drops the trailing comma, so samples {3, -1} give the series "3,-1", sum 2 and average 1.
  if (!summary.series.empty()) summary.series.pop_back();
  summary.sum = static_cast<int64_t>(sum);
  summary.count = static_cast<int64_t>(samples.size());
  // The count guard avoids dividing by zero. Integer division truncates, so {1, 2} averages 1 and
  // {-3} averages -3.
  if (summary.count > 0) summary.avg = summary.sum / summary.count;
  return summary;
}

SampleSummary<double> summarizeDoubleSamples(const std::vector<double>& samples) {
  SampleSummary<double> summary;
  for (double sample : samples) {
    summary.sum += sample;
    // {0.5, 1.0} gives the series "0.500000,1.000000", sum 1.5 and average 0.75.
    appendDouble(summary.series, sample);
    summary.series += ',';
  }
  if (!summary.series.empty()) summary.series.pop_back();
  summary.count = static_cast<int64_t>(samples.size());
  if (summary.count > 0) summary.avg = summary.sum / static_cast<double>(summary.count);
  return summary;
}

int32_t supplierCode(const std::string& vendor, int32_t lineCode) {
  using namespace QoEKeyNames;
  if (vendor == kVendorDby) {
    switch (lineCode) {
      case 1:
        return 2;
      case 2:
        return 4;
      case 3:
        return 7;
      case 4:
        return 6;
      default:
        return -1;
    }
  }
  if (vendor == kVendorTencent) return 3;
  if (vendor == kVendorZm) {
    if (lineCode == 1) return 8;
    if (lineCode == 2) return 9;
    return -1;
  }
  if (vendor == kVendorAgora) return 0;
  // Any other vendor word, including an empty one, gives -1.
  return -1;
}

}  // namespace qoe
