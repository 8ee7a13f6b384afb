#include "updater/msg_window.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "updater/copy_data.h"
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
    helper::MsgWindow second;
    EXPECT_FALSE(second.create(title));
    EXPECT_FALSE(second.isWindow());
  }
  intptr_t reply = 0;
  helper::CopyDataRecord record(4, "x");
  EXPECT_FALSE(helper::SendCopyDataMessage(title, record.data(), 1000, &reply));
  // The title is free again once the window is gone.
  helper::MsgWindow again;
  EXPECT_TRUE(again.create(title));
}

TEST(MsgWindow, SenderGivesUpWhenTheWindowIsNotServiced) {
  const std::string title = UniqueTitle("stalled");
  helper::MsgWindow window;  // made on this thread, which never runs its loop here
  ASSERT_TRUE(window.create(title));
  intptr_t reply = 0;
  helper::CopyDataRecord record(4, "x");
  EXPECT_FALSE(helper::SendCopyDataMessage(title, record.data(), 50, &reply));
}

TEST(MsgWindow, WindowNamesDifferByTitle) {
  EXPECT_NE(helper::WindowSocketName("wnd_app_a"), helper::WindowSocketName("wnd_app_b"));
  EXPECT_EQ(helper::WindowSocketName("wnd_app_\xE4\xB8\xAD"),
            helper::WindowSocketName("wnd_app_\xE4\xB8\xAD"));
  // Any title fits the socket address.
  EXPECT_LT(helper::WindowSocketName(std::string(5000, 'x')).size(), 100u);
}

// The real thing needs a second user: only root can become one here.
constexpr uid_t kOtherUid = 65534;

struct AbstractAddress {
  sockaddr_un address{};
  socklen_t length = 0;
  explicit AbstractAddress(const std::string& name) {
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  }
};

TEST(MsgWindow, RecordFromAnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
  const std::string title = UniqueTitle("foreign-sender");
  WindowThread window(title);
  ASSERT_TRUE(window.created());
  AbstractAddress target(helper::WindowSocketName(title));
  helper::CopyDataRecord record(1, "quit now");
  std::string frame = helper::EncodeCopyDataFrame(record.data());

  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (setuid(kOtherUid) != 0) _exit(10);
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (connect(fd, reinterpret_cast<sockaddr*>(&target.address), target.length) != 0) _exit(11);
    send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
    char reply[8];
    // Refused: the window closes the connection without an answer.
    _exit(recv(fd, reply, sizeof reply, MSG_WAITALL) == 8 ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(window.records().empty());
}

TEST(MsgWindow, WindowOfAnotherUserUnderOurNameGetsNothing) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
  const std::string title = UniqueTitle("foreign-window");
  AbstractAddress target(helper::WindowSocketName(title));
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (setuid(kOtherUid) != 0) _exit(10);
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (bind(fd, reinterpret_cast<sockaddr*>(&target.address), target.length) != 0) _exit(11);
    listen(fd, 4);
    char byte = 1;
    if (write(ready[1], &byte, 1) != 1) _exit(12);
    pause();
    _exit(0);
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  intptr_t reply = 0;
  helper::CopyDataRecord record(8, "{\"success\":1}");
  EXPECT_FALSE(helper::SendCopyDataMessage(title, record.data(), 1000, &reply));
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  close(ready[0]);
  close(ready[1]);
}

}  // namespace
