#ifndef COMMON_UTIL_ANALYTICS_TESTS_TEST_DATA_H_
#define COMMON_UTIL_ANALYTICS_TESTS_TEST_DATA_H_

#include <string>
#include <vector>

namespace analytics_test {

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);

// "{\"n\":<i>}" for i in [first, first + count).
std::vector<std::string> NumberedRecords(int first, int count);

// The batch text of records [first, first + count) of `records`.
std::string BatchOf(const std::vector<std::string>& records, size_t first, size_t count);

}  // namespace analytics_test

#endif  // COMMON_UTIL_ANALYTICS_TESTS_TEST_DATA_H_
