/*
 * Copies a regular file into a target created with O_EXCL, so an existing target fails. Data moves
 * in 64 KiB blocks, and any failure unlinks the target so that no partial copy stays.
 */
#include "platform/file_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/win_error.h"
#include "platform/write_all.h"

namespace platform {
namespace {

int FileError(int err) { return Win32ErrorFromErrno(err, ErrnoSubject::kFile); }

}  // namespace

int CopyFileNoOverwrite(const std::string& from, const std::string& to) {
  // O_NONBLOCK keeps a FIFO from blocking the open; it is refused below.
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (in < 0) return FileError(errno);
  struct stat st {};
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    // When fstat fails, st stays zeroed and the error becomes EINVAL.
    int err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    ::close(in);
    return FileError(err);
  }
  int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777);
  if (out < 0) {
    int err = errno;
    ::close(in);
    return FileError(err);
  }
  int err = 0;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      err = errno;
      break;
    }
    if (n == 0) break;
    if (!WriteAll(out, buf, static_cast<size_t>(n))) {
      // EIO is used when WriteAll leaves errno at 0.
      err = errno ? errno : EIO;
      break;
    }
  }
  // close can report a delayed write error, which is kept only when nothing failed earlier.
  if (::close(out) != 0 && err == 0) err = errno;
  ::close(in);
  if (err != 0) {
    ::unlink(to.c_str());
    return FileError(err);
  }
  return 0;
}

}  // namespace platform
