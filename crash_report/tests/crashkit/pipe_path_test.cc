#include "crash_report/crashkit/pipe_path.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>

#include "platform/private_folder.h"
#include "testing/support/temp_folder.h"

namespace crashkit {
namespace {

constexpr char kPipe[] = "\\\\.\\pipe\\BreakpadCrashServices\\ZumovaUpdateAppServer";

class PipePathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("XDG_RUNTIME_DIR", runtime_.path().c_str(), 1);
    ::setenv("TMPDIR", tmp_.path().c_str(), 1);
    ::setenv("XDG_DATA_HOME", data_.path().c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("XDG_RUNTIME_DIR");
    ::unsetenv("TMPDIR");
    ::unsetenv("XDG_DATA_HOME");
  }
  testing_support::TempFolder runtime_;
  testing_support::TempFolder tmp_;
  testing_support::TempFolder data_;
};

TEST_F(PipePathTest, ThePipeNameBecomesASocketInTheRuntimeFolder) {
  EXPECT_EQ(SocketPathForPipe(kPipe, false), "");  // its folder does not exist yet
  const std::string path = SocketPathForPipe(kPipe, true);
  EXPECT_EQ(path, runtime_ / "BreakpadCrashServices/ZumovaUpdateAppServer");
  EXPECT_TRUE(platform::IsPrivateFolder(runtime_ / "BreakpadCrashServices", ::geteuid()));
  EXPECT_EQ(SocketPathForPipe(kPipe, false), path);
}

TEST_F(PipePathTest, ARuntimeFolderOpenToOthersIsPassedOverForThePrivateFolderInTheDataFolder) {
  ::chmod(runtime_.path().c_str(), 0755);
  const std::string private_folder = data_ / "zumova-runtime";
  EXPECT_EQ(SocketPathForPipe(kPipe, true), private_folder + "/BreakpadCrashServices/ZumovaUpdateAppServer");
  EXPECT_TRUE(platform::IsPrivateFolder(private_folder, ::geteuid()));
  // Nothing lands in the shared temporary folder.
  EXPECT_TRUE(std::filesystem::is_empty(tmp_.path()));
}

TEST_F(PipePathTest, AFolderSomeoneElsePreparedIsRefused) {
  ::unsetenv("XDG_RUNTIME_DIR");
  const std::string private_folder = data_ / "zumova-runtime";
  // A link in place of the private folder.
  std::filesystem::create_symlink(runtime_.path(), private_folder);
  EXPECT_EQ(SocketPathForPipe(kPipe, true), "");
  std::filesystem::remove(private_folder);
  // A folder others may write into.
  std::filesystem::create_directory(private_folder);
  ::chmod(private_folder.c_str(), 0777);
  EXPECT_EQ(SocketPathForPipe(kPipe, true), "");
  ::chmod(private_folder.c_str(), 0700);
  EXPECT_NE(SocketPathForPipe(kPipe, true), "");
}

TEST_F(PipePathTest, ThePipeFitsASocketAddressWhateverTheRuntimeFolderLength) {
  const std::string long_runtime = runtime_ / std::string(150 - runtime_.path().size() - 1, 'r');
  ASSERT_TRUE(std::filesystem::create_directory(long_runtime));
  ::chmod(long_runtime.c_str(), 0700);
  ::setenv("XDG_RUNTIME_DIR", long_runtime.c_str(), 1);
  const std::string path = SocketPathForPipe(kPipe, true);
  ASSERT_NE(path, "");
  EXPECT_LT(path.size(), sizeof(sockaddr_un{}.sun_path));
  const std::string folder = path.substr(0, path.find("/BreakpadCrashServices/"));
  EXPECT_TRUE(platform::IsPrivateFolder(folder, ::geteuid()));
  EXPECT_EQ(SocketPathForPipe(kPipe, false), path);
}

TEST_F(PipePathTest, NamesThatLeaveTheFolderOrDoNotFitAreRefused) {
  for (const char* name : {"\\\\.\\pipe\\..\\x", "\\\\.\\pipe\\a\\\\b", "\\\\.\\pipe\\", "\\\\.\\pipe\\a\\",
                           "\\\\.\\pipe\\a\\.\\b"}) {
    EXPECT_EQ(SocketPathForPipe(name, true), "") << name;
  }
  EXPECT_EQ(SocketPathForPipe("\\\\.\\pipe\\" + std::string(120, 'n'), true), "");
}

}  // namespace
}  // namespace crashkit
