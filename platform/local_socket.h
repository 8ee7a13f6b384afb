#ifndef PLATFORM_LOCAL_SOCKET_H_
#define PLATFORM_LOCAL_SOCKET_H_

#include <sys/socket.h>
#include <sys/un.h>

#include <string>

#include "platform/deadline.h"
#include "platform/file_lock.h"

namespace platform {

// `prefix` + the first 24 hex digits (96 bits) of the SHA-256 of `key`: a
// socket name of one short length for keys of any length or content.
std::string HashedSocketName(const std::string& prefix, const std::string& key);

// Where the Unix socket `name` in `folder` is bound or reached, whatever the
// folder's length. A socket address holds 107 bytes; a longer path goes
// through an O_PATH fd of the folder as "/proc/self/fd/<fd>/<name>", which
// the kernel resolves at bind and connect time, so the socket file lands in
// the real folder. The fd is kept open while this object lives. Move-only.
class LocalSocketAddress {
 public:
  // `name` is one plain path component.
  LocalSocketAddress(const std::string& folder, const std::string& name);
  ~LocalSocketAddress();
  LocalSocketAddress(LocalSocketAddress&& other) noexcept;
  LocalSocketAddress& operator=(LocalSocketAddress&& other) noexcept;
  LocalSocketAddress(const LocalSocketAddress&) = delete;
  LocalSocketAddress& operator=(const LocalSocketAddress&) = delete;

  // errno when there is no address: EINVAL for a bad name, ENAMETOOLONG
  // when even the short form does not fit, or why the folder cannot be
  // opened.
  bool valid() const { return error_ == 0; }
  int error() const { return error_; }
  // folder + "/" + name, for file operations and messages.
  const std::string& path() const { return path_; }
  const struct sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&address_); }
  socklen_t length() const { return length_; }

 private:
  void Close();

  std::string path_;
  struct sockaddr_un address_ = {};
  socklen_t length_ = 0;
  int folder_fd_ = -1;  // only when the path does not fit the address
  int error_ = 0;
};

// A new socket of `type` (SOCK_STREAM or SOCK_SEQPACKET; SOCK_NONBLOCK as
// the answer should be; it is always close-on-exec) connected to
// `address`. While the listener's queue is full it waits, until
// `deadline`, for the listener to take one off. -1 with errno: ENOENT (no
// socket), ECONNREFUSED (no one listens), EAGAIN (the queue stayed full).
int ConnectLocalSocket(const LocalSocketAddress& address, int type, const Deadline& deadline);

// A listening Unix socket that owns its name. The owner holds a lock file
// beside the socket (path + kLockSuffix) for as long as it listens: a second
// listener of the name is refused while the first lives, and a socket file
// left by one that ended without removing it is replaced, safely, as only
// the lock's holder removes it. The socket file is made 0600. Move-only;
// when it goes, the socket file is removed and the socket closed before
// the lock is let go, so the next owner never sees this one's file.
class LocalListener {
 public:
  static constexpr char kLockSuffix[] = ".lock";
  // Options of Listen.
  enum : unsigned {
    // SO_PASSCRED before listen(2): every connection accepted carries its
    // sender's credentials with each message.
    kPassCredentials = 1,
  };

  // Not listening.
  LocalListener() = default;
  ~LocalListener();
  LocalListener(LocalListener&& other) noexcept;
  LocalListener& operator=(LocalListener&& other) noexcept;
  LocalListener(const LocalListener&) = delete;
  LocalListener& operator=(const LocalListener&) = delete;

  // Listens at `address` on a new socket of `type` (SOCK_STREAM or
  // SOCK_SEQPACKET, SOCK_NONBLOCK if wanted; always close-on-exec).
  static LocalListener Listen(const LocalSocketAddress& address, int type, int backlog,
                              unsigned options = 0);

  bool listening() const { return fd_ >= 0; }
  // Another listener holds the name.
  bool name_taken() const;
  // errno of the failure (EWOULDBLOCK when the name is taken); 0 while
  // listening.
  int error() const { return error_; }
  int fd() const { return fd_; }
  const std::string& path() const { return path_; }

  // Stops listening: removes the socket file, closes the socket, then lets
  // go of the name.
  void Close();

 private:
  int fd_ = -1;
  int error_ = 0;
  std::string path_;
  FileLock lock_;
};

}  // namespace platform

#endif  // PLATFORM_LOCAL_SOCKET_H_
