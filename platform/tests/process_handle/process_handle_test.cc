/*
 * Tests ProcessHandle, which holds a pidfd for one process, against forked children that pause
 * until killed. Handles are opened by pid, by pid plus a start time from ProcessStartTime, or from
 * the peer of a Unix socket, then waited on, signalled, moved, duplicated and adopted. Each test
 * reaps its own children with waitpid, since a handle sees a child end without reaping it.
 */
#include "platform/process_handle.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/process_stat.h"

namespace platform {
namespace {

// A child that waits to be killed; its pid.
pid_t StartPausedChild() {
  // The child pauses forever and so ends only by a signal such as KillAndReap's SIGKILL; a failed
  // fork returns -1, which callers assert against.
  const pid_t pid = ::fork();
  if (pid == 0) {
    for (;;) ::pause();
  }
  return pid;
}

// Reaping after the kill leaves no zombie and frees the pid.
void KillAndReap(pid_t pid) {
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

bool IsCloseOnExec(int fd) {
  const int flags = ::fcntl(fd, F_GETFD);
  // An fcntl failure counts as not close-on-exec.
  return flags >= 0 && (flags & FD_CLOEXEC);
}

TEST(ProcessHandleTest, FollowsAChildUntilItEnds) {
  const pid_t child = StartPausedChild();
  ASSERT_GT(child, 0);
  ProcessHandle handle = ProcessHandle::Open(child);
  ASSERT_TRUE(handle.valid()) << std::strerror(errno);
  EXPECT_EQ(handle.pid(), child);
  EXPECT_TRUE(IsCloseOnExec(handle.fd()));

  EXPECT_FALSE(handle.HasEnded());
  // The short wait must time out with the child alive, and the deadline must have passed, so
  // WaitForEnd did not give up early.
  const Deadline short_wait = Deadline::After(std::chrono::milliseconds(20));
  EXPECT_FALSE(handle.WaitForEnd(short_wait));
  EXPECT_TRUE(short_wait.Passed());

  EXPECT_TRUE(handle.Signal(SIGKILL));
  EXPECT_TRUE(handle.WaitForEnd(Deadline::Never()));
  // The end is seen as soon as the child dies, before waitpid reaps it, and still after.
  EXPECT_TRUE(handle.HasEnded()) << "not reaped yet, and ended all the same";
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  EXPECT_TRUE(handle.HasEnded());
  // Once reaped, signalling fails with ESRCH instead of reaching a process that later takes the
  // pid.
  errno = 0;
  EXPECT_FALSE(handle.Signal(SIGKILL));
  EXPECT_EQ(errno, ESRCH);
}

TEST(ProcessHandleTest, OpensOnlyTheProcessMeant) {
  const pid_t child = StartPausedChild();
  ASSERT_GT(child, 0);
  const unsigned long long start = ProcessStartTime(child);
  ASSERT_NE(start, 0u);
  // This child is killed and reaped after its start time is read, giving a pid and start time of a
  // process that no longer runs.
  const pid_t gone = StartPausedChild();
  ASSERT_GT(gone, 0);
  const unsigned long long gone_start = ProcessStartTime(gone);
  KillAndReap(gone);

  const struct {
    const char* what;
    pid_t pid;
    unsigned long long start_time;
    int error;  // 0: opened
  } kCases[] = {
      {"the same process", child, start, 0},
      {"a later process of that pid", child, start + 1, ESRCH},
      {"an unread start time", child, 0, EINVAL},
      {"an ended and reaped process", gone, gone_start, ESRCH},
      {"no pid", 0, start, EINVAL},
      {"a negative pid", -1, start, EINVAL},
  };
  // A start time one more than the real one stands for the pid having been reused; a zero start
  // time or a non-positive pid is refused with EINVAL.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    errno = 0;
    const ProcessHandle handle = ProcessHandle::OpenIfStartedAt(c.pid, c.start_time);
    EXPECT_EQ(handle.valid(), c.error == 0);
    if (c.error != 0) {
      EXPECT_EQ(errno, c.error);
    }
  }
  errno = 0;
  EXPECT_FALSE(ProcessHandle::Open(gone).valid());
  EXPECT_EQ(errno, ESRCH);
  KillAndReap(child);
}

// The server end of a connection from a child process, and that child.
struct Connection {
  int fd = -1;
  pid_t child = -1;
  pid_t holder = -1;  // the grandchild the child passed its socket to
};

// The child connects, hands its socket on to a grandchild that keeps it
// open, tells its pid and ends.
Connection ConnectFromChildThatPassesItOn() {
  Connection c;
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  struct sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  const std::string name = "zumova-process-handle-test-" + std::to_string(::getpid());
  // The zero byte left at the start of sun_path makes the name abstract, so no file is created;
  // the pid in the name keeps concurrent runs apart.
  std::memcpy(address.sun_path + 1, name.data(), name.size());  // abstract name
  // The length covers the family, the leading zero byte and the name with no terminator.
  const socklen_t length = static_cast<socklen_t>(sizeof(sa_family_t) + 1 + name.size());
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::listen(listener, 1) != 0) {
    ::close(listener);
    return c;
  }
  c.child = ::fork();
  if (c.child == 0) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) ::_exit(1);
    // The grandchild inherits the connected socket and keeps it open by pausing, while the child
    // sends the grandchild's pid and exits.
    const pid_t holder = ::fork();
    if (holder == 0) {
      for (;;) ::pause();
    }
    ::write(fd, &holder, sizeof holder);
    ::_exit(0);
  }
  c.fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  ::close(listener);
  // A short read leaves holder at -1, which the test asserts against.
  if (c.fd >= 0 && ::read(c.fd, &c.holder, sizeof c.holder) != sizeof c.holder) c.holder = -1;
  return c;
}

TEST(ProcessHandleTest, APeerIsTheProcessThatConnectedNotTheOneHoldingTheSocket) {
  const Connection c = ConnectFromChildThatPassesItOn();
  ASSERT_GE(c.fd, 0);
  ASSERT_GT(c.holder, 0);
  // Opened while it lives, so the kill below reaches the holder itself.
  const ProcessHandle holder = ProcessHandle::Open(c.holder);
  ASSERT_TRUE(holder.valid());

  // The peer is the child that connected, not the holder that still has the socket open.
  const ProcessHandle peer = ProcessHandle::OpenPeer(c.fd);
  ASSERT_TRUE(peer.valid()) << std::strerror(errno);
  EXPECT_EQ(peer.pid(), c.child);
  EXPECT_TRUE(IsCloseOnExec(peer.fd()));
  // The socket is still open in the holder, and the peer has ended.
  EXPECT_TRUE(peer.WaitForEnd(Deadline::Never()));
  EXPECT_FALSE(holder.HasEnded());

  ::waitpid(c.child, nullptr, 0);
  // The holder is not this test's child, so it is ended through its handle and not reaped here.
  EXPECT_TRUE(holder.Signal(SIGKILL));
  EXPECT_TRUE(holder.WaitForEnd(Deadline::Never()));
  ::close(c.fd);

  const int unconnected = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // An unconnected socket has no peer, so no handle opens.
  EXPECT_FALSE(ProcessHandle::OpenPeer(unconnected).valid());
  ::close(unconnected);
}

TEST(ProcessHandleTest, EachPidfdIsClosedOnceByItsLastOwner) {
  const pid_t child = StartPausedChild();
  ASSERT_GT(child, 0);
  ProcessHandle first = ProcessHandle::Open(child);
  ASSERT_TRUE(first.valid());
  const int fd = first.fd();

  // Moving hands over the descriptor and leaves the source empty; Duplicate then gives a new
  // close-on-exec descriptor for the same pid.
  ProcessHandle moved = std::move(first);
  EXPECT_FALSE(first.valid());
  EXPECT_EQ(moved.fd(), fd);
  ProcessHandle copy = moved.Duplicate();
  ASSERT_TRUE(copy.valid());
  EXPECT_NE(copy.fd(), fd);
  EXPECT_EQ(copy.pid(), child);
  EXPECT_TRUE(IsCloseOnExec(copy.fd()));

  moved = ProcessHandle();  // closes the moved pidfd
  // Assigning an empty handle closed the old descriptor, so fcntl on that number fails.
  EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
  // A pidfd taken over from elsewhere belongs to its handle from then on.
  const int inherited = ::fcntl(copy.fd(), F_DUPFD_CLOEXEC, 0);
  ASSERT_GE(inherited, 0);
  {
    const ProcessHandle adopted = ProcessHandle::Adopt(inherited, child);
    EXPECT_EQ(adopted.fd(), inherited);
    EXPECT_EQ(adopted.pid(), child);
    EXPECT_FALSE(adopted.HasEnded());
  }
  // Leaving the block closed the adopted descriptor.
  EXPECT_EQ(::fcntl(inherited, F_GETFD), -1);
  errno = 0;
  // Adopting -1 gives an empty handle and sets EBADF.
  EXPECT_FALSE(ProcessHandle::Adopt(-1, child).valid());
  EXPECT_EQ(errno, EBADF);
  EXPECT_TRUE(copy.Signal(SIGKILL));
  EXPECT_TRUE(copy.WaitForEnd(Deadline::Never()));
  ::waitpid(child, nullptr, 0);

  // A default handle counts as ended, refuses signals and duplicates only to another empty handle.
  const ProcessHandle empty;
  EXPECT_TRUE(empty.HasEnded());
  EXPECT_FALSE(empty.Signal(0));
  EXPECT_FALSE(empty.Duplicate().valid());
}

}  // namespace
}  // namespace platform
