#ifndef FUZZ_INPUT_FILE_H_
#define FUZZ_INPUT_FILE_H_

// For targets whose reader takes a file: each input becomes the file `name`
// in a private folder made once per run and removed when the run ends.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace fuzz {

class InputFile {
 public:
  explicit InputFile(const std::string& name) {
    char folder[] = "/tmp/zumova_fuzz_XXXXXX";
    if (!mkdtemp(folder)) abort();
    folder_ = folder;
    path_ = folder_ + "/" + name;
  }
  ~InputFile() {
    unlink(path_.c_str());
    // Readers may leave a side file (a rename's temporary) behind.
    unlink((path_ + ".new").c_str());
    rmdir(folder_.c_str());
  }

  const std::string& path() const { return path_; }

  void Write(const uint8_t* data, size_t size) const {
    FILE* f = std::fopen(path_.c_str(), "wb");
    if (!f) abort();
    if (size && std::fwrite(data, 1, size, f) != size) abort();
    std::fclose(f);
  }

 private:
  std::string folder_;
  std::string path_;
};

}  // namespace fuzz

#endif  // FUZZ_INPUT_FILE_H_
