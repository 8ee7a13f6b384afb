/*
 * Creates a uniquely named folder under the system temp directory with mkdtemp, which gives it
 * mode 0700, and removes it recursively on destruction, ignoring errors. operator/ joins a name
 * onto the folder, and the two helpers read or write a whole file in binary.
 */
#ifndef CRASH_REPORT_TESTS_SUPPORT_TEMP_FOLDER_H_
#define CRASH_REPORT_TESTS_SUPPORT_TEMP_FOLDER_H_

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// A private (0700) folder that is removed with everything in it.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "crashreport_XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  // A file that cannot be opened yields an empty string.
  out << in.rdbuf();
  return out.str();
}

inline void WriteWholeFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

#endif  // CRASH_REPORT_TESTS_SUPPORT_TEMP_FOLDER_H_
