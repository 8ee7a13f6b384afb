/*
 * Tests LocalSocketAddress, LocalListener, ConnectLocalSocket and HashedSocketName on Unix-domain
 * sockets in folders below a temporary folder. An address is built from a folder and a file name.
 * The cases show several things: folders far longer than the 108 bytes of sun_path still work; a
 * listener leaves a socket file with mode 0600 that Close removes; a second listener on a live
 * name is refused, while a file left by a killed listener is taken over; and each failure reports
 * a specific errno. The last test checks that a connect into a full queue waits until its
 * deadline, and which flags the connected descriptor keeps.
 */
#include "platform/local_socket.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/socket_peer.h"
#include "testing/support/temp_folder.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

class LocalSocketTest : public ::testing::Test {
 protected:
  // A folder below the test's folder, made with its parents.
  std::string MakeFolder(const std::string& below) const {
    const std::string folder = dir_ + "/" + below;
    fs::create_directories(folder);
    return folder;
  }

  testing_support::TempFolder folder_;
  const std::string dir_ = folder_.path();
};

// Accepts one waiting connection of `listener` (blocking).
int AcceptOne(const LocalListener& listener) {
  // Waits with no deadline until the listener reports a pending connection, then accepts it with
  // close-on-exec; returns -1 if the poll did not report exactly one ready descriptor.
  struct pollfd p = {listener.fd(), POLLIN, 0};
  if (PollUntil(&p, 1, Deadline::Never()) != 1) return -1;
  return ::accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC);
}

// True only for a socket file at `path` itself (lstat, so never through a link); fills `mode` with
// its permission bits when asked.
bool IsSocketFile(const std::string& path, mode_t* mode = nullptr) {
  struct stat st = {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return false;
  if (mode) *mode = st.st_mode & 07777;
  return true;
}

TEST(HashedSocketNameTest, OneShortNamePerKey) {
  // The first 24 hex digits of SHA-256("abc").
  EXPECT_EQ(HashedSocketName("wnd_", "abc"), "wnd_ba7816bf8f01cfea414140de");
  EXPECT_EQ(HashedSocketName("wnd_", "abc"), HashedSocketName("wnd_", "abc"));
  // 24 hex digits are 12 bytes of the digest, so a name is the prefix plus 24 characters whatever
  // the key's length: 2 + 24 here for a 10000-character key.
  EXPECT_EQ(HashedSocketName("p_", std::string(10000, 'k')).size(), 2u + 24u);
  // The whole key counts, past a NUL too.
  EXPECT_NE(HashedSocketName("p_", std::string("a\0b", 3)),
            HashedSocketName("p_", std::string("a\0c", 3)));
  // Backslash and slash are not treated as the same: the key is hashed exactly as given.
  EXPECT_NE(HashedSocketName("p_", "Folder\\Name"), HashedSocketName("p_", "Folder/Name"));
}

TEST_F(LocalSocketTest, ListensAndConnectsInAFolderOfAnyLength) {
  const struct {
    const char* what;
    std::string folder;
  } kCases[] = {
      {"a short folder", MakeFolder("s")},
      // As long as a runtime folder may be.
      {"a 150-character folder", MakeFolder(std::string(150 - dir_.size() - 1, 'r'))},
      {"a folder below a long temporary folder",
       MakeFolder(std::string(200, 't') + "/" + std::string(200, 'u') + "/sockets")},
  };
  // Confirms the padding arithmetic: dir_, its slash and the run of 'r' add up to exactly 150
  // characters.
  ASSERT_EQ(kCases[1].folder.size(), 150u);
  const std::string name = HashedSocketName("wnd_", "title");
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const LocalSocketAddress address(c.folder, name);
    ASSERT_TRUE(address.valid()) << std::strerror(address.error());
    // The socket file's mode must not depend on the umask.
    const mode_t old_mask = ::umask(0);
    LocalListener listener = LocalListener::Listen(address, SOCK_STREAM, 4);
    ::umask(old_mask);
    ASSERT_TRUE(listener.listening()) << std::strerror(listener.error());

    mode_t mode = 0;
    // The file must appear at folder/name itself, whatever route the code takes to reach a long
    // folder.
    ASSERT_TRUE(IsSocketFile(c.folder + "/" + name, &mode)) << "not in the real folder";
    EXPECT_EQ(mode, 0600u);

    // A second address of its own, as another process would make.
    const LocalSocketAddress other(c.folder, name);
    const int client =
        ConnectLocalSocket(other, SOCK_STREAM, Deadline::After(std::chrono::seconds(5)));
    ASSERT_GE(client, 0) << std::strerror(errno);
    const int server = AcceptOne(listener);
    ASSERT_GE(server, 0);
    // The accepted peer runs as this process's effective user.
    EXPECT_TRUE(PeerIsUser(server, ::geteuid(), nullptr));
    EXPECT_EQ(::write(client, "x", 1), 1);
    char byte = 0;
    EXPECT_EQ(::read(server, &byte, 1), 1);
    EXPECT_EQ(byte, 'x');
    ::close(server);
    ::close(client);

    // Close removes the socket file, so the next case starts with no file at its name.
    listener.Close();
    EXPECT_FALSE(IsSocketFile(c.folder + "/" + name));
  }
}

TEST_F(LocalSocketTest, ASecondListenerIsRefusedAndLeavesTheFirstIntact) {
  const LocalSocketAddress address(MakeFolder("f"), "name");
  const LocalListener first = LocalListener::Listen(address, SOCK_SEQPACKET, 4);
  ASSERT_TRUE(first.listening());

  // A live socket at the name makes Listen fail, with name_taken set and EWOULDBLOCK as the error,
  // instead of unlinking the file.
  const LocalListener second = LocalListener::Listen(address, SOCK_SEQPACKET, 4);
  EXPECT_FALSE(second.listening());
  EXPECT_TRUE(second.name_taken());
  EXPECT_EQ(second.error(), EWOULDBLOCK);

  // The first one's socket was neither removed nor replaced.
  const int client =
      ConnectLocalSocket(address, SOCK_SEQPACKET, Deadline::After(std::chrono::seconds(5)));
  ASSERT_GE(client, 0) << std::strerror(errno);
  const int server = AcceptOne(first);
  EXPECT_GE(server, 0);
  ::close(server);
  ::close(client);
}

// A process that listens at `folder`/`name` until it is killed; its pid
// once it listens, else -1.
pid_t StartListener(const std::string& folder, const std::string& name) {
  int ready[2];
  if (::pipe(ready) != 0) return -1;
  const pid_t pid = ::fork();
  // The child never returns: it reports through the pipe whether it listens, then pauses until
  // killed, keeping the listener open.
  if (pid == 0) {
    const LocalListener listener =
        LocalListener::Listen(LocalSocketAddress(folder, name), SOCK_STREAM, 4);
    ::write(ready[1], listener.listening() ? "1" : "0", 1);
    for (;;) ::pause();
  }
  char answer = 0;
  // A read of 0 bytes and an answer of '0' both mean no listener; the child is then killed and
  // reaped so no process is left behind.
  const bool listening = ::read(ready[0], &answer, 1) == 1 && answer == '1';
  ::close(ready[0]);
  ::close(ready[1]);
  if (listening) return pid;
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  return -1;
}

TEST_F(LocalSocketTest, ASocketLeftByAKilledListenerIsReplaced) {
  const std::string folder = MakeFolder(std::string(120, 'k'));
  const std::string name = HashedSocketName("pipe_", "Crash\\Pipe");
  const pid_t owner = StartListener(folder, name);
  ASSERT_GT(owner, 0);
  const LocalSocketAddress address(folder, name);
  // While the owner lives, Listen reports name_taken.
  EXPECT_TRUE(LocalListener::Listen(address, SOCK_STREAM, 4).name_taken());

  ::kill(owner, SIGKILL);
  ::waitpid(owner, nullptr, 0);
  ASSERT_TRUE(IsSocketFile(folder + "/" + name)) << "the killed owner's file stays";
  // errno is cleared so the check sees what the connect set; a 0 ms deadline leaves no time to
  // wait.
  errno = 0;
  EXPECT_EQ(ConnectLocalSocket(address, SOCK_STREAM, Deadline::After(std::chrono::milliseconds(0))),
            -1);
  EXPECT_EQ(errno, ECONNREFUSED);

  // The file left by the killed owner refuses connections, so Listen replaces it instead of
  // reporting the name as taken.
  const LocalListener listener = LocalListener::Listen(address, SOCK_STREAM, 4);
  ASSERT_TRUE(listener.listening()) << std::strerror(listener.error());
  const int client =
      ConnectLocalSocket(address, SOCK_STREAM, Deadline::After(std::chrono::seconds(5)));
  ASSERT_GE(client, 0) << std::strerror(errno);
  const int server = AcceptOne(listener);
  EXPECT_GE(server, 0);
  ::close(server);
  ::close(client);
}

TEST_F(LocalSocketTest, WhatCannotBeReachedSaysWhy) {
  const std::string folder = MakeFolder("f");
  const std::string long_folder = MakeFolder(std::string(150, 'l'));
  {
    // A socket file that no one listens on any more.
    const LocalSocketAddress stale(folder, "stale");
    // The socket is bound but closed without listen, so its file exists but connects are refused.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(::bind(fd, stale.get(), stale.length()), 0);
    ::close(fd);
  }
  const struct {
    const char* what;
    std::string folder, name;
    int error;
  } kCases[] = {
      {"no socket file", folder, "missing", ENOENT},
      {"a socket no one listens on", folder, "stale", ECONNREFUSED},
      {"a missing long folder", long_folder + "/missing", "name", ENOENT},
      {"a name too long for either form", long_folder, std::string(100, 'n'), ENAMETOOLONG},
      {"an empty name", folder, "", EINVAL},
      {"a name with a slash", folder, "a/b", EINVAL},
      {"a dot", folder, ".", EINVAL},
      {"two dots", folder, "..", EINVAL},
  };
  // Each case must fail to connect with its errno. An address already found invalid when built
  // reports the same error and makes Listen fail with it too.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const LocalSocketAddress address(c.folder, c.name);
    errno = 0;
    EXPECT_EQ(
        ConnectLocalSocket(address, SOCK_STREAM, Deadline::After(std::chrono::milliseconds(100))),
        -1);
    EXPECT_EQ(errno, c.error);
    if (!address.valid()) {
      EXPECT_EQ(address.error(), c.error);
      EXPECT_EQ(LocalListener::Listen(address, SOCK_STREAM, 4).error(), c.error);
    }
  }
}

// Whether thread `tid` of this process is inside connect(2).
bool InConnect(pid_t tid) {
  // The first field of this /proc file is the number of the system call the thread is blocked in,
  // so SYS_connect shows it is waiting inside connect.
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
  long number = -1;
  return (in >> number) && number == SYS_connect;
}

TEST_F(LocalSocketTest, AConnectWaitsForRoomUntilItsDeadline) {
  const LocalSocketAddress address(MakeFolder(std::string(130, 'q')), "queue");
  // With a backlog of 0 one waiting connection fills the queue.
  const LocalListener listener = LocalListener::Listen(address, SOCK_STREAM | SOCK_NONBLOCK, 0);
  ASSERT_TRUE(listener.listening());
  // This connection takes the one queue slot, and the listener leaves it unaccepted until the loop
  // below.
  const int first =
      ConnectLocalSocket(address, SOCK_STREAM, Deadline::After(std::chrono::milliseconds(0)));
  ASSERT_GE(first, 0) << std::strerror(errno);

  const Deadline short_wait = Deadline::After(std::chrono::milliseconds(50));
  errno = 0;
  // The queue is full, so the connect gives up with EAGAIN, and only once its 50 ms have passed.
  EXPECT_EQ(ConnectLocalSocket(address, SOCK_STREAM, short_wait), -1);
  EXPECT_EQ(errno, EAGAIN);
  EXPECT_TRUE(short_wait.Passed()) << "gave up before its deadline";

  // The same wait is run with a blocking and with a non-blocking socket type: either must wait for
  // room, then return a socket with the requested blocking mode.
  for (const int type : {int{SOCK_STREAM}, SOCK_STREAM | SOCK_NONBLOCK}) {
    SCOPED_TRACE(type);
    const Deadline deadline = Deadline::After(std::chrono::minutes(10));
    std::atomic<pid_t> tid{0};
    int waited = -1;
    std::thread waiting([&] {
      // The thread's kernel id is published so the main thread can watch its /proc entry until it
      // is inside connect.
      tid = static_cast<pid_t>(::syscall(SYS_gettid));
      waited = ConnectLocalSocket(address, type, deadline);
    });
    while (tid == 0 || !InConnect(tid)) std::this_thread::yield();
    // Taking the waiting connection off makes room for the one in connect.
    const int taken = ::accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC);
    waiting.join();
    ASSERT_GE(waited, 0) << std::strerror(errno);
    EXPECT_FALSE(deadline.Passed());
    const bool nonblocking = (::fcntl(waited, F_GETFL) & O_NONBLOCK) != 0;
    EXPECT_EQ(nonblocking, (type & SOCK_NONBLOCK) != 0);
    EXPECT_TRUE(::fcntl(waited, F_GETFD) & FD_CLOEXEC);
    // The value is preset to 1 s 1 µs so the checks see what getsockopt writes; zero means no time
    // limit from the connect is left on sends.
    struct timeval send_limit = {1, 1};
    socklen_t size = sizeof send_limit;
    ASSERT_EQ(::getsockopt(waited, SOL_SOCKET, SO_SNDTIMEO, &send_limit, &size), 0);
    EXPECT_EQ(send_limit.tv_sec, 0);
    EXPECT_EQ(send_limit.tv_usec, 0) << "the connect's time limit stayed on the sends";
    ::close(taken);
    // Now `waited` fills the queue, as `first` did.
    ::close(waited);
  }
  ::close(first);
}

}  // namespace
}  // namespace platform
