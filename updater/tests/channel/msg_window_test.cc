#include "updater/msg_window.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>

#include <errno.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/local_socket.h"
#include "platform/runtime_folder.h"
#include "testing/support/accept_hold.h"
#include "testing/support/debug_log_capture.h"
#include "testing/support/descriptor_exhaustion.h"
#include "testing/support/scoped_env.h"
#include "testing/support/second_user.h"
#include "testing/support/temp_folder.h"
#include "updater/copy_data.h"
#include "updater/logger.h"
#include "updater/named_event.h"
#include "updater/protocol.h"
#include "updater/tests/channel/connect_refusals.h"
#include "updater/tests/support/renovix_test_util.h"
#include "updater/tests/support/window_thread.h"

namespace {

using renovix_test::WindowThread;

std::string UniqueTitle(const char* what) {
  return std::string("wnd_app_") + what + "-" + std::to_string(getpid());
}

TEST(MsgWindow, RecordsArriveWithTheirLengthsAndAreCutAtAZeroByte) {
  const std::string title = UniqueTitle("records");
  WindowThread window(title);
  ASSERT_TRUE(window.created());
  intptr_t reply = 0;
  helper::CopyDataRecord five(4, "hello");
  ASSERT_TRUE(helper::SendCopyDataMessage(title, five.data(), 1000, &reply));
  EXPECT_EQ(reply, 1);
  helper::CopyDataRecord empty(8, nullptr);
  ASSERT_TRUE(helper::SendCopyDataMessage(title, empty.data(), 1000, &reply));
  const char inner_zero[] = "ab\0cd";
  ASSERT_TRUE(helper::SendCopyDataMessage(title, helper::CopyData{9, 6, inner_zero}, 1000, &reply));

  auto records = window.records();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].id, 4u);
  EXPECT_EQ(records[0].size, 6u);
  EXPECT_EQ(records[0].text, "hello");
  EXPECT_EQ(records[1].size, 0u);
  EXPECT_EQ(records[1].text, "");
  EXPECT_EQ(records[2].text, "ab");
}

TEST(MsgWindow, OneWindowPerTitleAndNoWindowMeansTheRecordIsLost) {
  const std::string title = UniqueTitle("single");
  {
    WindowThread first(title);
    ASSERT_TRUE(first.created());
    helper::Logger::instance().configure("window_test", helper::kLogError);
    testing_support::DebugLogCapture out;
    helper::MsgWindow second;
    EXPECT_FALSE(second.create(title));
    EXPECT_FALSE(second.isWindow());
    EXPECT_TRUE(out.ContainsPart("helper::MsgWindow::create(")) << "a failed window is logged";
    helper::Logger::instance().configure("", 0);
  }
  intptr_t reply = 0;
  helper::CopyDataRecord record(4, "x");
  EXPECT_FALSE(helper::SendCopyDataMessage(title, record.data(), 1000, &reply));
  // The title is free again once the window is gone.
  helper::MsgWindow again;
  EXPECT_TRUE(again.create(title));
}

// The runtime folder's lock files must be regular files: a FIFO in the place
// of a window's lock or of a named event's holds neither.
TEST(MsgWindow, LocksThatAreNoRegularFilesAreNotTaken) {
  const std::string title = UniqueTitle("fifo");
  const std::string window_lock =
      helper::WindowSocketAddress(title).path() + platform::LocalListener::kLockSuffix;
  const std::string event = "event_fifo-" + std::to_string(getpid());
  const std::string event_lock = platform::UserRuntimeFolder() + "/" + event;
  for (const std::string& lock : {window_lock, event_lock})
    ASSERT_EQ(mkfifo(lock.c_str(), 0600), 0) << lock;
  helper::MsgWindow window;
  helper::NamedEvent marker;
  bool created = false;
  EXPECT_FALSE(window.create(title));
  EXPECT_FALSE(marker.create(event, &created));

  for (const std::string& lock : {window_lock, event_lock}) unlink(lock.c_str());
  EXPECT_TRUE(window.create(title));
  EXPECT_TRUE(marker.create(event, &created));
  EXPECT_TRUE(created);
  marker.close();
  unlink(event_lock.c_str());
}

TEST(MsgWindow, SenderGivesUpWhenTheWindowIsNotServiced) {
  const std::string title = UniqueTitle("stalled");
  helper::MsgWindow window;  // made on this thread, which never runs its loop here
  ASSERT_TRUE(window.create(title));
  intptr_t reply = 0;
  helper::CopyDataRecord record(4, "x");
  EXPECT_FALSE(helper::SendCopyDataMessage(title, record.data(), 50, &reply));
}

TEST(MsgWindow, WindowNamesDifferByTitleAndLieInThePrivateRuntimeFolder) {
  const std::string a = helper::WindowSocketAddress("wnd_app_a").path();
  EXPECT_EQ(a.rfind(platform::UserRuntimeFolder() + "/", 0), 0u) << a;
  EXPECT_NE(a, helper::WindowSocketAddress("wnd_app_b").path());
  EXPECT_EQ(helper::WindowSocketAddress("wnd_app_\xE4\xB8\xAD").path(),
            helper::WindowSocketAddress("wnd_app_\xE4\xB8\xAD").path());
  // Any title has a name of one short length.
  EXPECT_EQ(helper::WindowSocketAddress(std::string(5000, 'x')).path().size(), a.size());
}

TEST(MsgWindow, SocketLeftBehindByAnEndedWindowIsTakenOver) {
  const std::string title = UniqueTitle("stale");
  {
    const platform::LocalSocketAddress target = helper::WindowSocketAddress(title);
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(bind(fd, target.get(), target.length()), 0);
    close(fd);  // the file stays, nobody listens
  }
  WindowThread window(title);
  ASSERT_TRUE(window.created());
  intptr_t reply = 0;
  helper::CopyDataRecord record(4, "x");
  EXPECT_TRUE(helper::SendCopyDataMessage(title, record.data(), 5000, &reply));
}

// A private folder of this test whose path is `length` characters long, or
// one character below the test's folder when TMPDIR is already longer.
class LongFolder {
 public:
  explicit LongFolder(size_t length)
      : path_(
            root_ /
            std::string(std::max(length, root_.path().size() + 2) - root_.path().size() - 1, 'l')) {
    chmod(root_.path().c_str(), 0755);  // the folder itself decides who may enter
    mkdir(path_.c_str(), 0700);
  }
  const std::string& path() const { return path_; }

 private:
  testing_support::TempFolder root_;
  std::string path_;
};

// Records get through whatever the length of the folders the user's
// environment names.
TEST(MsgWindow, WindowsWorkWithLongRuntimeAndTemporaryFolders) {
  LongFolder runtime(150), tmp(120), data(120);
  struct Case {
    const char* what;
    std::string xdg_runtime, tmpdir, data;
  } cases[] = {
      {"150-character XDG_RUNTIME_DIR", runtime.path(), "", ""},
      {"long TMPDIR, no XDG_RUNTIME_DIR", "", tmp.path(), ""},
      {"long TMPDIR and data folder, no XDG_RUNTIME_DIR", "", tmp.path(), data.path()},
  };
  for (const Case& c : cases) {
    testing_support::ScopedEnv xdg("XDG_RUNTIME_DIR");
    if (!c.xdg_runtime.empty()) setenv("XDG_RUNTIME_DIR", c.xdg_runtime.c_str(), 1);
    testing_support::ScopedEnv tmpdir("TMPDIR", c.tmpdir);
    testing_support::ScopedEnv data_home("XDG_DATA_HOME");
    if (!c.data.empty()) setenv("XDG_DATA_HOME", c.data.c_str(), 1);
    const std::string title = UniqueTitle("long");
    const std::string path = helper::WindowSocketAddress(title).path();
    ASSERT_EQ(path.rfind(platform::UserRuntimeFolder() + "/", 0), 0u) << c.what;
    {
      WindowThread window(title);
      ASSERT_TRUE(window.created()) << c.what;
      // Bound in the runtime folder itself, whatever its length.
      EXPECT_TRUE(std::filesystem::is_socket(path)) << c.what;
      intptr_t reply = 0;
      helper::CopyDataRecord record(4, c.what);
      EXPECT_TRUE(helper::SendCopyDataMessage(title, record.data(), 5000, &reply)) << c.what;
      ASSERT_EQ(window.records().size(), 1u) << c.what;
      EXPECT_EQ(window.records()[0].text, c.what);
    }
  }
}

// Runs `create` in `pairs` pairs of forked processes that start together,
// and answers how many pairs did not end with exactly one window. Each
// process holds what it made until both have tried.
template <typename Prepare>
int PairsWithoutExactlyOneWindow(const std::string& title, int pairs, Prepare prepare) {
  int wrong = 0;
  for (int i = 0; i < pairs; ++i) {
    prepare();
    int go[2], done[2], results[2];
    if (pipe(go) != 0 || pipe(done) != 0 || pipe(results) != 0) return pairs;
    pid_t children[2];
    for (pid_t& child : children) {
      child = fork();
      if (child == 0) {
        char byte;
        close(go[1]);
        close(done[1]);
        read(go[0], &byte, 1);  // both start at once
        helper::MsgWindow window;
        const char made = window.create(title) ? 1 : 0;
        write(results[1], &made, 1);
        read(done[0], &byte, 1);  // ends when the test closes it
        _exit(0);
      }
    }
    close(go[0]);
    close(done[0]);
    close(results[1]);
    close(go[1]);  // go
    int made = 0;
    char byte;
    for (int k = 0; k < 2 && read(results[0], &byte, 1) == 1; ++k) made += byte;
    close(done[1]);
    close(results[0]);
    for (pid_t child : children) waitpid(child, nullptr, 0);
    if (made != 1) ++wrong;
  }
  return wrong;
}

TEST(MsgWindow, TwoWindowsOfOneTitleNeverBothExist) {
  helper::Logger::instance().configure("", 0);
  const std::string title = UniqueTitle("race");
  const platform::LocalSocketAddress target = helper::WindowSocketAddress(title);
  EXPECT_EQ(PairsWithoutExactlyOneWindow(title, 100, [] {}), 0) << "without a stale socket";
  EXPECT_EQ(PairsWithoutExactlyOneWindow(title, 100,
                                         [&] {
                                           // What a window that was killed leaves behind.
                                           unlink(target.path().c_str());
                                           int fd = socket(AF_UNIX, SOCK_STREAM, 0);
                                           bind(fd, target.get(), target.length());
                                           close(fd);
                                         }),
            0)
      << "with a stale socket";
}

// A connected socket to the window of `title`, or -1.
int ConnectTo(const std::string& title) {
  const platform::LocalSocketAddress target = helper::WindowSocketAddress(title);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd >= 0 && connect(fd, target.get(), target.length()) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Whether the window closes `fd` without an answer within a generous bound
// (a guard against hanging, not a timing check).
bool ClosedWithoutAnswer(int fd) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, 20000) != 1) return false;
  char byte;
  return recv(fd, &byte, 1, MSG_DONTWAIT) == 0;
}

TEST(MsgWindow, SenderThatNeverFinishesItsRecordIsDropped) {
  const std::string title = UniqueTitle("partial");
  WindowThread window(title, /*record_timeout_ms=*/50);
  ASSERT_TRUE(window.created());
  const int fd = ConnectTo(title);
  ASSERT_GE(fd, 0);
  helper::CopyDataRecord record(4, "never all of it");
  const std::string frame = helper::EncodeCopyDataFrame(record.data());
  ASSERT_EQ(send(fd, frame.data(), frame.size() - 3, MSG_NOSIGNAL),
            static_cast<ssize_t>(frame.size() - 3));
  EXPECT_TRUE(ClosedWithoutAnswer(fd));
  close(fd);
  EXPECT_TRUE(window.records().empty());
  // Whole records still arrive.
  intptr_t reply = 0;
  EXPECT_TRUE(helper::SendCopyDataMessage(title, record.data(), 5000, &reply));
  EXPECT_EQ(window.records().size(), 1u);
}

// The frame of a record of `claimed` bytes of which only `sent` follow.
std::string UnfinishedFrame(uint32_t claimed, size_t sent) {
  std::string frame(helper::kCopyDataHeaderSize, '\0');
  const uint64_t id = 4;
  std::memcpy(&frame[0], &id, sizeof id);
  std::memcpy(&frame[8], &claimed, sizeof claimed);
  return frame + std::string(sent, 'x');
}

// Sends all of `bytes` (blocking); false when the peer dropped the
// connection first.
bool SendAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Whether the window still holds `fd` open (no end seen on it).
bool StillHeld(int fd) {
  char byte;
  return recv(fd, &byte, 1, MSG_DONTWAIT) < 0 && errno == EAGAIN;
}

TEST(MsgWindow, UnfinishedRecordsHoldABoundedNumberOfBytes) {
  const std::string title = UniqueTitle("bytes");
  // The deadline for unfinished records is not what this test is about.
  WindowThread window(title, /*record_timeout_ms=*/600000);
  ASSERT_TRUE(window.created());
  // Two unfinished records of 15 MiB fit; a third would go past the total.
  const std::string big = UnfinishedFrame(helper::kMaxCopyDataBytes - 1, 15u << 20);
  int held[2];
  for (int& fd : held) {
    fd = ConnectTo(title);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(SendAll(fd, big));
  }
  const int third = ConnectTo(title);
  ASSERT_GE(third, 0);
  EXPECT_FALSE(SendAll(third, big)) << "the connection past the total was not dropped";
  close(third);
  for (int fd : held) {
    EXPECT_TRUE(StillHeld(fd));
    close(fd);
  }
  intptr_t reply = 0;
  helper::CopyDataRecord record(4, "after");
  EXPECT_TRUE(helper::SendCopyDataMessage(title, record.data(), 5000, &reply));
  ASSERT_EQ(window.records().size(), 1u);
  EXPECT_EQ(window.records()[0].text, "after");
}

// Lowers the process's descriptor limit until the end of the scope.
class DescriptorLimit {
 public:
  explicit DescriptorLimit(rlim_t limit) {
    getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit lowered = saved_;
    lowered.rlim_cur = limit;
    ok_ = setrlimit(RLIMIT_NOFILE, &lowered) == 0;
  }
  ~DescriptorLimit() { setrlimit(RLIMIT_NOFILE, &saved_); }
  bool ok() const { return ok_; }

 private:
  rlimit saved_{};
  bool ok_ = false;
};

// Senders that connect and never finish their record could hold every
// descriptor of the window's process, and the real sender was then refused.
TEST(MsgWindow, ARealSenderGetsThroughWhileSixtyUnfinishedConnectionsAreHeld) {
  const std::string title = UniqueTitle("crowd");
  DescriptorLimit limit(64);
  ASSERT_TRUE(limit.ok());
  WindowThread window(title);
  ASSERT_TRUE(window.created());
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  const std::string partial = UnfinishedFrame(100, 10);
  // Made before the fork: the child only makes async-signal-safe calls.
  const platform::LocalSocketAddress target = helper::WindowSocketAddress(title);
  const pid_t crowd = fork();
  if (crowd == 0) {
    // Its own, higher limit: the 60 connections are the window's problem.
    rlimit high{1024, 1024};
    setrlimit(RLIMIT_NOFILE, &high);
    close(ready[0]);
    close(done[1]);
    for (int i = 0; i < 60; ++i) {
      const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (connect(fd, target.get(), target.length()) == 0) {
        send(fd, partial.data(), partial.size(), MSG_NOSIGNAL);
      }
    }
    write(ready[1], "1", 1);
    char byte;
    read(done[0], &byte, 1);  // holds them until the test is over
    _exit(0);
  }
  ASSERT_GT(crowd, 0);
  close(ready[1]);
  close(done[0]);
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);

  intptr_t reply = 0;
  helper::CopyDataRecord record(4, "real");
  EXPECT_TRUE(helper::SendCopyDataMessage(title, record.data(), 5000, &reply));
  const auto records = window.records();
  EXPECT_EQ(records.size(), 1u);
  EXPECT_TRUE(!records.empty() && records[0].text == "real");
  close(done[1]);
  close(ready[0]);
  waitpid(crowd, nullptr, 0);
}

// A window on the test's own thread: it takes connections only while the
// test runs its context.
class HeldWindow : public helper::MsgWindow {
 public:
  static constexpr intptr_t kAnswer = 7;
  HeldWindow() : context_(g_main_context_new()) { g_main_context_push_thread_default(context_); }
  ~HeldWindow() override {
    destroy();
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }
  // Serves the window until `done` is set (by a thread that then wakes the
  // context).
  void ServeUntil(const std::atomic<bool>& done) {
    while (!done.load()) g_main_context_iteration(context_, TRUE);
  }
  GMainContext* context() const { return context_; }
  const std::vector<std::string>& texts() const { return texts_; }

  bool ProcessWindowMessage(uint32_t message, uintptr_t, intptr_t lParam, intptr_t& result,
                            uint32_t) override {
    if (message != helper::kWmCopyData) return false;
    texts_.push_back(helper::TextOfCopyData(*reinterpret_cast<const helper::CopyData*>(lParam)));
    result = kAnswer;
    return true;
  }

 private:
  GMainContext* context_;
  std::vector<std::string> texts_;
};

// The kernel refuses a connect at once while the queue of connections the
// window has not taken yet is full; the sender tries again until its time is
// up, and gets through once the window takes them.
TEST(MsgWindow, ASenderRefusedByAFullQueueGetsThroughOnceTheWindowTakesConnections) {
  const std::string title = UniqueTitle("full-queue");
  HeldWindow window;
  ASSERT_TRUE(window.create(title));
  const platform::LocalSocketAddress target = helper::WindowSocketAddress(title);
  std::vector<int> queued;
  bool full = false;
  for (int i = 0; i < 1024 && !full; ++i) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    queued.push_back(fd);
    if (connect(fd, target.get(), target.length()) != 0) {
      ASSERT_EQ(errno, EAGAIN);
      full = true;
    }
  }
  ASSERT_TRUE(full) << "the window's queue never filled";

  renovix_test::ConnectRefusals refusals(target.path());
  std::atomic<bool> done{false};
  bool sent = false;
  intptr_t reply = 0;
  std::thread sender([&] {
    helper::CopyDataRecord record(4, "through");
    sent = helper::SendCopyDataMessage(title, record.data(), 60000, &reply);
    done = true;
    renovix_test::ConnectRefusals::Wake();
    g_main_context_wakeup(window.context());
  });
  // Only once the sender has met the full queue does the window take
  // connections again.
  EXPECT_TRUE(refusals.WaitForRefusalOr(done, std::chrono::minutes(1)));
  window.ServeUntil(done);
  sender.join();
  EXPECT_TRUE(sent);
  EXPECT_EQ(reply, HeldWindow::kAnswer);
  EXPECT_EQ(window.texts(), std::vector<std::string>{"through"});
  for (int fd : queued) close(fd);
}

// With every descriptor of the process in use the waiting connection could
// not be taken off the queue, and the window woke again at once, for ever.
// After the refusal the window's next accept fails for want of a descriptor
// even with nothing waiting; a sender whose connection arrives just then,
// once descriptors are back, is served.
TEST(MsgWindow, WithNoDescriptorLeftAWaitingSenderIsRefusedAndServiceGoesOn) {
  const std::string title = UniqueTitle("emfile");
  WindowThread window(title);
  ASSERT_TRUE(window.created());
  const int sender = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(sender, 0);
  const platform::LocalSocketAddress target = helper::WindowSocketAddress(title);
  testing_support::AcceptHold after_refusal;

  testing_support::DescriptorExhaustion exhaustion(sender);
  ASSERT_TRUE(exhaustion.lowered());
  EXPECT_TRUE(exhaustion.exhausted());

  ASSERT_EQ(connect(sender, target.get(), target.length()), 0);
  EXPECT_TRUE(ClosedWithoutAnswer(sender));
  // The window's accept after the refusal has failed and waits to go on
  // until the next sender's connection is queued.
  EXPECT_TRUE(after_refusal.WaitUntilHeld(std::chrono::minutes(1)));

  ASSERT_TRUE(exhaustion.Release());
  close(sender);
  intptr_t reply = 0;
  helper::CopyDataRecord record(4, "after");
  EXPECT_TRUE(helper::SendCopyDataMessage(title, record.data(), 5000, &reply));
  EXPECT_EQ(window.records().size(), 1u);
}

// The real thing needs a second user: only root can become one here.
constexpr uid_t kOtherUid = 65534;

// Runs `body` in a child process of the second user and answers its exit
// code. Only async-signal-safe calls may run in `body`: this process has
// threads.
template <typename Body>
pid_t StartAsOtherUser(Body body) {
  pid_t child = fork();
  if (child == 0) {
    if (setresgid(kOtherUid, kOtherUid, kOtherUid) != 0 ||
        setresuid(kOtherUid, kOtherUid, kOtherUid) != 0) {
      _exit(10);
    }
    _exit(body());
  }
  return child;
}

int ExitCodeOf(pid_t child) {
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(MsgWindow, RecordFromAnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
  const std::string title = UniqueTitle("foreign-sender");
  WindowThread window(title);
  ASSERT_TRUE(window.created());
  const platform::LocalSocketAddress target = helper::WindowSocketAddress(title);
  helper::CopyDataRecord record(1, "quit now");
  std::string frame = helper::EncodeCopyDataFrame(record.data());

  pid_t child = StartAsOtherUser([&] {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (connect(fd, target.get(), target.length()) != 0) return 0;
    send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
    char reply[8];
    // Refused: the window closes the connection without an answer.
    return recv(fd, reply, sizeof reply, MSG_WAITALL) == 8 ? 1 : 0;
  });
  ASSERT_GE(child, 0);
  EXPECT_EQ(ExitCodeOf(child), 0);
  EXPECT_TRUE(window.records().empty());
}

// Another user makes the folders a shared-temporary-folder design would use
// and tries to take the window's own name; neither stops the window.
TEST(MsgWindow, AnotherUserTakingTheNameFirstDoesNotStopTheWindow) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
  testing_support::SecondUserFolder shared_tmp;
  if (!shared_tmp.ok()) GTEST_SKIP() << shared_tmp.why_not();
  chmod(shared_tmp.path().c_str(), 01777);
  testing_support::ScopedEnv tmpdir("TMPDIR", shared_tmp.path());
  testing_support::ScopedEnv xdg("XDG_RUNTIME_DIR");
  const std::string squatted_folder = shared_tmp.path() + "/zumova-" + std::to_string(geteuid());
  const std::string title = UniqueTitle("squatter");
  const platform::LocalSocketAddress target = helper::WindowSocketAddress(title);
  const std::string& path = target.path();
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = StartAsOtherUser([&] {
    // The folder another user can make first in the temporary folder.
    char squatted = mkdir(squatted_folder.c_str(), 0755) == 0;
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    char bound = bind(fd, target.get(), target.length()) == 0 && listen(fd, 4) == 0;
    char flags[2] = {squatted, bound};
    if (write(ready[1], flags, 2) != 2) return 12;
    pause();  // holds whatever it got until it is killed
    return 0;
  });
  ASSERT_GE(child, 0);
  char flags[2] = {0, 0};
  ASSERT_EQ(read(ready[0], flags, 2), 2);
  EXPECT_TRUE(flags[0]) << "the other user made " << squatted_folder;
  EXPECT_FALSE(flags[1]) << "the other user took the window's name at " << path;
  {
    WindowThread window(title);
    EXPECT_TRUE(window.created());
    intptr_t reply = 0;
    helper::CopyDataRecord record(8, "{\"success\":1}");
    EXPECT_TRUE(helper::SendCopyDataMessage(title, record.data(), 5000, &reply));
    EXPECT_EQ(window.records().size(), 1u);
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  close(ready[0]);
  close(ready[1]);
}

}  // namespace
