#include "crash_report/crashkit/pipe_path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/private_folder.h"
#include "testing/support/scoped_env.h"
#include "testing/support/temp_folder.h"

namespace crashkit {
namespace {

constexpr char kPipe[] = "\\\\.\\pipe\\BreakpadCrashServices\\ZumovaUpdateAppServer";

class PipePathTest : public ::testing::Test {
 protected:
  testing_support::TempFolder runtime_;
  testing_support::TempFolder tmp_;
  testing_support::TempFolder data_;
  testing_support::ScopedEnv runtime_env_{"XDG_RUNTIME_DIR", runtime_.path()};
  testing_support::ScopedEnv tmp_env_{"TMPDIR", tmp_.path()};
  testing_support::ScopedEnv data_env_{"XDG_DATA_HOME", data_.path()};
};

// The folder part of an address's path.
std::string FolderOf(const platform::LocalSocketAddress& address) {
  return address.path().substr(0, address.path().rfind('/'));
}

TEST_F(PipePathTest, EveryPipeNameBecomesAShortNameInTheRuntimeFolder) {
  const platform::LocalSocketAddress address = PipeSocketAddress(kPipe);
  ASSERT_TRUE(address.valid());
  EXPECT_EQ(FolderOf(address), runtime_.path());
  const std::string name = address.path().substr(runtime_.path().size() + 1);
  EXPECT_EQ(name.rfind("pipe_", 0), 0u) << name;
  // The "\\.\pipe\" prefix makes no other pipe; another name does.
  EXPECT_EQ(PipeSocketAddress(kPipe + 9).path(), address.path());
  EXPECT_NE(PipeSocketAddress(std::string(kPipe) + "2").path(), address.path());
  // A name of any length or content has one short socket name, and no
  // folders are made for its parts.
  for (const std::string& other :
       {std::string(300, 'n'), std::string("..\\x"), std::string("a\\\\b\\")}) {
    const platform::LocalSocketAddress long_one = PipeSocketAddress("\\\\.\\pipe\\" + other);
    EXPECT_TRUE(long_one.valid()) << other;
    EXPECT_EQ(FolderOf(long_one), runtime_.path()) << other;
    EXPECT_EQ(long_one.path().size(), address.path().size()) << other;
  }
  EXPECT_TRUE(std::filesystem::is_empty(runtime_.path()));
  EXPECT_FALSE(PipeSocketAddress("\\\\.\\pipe\\").valid());
  EXPECT_FALSE(PipeSocketAddress("").valid());
}

TEST_F(PipePathTest, ARuntimeFolderOpenToOthersIsPassedOverForThePrivateFolderInTheDataFolder) {
  ::chmod(runtime_.path().c_str(), 0755);
  const std::string private_folder = data_ / "zumova-runtime";
  EXPECT_EQ(FolderOf(PipeSocketAddress(kPipe)), private_folder);
  EXPECT_TRUE(platform::IsPrivateFolder(private_folder, ::geteuid()));
  // Nothing lands in the shared temporary folder.
  EXPECT_TRUE(std::filesystem::is_empty(tmp_.path()));
}

TEST_F(PipePathTest, AFolderSomeoneElsePreparedIsRefused) {
  testing_support::ScopedEnv no_runtime("XDG_RUNTIME_DIR");
  const std::string private_folder = data_ / "zumova-runtime";
  // A link in place of the private folder.
  std::filesystem::create_symlink(runtime_.path(), private_folder);
  EXPECT_FALSE(PipeSocketAddress(kPipe).valid());
  std::filesystem::remove(private_folder);
  // A folder others may write into.
  std::filesystem::create_directory(private_folder);
  ::chmod(private_folder.c_str(), 0777);
  EXPECT_FALSE(PipeSocketAddress(kPipe).valid());
  ::chmod(private_folder.c_str(), 0700);
  EXPECT_TRUE(PipeSocketAddress(kPipe).valid());
}

// The path does not fit a socket address; the address reaches the socket
// through a handle of the folder, and the socket file lands in it.
TEST_F(PipePathTest, ThePipeIsReachableWhateverTheRuntimeFolderLength) {
  const std::string long_runtime = runtime_ / std::string(150 - runtime_.path().size() - 1, 'r');
  ASSERT_TRUE(std::filesystem::create_directory(long_runtime));
  ::chmod(long_runtime.c_str(), 0700);
  testing_support::ScopedEnv long_env("XDG_RUNTIME_DIR", long_runtime);
  const platform::LocalSocketAddress address = PipeSocketAddress(kPipe);
  ASSERT_TRUE(address.valid()) << address.error();
  EXPECT_EQ(FolderOf(address), long_runtime);
  const platform::LocalListener listener =
      platform::LocalListener::Listen(address, SOCK_SEQPACKET, 1);
  ASSERT_TRUE(listener.listening()) << listener.error();
  EXPECT_TRUE(std::filesystem::is_socket(address.path()));
  const int fd = platform::ConnectLocalSocket(PipeSocketAddress(kPipe), SOCK_SEQPACKET,
                                              platform::Deadline::After(std::chrono::seconds(10)));
  EXPECT_GE(fd, 0) << errno;
  if (fd >= 0) ::close(fd);
}

}  // namespace
}  // namespace crashkit
