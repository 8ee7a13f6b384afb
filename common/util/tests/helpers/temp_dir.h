/*
 * Test helpers for a private temporary folder that is deleted with all its contents on
 * destruction, plus whole-file binary write and read.
 */
#ifndef COMMON_UTIL_TESTS_HELPERS_TEMP_DIR_H_
#define COMMON_UTIL_TESTS_HELPERS_TEMP_DIR_H_

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

// A fresh folder under the temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zumova-test-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in the buffer in place, so pattern becomes the created path; on
    // failure, path_ is set to an empty string.
    path_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~TempDir() {
    // The error_code overloads keep the destructor from throwing.
    std::error_code ec;
    // Give back permissions a test took away so everything can be removed.
    for (auto it = std::filesystem::recursive_directory_iterator(
             path_, std::filesystem::directory_options::skip_permission_denied, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      ::chmod(it->path().c_str(), 0755);
    }
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // Joins the folder and the name with a single '/', giving the path of an entry inside the
  // folder.
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline void WriteFile(const std::string& path, const std::string& bytes) {
  // The temporary stream is flushed and closed at the end of the statement.
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

#endif  // COMMON_UTIL_TESTS_HELPERS_TEMP_DIR_H_
