/*
 * File and record helpers shared by the analytics tests. NumberedRecords and BatchOf build the
 * exact texts a consumer sends, so tests compare whole batches as strings:
 * BatchOf(NumberedRecords(0, 2), 0, 2) gives "[{\"n\":0},{\"n\":1}]".
 */
#include "common/util/analytics/tests/test_data.h"

#include <fstream>
#include <sstream>

namespace analytics_test {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void WriteFile(const std::string& path, const std::string& content) {
  // trunc replaces any earlier contents rather than appending.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

std::vector<std::string> NumberedRecords(int first, int count) {
  std::vector<std::string> records;
  for (int i = first; i < first + count; ++i)
    records.push_back("{\"n\":" + std::to_string(i) + "}");
  return records;
}

std::string BatchOf(const std::vector<std::string>& records, size_t first, size_t count) {
  std::string batch = "[";
  for (size_t i = first; i < first + count; ++i) {
    if (i > first) batch += ",";
    // at() throws when first + count runs past the end of records.
    batch += records.at(i);
  }
  return batch + "]";
}

}  // namespace analytics_test
