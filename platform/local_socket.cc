#include "platform/local_socket.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

namespace platform {
namespace {

constexpr size_t kMaxSocketPath = sizeof(sockaddr_un::sun_path) - 1;

// Closes `fd` keeping errno as it was.
void CloseKeepingErrno(int fd) {
  const int error = errno;
  ::close(fd);
  errno = error;
}

bool SetBlocking(int fd, bool blocking) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return false;
  const int wanted = blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK;
  return wanted == flags || ::fcntl(fd, F_SETFL, wanted) == 0;
}

// SO_SNDTIMEO bounds how long a blocking connect(2) waits for room in the
// listener's queue; a zero time means without limit.
bool SetSendTimeout(int fd, int64_t ms) {
  struct timeval limit = {};
  limit.tv_sec = static_cast<time_t>(ms / 1000);
  limit.tv_usec = static_cast<suseconds_t>(ms % 1000 * 1000);
  return ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) == 0;
}

// connect(2) on the blocking socket `fd`, waiting for a full queue until
// `deadline`: the kernel wakes the wait when the listener accepts, so it
// needs no polling.
bool ConnectWaiting(int fd, const LocalSocketAddress& address, const Deadline& deadline) {
  for (;;) {
    const int64_t left = deadline.Remaining().count();
    if (left == 0) {
      errno = EAGAIN;
      return false;
    }
    if (!SetSendTimeout(fd, left == INT64_MAX ? 0 : left)) return false;
    if (::connect(fd, address.get(), address.length()) == 0) return true;
    // An interrupted or timed-out connect leaves the socket unconnected,
    // ready for another try.
    if (errno != EINTR && errno != EAGAIN) return false;
  }
}

}  // namespace

std::string HashedSocketName(const std::string& prefix, const std::string& key) {
  gchar* digest = g_compute_checksum_for_data(
      G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(key.data()), key.size());
  const std::string name = prefix + std::string(digest, 24);
  g_free(digest);
  return name;
}

LocalSocketAddress::LocalSocketAddress(const std::string& folder, const std::string& name)
    : path_(folder + "/" + name) {
  address_.sun_family = AF_UNIX;
  if (folder.empty() || name.empty() || name == "." || name == ".." ||
      name.find('/') != std::string::npos || name.find('\0') != std::string::npos) {
    error_ = EINVAL;
    return;
  }
  std::string target = path_;
  if (target.size() > kMaxSocketPath) {
    folder_fd_ = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder_fd_ < 0) {
      error_ = errno;
      return;
    }
    target = "/proc/self/fd/" + std::to_string(folder_fd_) + "/" + name;
    if (target.size() > kMaxSocketPath) {
      Close();
      error_ = ENAMETOOLONG;
      return;
    }
  }
  std::memcpy(address_.sun_path, target.c_str(), target.size() + 1);
  length_ = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + target.size() + 1);
}

LocalSocketAddress::~LocalSocketAddress() { Close(); }

LocalSocketAddress::LocalSocketAddress(LocalSocketAddress&& other) noexcept
    : path_(std::move(other.path_)),
      address_(other.address_),
      length_(other.length_),
      folder_fd_(other.folder_fd_),
      error_(other.error_) {
  other.folder_fd_ = -1;
  other.length_ = 0;
  other.error_ = EBADF;
}

LocalSocketAddress& LocalSocketAddress::operator=(LocalSocketAddress&& other) noexcept {
  if (this != &other) {
    Close();
    path_ = std::move(other.path_);
    address_ = other.address_;
    length_ = other.length_;
    folder_fd_ = other.folder_fd_;
    error_ = other.error_;
    other.folder_fd_ = -1;
    other.length_ = 0;
    other.error_ = EBADF;
  }
  return *this;
}

void LocalSocketAddress::Close() {
  if (folder_fd_ >= 0) ::close(folder_fd_);
  folder_fd_ = -1;
}

int ConnectLocalSocket(const LocalSocketAddress& address, int type, const Deadline& deadline) {
  if (!address.valid()) {
    errno = address.error();
    return -1;
  }
  const bool nonblocking = (type & SOCK_NONBLOCK) != 0;
  const int fd = ::socket(AF_UNIX, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // A try without waiting first: mostly the queue has room.
  bool connected = ::connect(fd, address.get(), address.length()) == 0;
  if (!connected && errno == EAGAIN && !deadline.Passed()) {
    connected = SetBlocking(fd, true) && ConnectWaiting(fd, address, deadline);
    // The time limit must not stay on the socket's sends.
    connected = connected && SetSendTimeout(fd, 0);
  }
  if (!connected || !SetBlocking(fd, !nonblocking)) {
    CloseKeepingErrno(fd);
    return -1;
  }
  return fd;
}

LocalListener::~LocalListener() { Close(); }

LocalListener::LocalListener(LocalListener&& other) noexcept
    : fd_(other.fd_),
      error_(other.error_),
      path_(std::move(other.path_)),
      lock_(std::move(other.lock_)) {
  other.fd_ = -1;
}

LocalListener& LocalListener::operator=(LocalListener&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    error_ = other.error_;
    path_ = std::move(other.path_);
    lock_ = std::move(other.lock_);
    other.fd_ = -1;
  }
  return *this;
}

LocalListener LocalListener::Listen(const LocalSocketAddress& address, int type, int backlog,
                                    unsigned options) {
  LocalListener listener;
  if (!address.valid()) {
    listener.error_ = address.error();
    return listener;
  }
  FileLock lock = FileLock::TryAcquire(address.path() + kLockSuffix);
  if (!lock.held()) {
    listener.error_ = lock.error();
    return listener;
  }
  // Only the lock's holder gets here: a socket file there now was left by a
  // holder that ended without removing it.
  struct stat st = {};
  if (::lstat(address.path().c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) {
    ::unlink(address.path().c_str());
  }
  const int fd = ::socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
  const int on = 1;
  // The socket file takes its mode from the socket at bind time, so it is
  // never open to others, not even for a moment.
  if (fd < 0 || ::fchmod(fd, 0600) != 0 ||
      ((options & kPassCredentials) &&
       ::setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0) ||
      ::bind(fd, address.get(), address.length()) != 0) {
    listener.error_ = errno;
    if (fd >= 0) ::close(fd);
    return listener;
  }
  if (::listen(fd, backlog) != 0) {
    listener.error_ = errno;
    ::unlink(address.path().c_str());
    ::close(fd);
    return listener;
  }
  listener.fd_ = fd;
  listener.path_ = address.path();
  listener.lock_ = std::move(lock);
  return listener;
}

bool LocalListener::name_taken() const { return fd_ < 0 && error_ == EWOULDBLOCK; }

void LocalListener::Close() {
  if (fd_ >= 0) {
    ::unlink(path_.c_str());
    ::close(fd_);
  }
  fd_ = -1;
  lock_ = FileLock();
}

}  // namespace platform
