#ifndef TESTING_SUPPORT_WHOLE_FILE_H_
#define TESTING_SUPPORT_WHOLE_FILE_H_

#include <fstream>
#include <sstream>
#include <string>

namespace testing_support {

// Whole-file reads and writes of the tests, bytes as they are; a file that
// cannot be read reads as "".
inline std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline void WriteWholeFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace testing_support

#endif  // TESTING_SUPPORT_WHOLE_FILE_H_
