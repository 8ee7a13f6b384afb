#include "platform/runtime_folder.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/instance_lock.h"
#include "platform/private_folder.h"
#include "testing/support/scoped_env.h"
#include "testing/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ScopedEnv;

class RuntimeFolderTest : public ::testing::Test {
 protected:
  void TearDown() override {
    std::error_code ec;
    for (const std::string& folder : made_short_folders_) fs::remove_all(folder, ec);
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  // A folder below the test folder whose path is exactly `length` long.
  std::string LongFolder(const std::string& name, size_t length) {
    std::string path = Path(name) + "/";
    path += std::string(length - path.size(), 'd');
    fs::create_directories(path);
    ::chmod(path.c_str(), 0700);
    return path;
  }
  // SocketFolder, remembering short folders made outside the test folder.
  std::string SocketFolderFor(size_t name_length) {
    const std::string folder = platform::SocketFolder(name_length);
    if (!folder.empty() && folder.rfind(dir_, 0) != 0) made_short_folders_.push_back(folder);
    return folder;
  }

  testing_support::TempFolder folder_;
  const std::string dir_ = folder_.path();
  std::vector<std::string> made_short_folders_;
};

// Whether a socket can listen at `path` and be reached there.
bool SocketWorksAt(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int sender = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const bool ok = ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                  ::listen(listener, 1) == 0 &&
                  ::connect(sender, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(listener);
  ::close(sender);
  ::unlink(path.c_str());
  return ok;
}

TEST_F(RuntimeFolderTest, TheRuntimeFolderIsPrivateAndNeverInTheSharedTemporaryFolder) {
  ScopedEnv tmp("TMPDIR", dir_);
  ScopedEnv data("XDG_DATA_HOME", Path("data"));
  const std::string fallback = Path("data") + "/zumova-runtime";
  ASSERT_EQ(::mkdir(Path("private").c_str(), 0700), 0);
  ::mkdir(Path("open").c_str(), 0777);
  ::chmod(Path("open").c_str(), 0777);
  {
    ScopedEnv xdg("XDG_RUNTIME_DIR", Path("private"));
    EXPECT_EQ(platform::UserRuntimeFolder(), Path("private"));
  }
  // What another user could make first in the temporary folder is no
  // obstacle: without a usable runtime folder the user's own data folder
  // holds the private fallback, made with any missing parents.
  ASSERT_EQ(::symlink(Path("open").c_str(), Path("zumova-" + std::to_string(::geteuid())).c_str()),
            0);
  for (const std::string& xdg_value : {std::string(), Path("open"), std::string("relative")}) {
    ScopedEnv xdg("XDG_RUNTIME_DIR");
    if (!xdg_value.empty()) ::setenv("XDG_RUNTIME_DIR", xdg_value.c_str(), 1);
    EXPECT_EQ(platform::UserRuntimeFolder(), fallback) << xdg_value;
    const std::string lock = platform::InstanceLockPath("x" + std::to_string(xdg_value.size()));
    EXPECT_EQ(lock.rfind(fallback + "/", 0), 0u) << lock;
    EXPECT_EQ(platform::AcquireLockFile(lock), platform::InstanceLockResult::kAcquired);
  }
  EXPECT_TRUE(platform::IsPrivateFolder(fallback, ::geteuid()));
  EXPECT_TRUE(fs::is_empty(Path("open")));

  ScopedEnv xdg("XDG_RUNTIME_DIR");
  // A fallback others could reach is refused rather than used.
  ::chmod(fallback.c_str(), 0755);
  EXPECT_EQ(platform::UserRuntimeFolder(), "");
  EXPECT_EQ(platform::InstanceLockPath("y"), "");
  ::chmod(fallback.c_str(), 0700);
  // No folder can be made where the data folder should be.
  std::ofstream(Path("file")) << "x";
  ScopedEnv blocked("XDG_DATA_HOME", Path("file"));
  EXPECT_EQ(platform::UserRuntimeFolder(), "");
}

// Socket paths fit the address whatever the folders' lengths: a runtime
// folder of 150 characters, and no runtime folder with long data and
// temporary folders.
TEST_F(RuntimeFolderTest, EverySocketPathFitsWhateverTheFolderLength) {
  const std::string name = "wnd_0123456789abcdef01234567";
  struct Case {
    const char* what;
    std::string xdg_runtime, data, tmp;
  } cases[] = {
      {"short runtime folder", LongFolder("a", dir_.size() + 12), Path("data"), dir_},
      {"150-character runtime folder", LongFolder("b", 150), Path("data"), dir_},
      {"long temporary folder, no runtime folder", "", Path("data"), LongFolder("c", 120)},
      {"long data and temporary folders", "", LongFolder("d", 120), LongFolder("e", 120)},
  };
  for (const Case& c : cases) {
    ScopedEnv xdg("XDG_RUNTIME_DIR");
    if (!c.xdg_runtime.empty()) ::setenv("XDG_RUNTIME_DIR", c.xdg_runtime.c_str(), 1);
    ScopedEnv data("XDG_DATA_HOME", c.data);
    ScopedEnv tmp("TMPDIR", c.tmp);
    const std::string folder = SocketFolderFor(name.size());
    ASSERT_FALSE(folder.empty()) << c.what;
    EXPECT_TRUE(platform::IsPrivateFolder(folder, ::geteuid())) << c.what;
    EXPECT_TRUE(SocketWorksAt(folder + "/" + name)) << c.what << ": " << folder;
    if (platform::UserRuntimeFolder().size() + 1 + name.size() <= platform::kMaxSocketPathLength) {
      EXPECT_EQ(folder, platform::UserRuntimeFolder()) << c.what;
    }
    // Every process finds the same folder.
    EXPECT_EQ(SocketFolderFor(name.size()), folder) << c.what;
    const pid_t child = ::fork();
    if (child == 0) ::_exit(platform::SocketFolder(name.size()) == folder ? 0 : 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.what;
  }
  // A name that cannot fit any folder is refused.
  EXPECT_EQ(SocketFolderFor(platform::kMaxSocketPathLength), "");
}

TEST_F(RuntimeFolderTest, AShortFolderThatIsNoLongerPrivateIsReplaced) {
  ScopedEnv xdg("XDG_RUNTIME_DIR", LongFolder("r", 150));
  ScopedEnv tmp("TMPDIR", dir_);
  const std::string first = SocketFolderFor(10);
  ASSERT_FALSE(first.empty());
  ASSERT_EQ(::chmod(first.c_str(), 0755), 0);
  const std::string second = SocketFolderFor(10);
  EXPECT_NE(second, first);
  EXPECT_TRUE(platform::IsPrivateFolder(second, ::geteuid()));
  // A link put in its place is not followed either.
  ASSERT_EQ(::rmdir(second.c_str()), 0);
  ASSERT_EQ(::symlink(Path("r").c_str(), second.c_str()), 0);
  const std::string third = SocketFolderFor(10);
  EXPECT_NE(third, second);
  EXPECT_TRUE(platform::IsPrivateFolder(third, ::geteuid()));
}

TEST_F(RuntimeFolderTest, WithoutAnyPrivateFolderOneLineSaysWhatWillNotWork) {
  std::ofstream(Path("file")) << "x";
  int err[2];
  ASSERT_EQ(::pipe(err), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(err[1], 2);
    ::setenv("XDG_DATA_HOME", Path("file").c_str(), 1);
    ::unsetenv("XDG_RUNTIME_DIR");
    const bool none = platform::SocketFolder(10).empty() && platform::SocketFolder(20).empty();
    ::_exit(none ? 0 : 1);
  }
  ::close(err[1]);
  std::string said;
  char buffer[512];
  for (ssize_t n; (n = ::read(err[0], buffer, sizeof buffer)) > 0;) said.append(buffer, n);
  ::close(err[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_NE(said.find("updates and crash reports will not work"), std::string::npos) << said;
}

}  // namespace
