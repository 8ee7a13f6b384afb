/*
 * Runs a function in a forked child that sees a private tmpfs of a chosen size, and fills a disk
 * until ENOSPC. The child writes one status byte plus text into a pipe. The parent reads the pipe
 * to its end, reaps the child and turns the byte into mounted.
 */
#include "testing/support/small_disk.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>

namespace testing_support {
namespace {

// The child's first byte says whether the disk was there.
constexpr char kRan = 'R';
constexpr char kNoDisk = 'N';

void Answer(int fd, char how, const std::string& text) {
  // The status byte goes first: kRan and "ok" become "Rok".
  const std::string bytes = how + text;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

std::string Why(const char* step) { return std::string(step) + ": " + std::strerror(errno); }

}  // namespace

SmallDiskRun RunOnASmallDisk(const std::string& mount_point, size_t bytes,
                             const std::function<std::string()>& body) {
  int fds[2];
  // Failures of pipe or fork report mounted true, so the test treats the text as a failure instead
  // of skipping.
  if (::pipe2(fds, O_CLOEXEC) != 0) return {true, Why("pipe")};
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return {true, Why("fork")};
  }
  if (child == 0) {
    ::close(fds[0]);
    const std::string options = "size=" + std::to_string(bytes);
    // Without a mount namespace the child still exits 0 with kNoDisk, which the parent turns into
    // mounted false, so the test skips.
    if (::unshare(CLONE_NEWNS) != 0) {
      Answer(fds[1], kNoDisk, Why("no mount namespace of its own (unshare)"));
      ::_exit(0);
    }
    // Mounts made here stay here.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        (::mkdir(mount_point.c_str(), 0700) != 0 && errno != EEXIST) ||
        ::mount("tmpfs", mount_point.c_str(), "tmpfs", 0, options.c_str()) != 0) {
      Answer(fds[1], kNoDisk, Why("no tmpfs can be mounted here"));
      ::_exit(0);
    }
    std::string text;
    try {
      text = body();
    } catch (const std::exception& e) {
      text = std::string("the body threw: ") + e.what();
    }
    Answer(fds[1], kRan, text);
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string answer;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    answer.append(buffer, static_cast<size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // A child that was killed, exited nonzero or wrote nothing counts as mounted with this message,
  // so the test fails instead of skipping.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || answer.empty()) {
    return {true, "the child on the small disk ended without an answer (status " +
                      std::to_string(status) + ")"};
  }
  return {answer[0] == kRan, answer.substr(1)};
}

bool FillTheDisk(const std::string& file) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  static const char kBlock[4096] = {1};
  bool full = false;
  for (;;) {
    const ssize_t n = ::write(fd, kBlock, sizeof kBlock);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Only ENOSPC counts as full; any other write error returns false.
      full = errno == ENOSPC;
      break;
    }
    if (n == 0) break;
  }
  ::close(fd);
  return full;
}

}  // namespace testing_support
