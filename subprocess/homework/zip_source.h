#ifndef SUBPROCESS_HOMEWORK_ZIP_SOURCE_H_
#define SUBPROCESS_HOMEWORK_ZIP_SOURCE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// The archive file, open for reading. Positions given to ReadAt are file
// positions; the reader adds the initial offset or the bytes before the
// archive itself.
class ZipSource {
 public:
  // Opens `path` for reading; null when it cannot be opened.
  static std::unique_ptr<ZipSource> OpenFile(const std::string& path);

  // Takes `fd`; the initial offset is its current position. A regular file
  // is seekable; anything else (a pipe, a socket) is not.
  explicit ZipSource(int fd);
  ~ZipSource();
  ZipSource(const ZipSource&) = delete;
  ZipSource& operator=(const ZipSource&) = delete;

  bool seekable() const { return seekable_; }
  int fd() const { return fd_; }
  bool read_error() const { return read_error_; }
  int64_t initial_offset() const { return initial_offset_; }
  void set_initial_offset(int64_t offset) { initial_offset_ = offset; }

  // The file's size; -1 when it is not seekable or cannot be measured.
  int64_t FileSize() const;

  // Reads exactly `size` bytes at file position `position`. False (and the
  // read error set) when the source cannot seek or fewer bytes came.
  bool ReadAt(int64_t position, void* out, size_t size);
  // Reads `want` bytes at `position`, or fewer where the file ends, but at
  // least `need`: the bytes read, or -1 (and the read error set).
  int64_t ReadAtLeast(int64_t position, void* out, size_t need, size_t want);

 private:
  int fd_;
  bool seekable_ = false;
  bool read_error_ = false;
  int64_t initial_offset_ = 0;
};

// Reads exactly `size` bytes at `position` of `fd`, by position only (so
// threads can share the descriptor); false when fewer came.
bool ReadFullyAt(int fd, int64_t position, void* out, size_t size);

#endif  // SUBPROCESS_HOMEWORK_ZIP_SOURCE_H_
