#include "platform/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

void CollapseCrLf(std::string* text) {
  std::string& s = *text;
  size_t out = 0;
  for (size_t in = 0; in < s.size(); ++in) {
    if (s[in] == '\r' && in + 1 < s.size() && s[in + 1] == '\n') continue;
    s[out++] = s[in];
  }
  s.resize(out);
}

bool ReadTextFile(const std::string& path, std::string* text, uint64_t* file_size) {
  text->clear();
  // Non-blocking so that a FIFO in the file's place fails the check below
  // instead of waiting for a writer; reads of a regular file never block.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  if (file_size) *file_size = static_cast<uint64_t>(st.st_size);
  if (st.st_size > 0) text->reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text->append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  CollapseCrLf(text);
  return true;
}

}  // namespace platform
