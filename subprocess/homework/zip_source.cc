/*
 * Wraps one descriptor for positioned reads of an archive. The constructor decides whether it can
 * seek and where it starts, and the reads use pread, so the descriptor's own position never moves.
 * A failed read sets read_error_, and nothing here clears it again. ReadFullyAt reads the same way
 * with no object and no flag.
 */
#include "subprocess/homework/zip_source.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::unique_ptr<ZipSource> ZipSource::OpenFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  return std::make_unique<ZipSource>(fd);
}

ZipSource::ZipSource(int fd) : fd_(fd) {
  struct stat st;
  seekable_ = ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode);
  if (seekable_) {
    const off_t at = ::lseek(fd_, 0, SEEK_CUR);
    // A failed lseek leaves the offset at 0 rather than storing its -1.
    initial_offset_ = at < 0 ? 0 : at;
  }
}

ZipSource::~ZipSource() {
  if (fd_ >= 0) ::close(fd_);
}

int64_t ZipSource::FileSize() const {
  if (!seekable_) return -1;
  struct stat st;
  if (::fstat(fd_, &st) != 0) return -1;
  return st.st_size;
}

bool ZipSource::ReadAt(int64_t position, void* out, size_t size) {
  return ReadAtLeast(position, out, size, size) >= 0;
}

int64_t ZipSource::ReadAtLeast(int64_t position, void* out, size_t need, size_t want) {
  if (!seekable_ || position < 0) {
    read_error_ = true;
    return -1;
  }
  auto* bytes = static_cast<char*>(out);
  size_t done = 0;
  while (done < want) {
    // An interrupted call is retried; end of file (0) or any other error stops the loop early, and
    // only then is the count checked against need.
    const ssize_t n = ::pread(fd_, bytes + done, want - done, position + done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  // For example, with need 22 and want 64 and the file ending 30 bytes past position, done is 30
  // and 30 is returned.
  if (done < need) {
    read_error_ = true;
    return -1;
  }
  return static_cast<int64_t>(done);
}

// Unlike ReadAtLeast, this does not check seekability, and it records no error.
bool ReadFullyAt(int fd, int64_t position, void* out, size_t size) {
  auto* bytes = static_cast<char*>(out);
  while (size > 0) {
    const ssize_t n = ::pread(fd, bytes, size, position);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    position += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}
