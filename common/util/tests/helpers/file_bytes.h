#ifndef COMMON_UTIL_TESTS_HELPERS_FILE_BYTES_H_
#define COMMON_UTIL_TESTS_HELPERS_FILE_BYTES_H_

#include <fstream>
#include <string>

// Whole-file writes and reads of the tests, bytes as they are.
inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

#endif  // COMMON_UTIL_TESTS_HELPERS_FILE_BYTES_H_
