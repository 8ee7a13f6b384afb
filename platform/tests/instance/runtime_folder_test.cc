#include "platform/runtime_folder.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/deadline.h"
#include "platform/instance_lock.h"
#include "platform/local_socket.h"
#include "platform/private_folder.h"
#include "testing/support/scoped_env.h"
#include "testing/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ScopedEnv;

class RuntimeFolderTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  // A folder below the test folder whose path is exactly `length` long.
  std::string LongFolder(const std::string& name, size_t length) {
    std::string path = Path(name) + "/";
    path += std::string(length - path.size(), 'd');
    fs::create_directories(path);
    ::chmod(path.c_str(), 0700);
    return path;
  }

  testing_support::TempFolder folder_;
  const std::string dir_ = folder_.path();
};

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
    const ScopedEnv no_xdg("XDG_RUNTIME_DIR");
    std::optional<ScopedEnv> xdg;
    if (!xdg_value.empty()) xdg.emplace("XDG_RUNTIME_DIR", xdg_value);
    EXPECT_EQ(platform::UserRuntimeFolder(), fallback) << xdg_value;
    const std::string lock = platform::InstanceLockPath("x" + std::to_string(xdg_value.size()));
    EXPECT_EQ(lock.rfind(fallback + "/", 0), 0u) << lock;
    EXPECT_EQ(platform::AcquireLockFile(lock), platform::InstanceLockResult::kAcquired);
  }
  EXPECT_TRUE(platform::IsPrivateFolder(fallback, ::geteuid()));
  EXPECT_TRUE(fs::is_empty(Path("open")));

  ScopedEnv xdg("XDG_RUNTIME_DIR");
  // A fallback others could write into is refused rather than used.
  ::chmod(fallback.c_str(), 0757);
  EXPECT_EQ(platform::UserRuntimeFolder(), "");
  EXPECT_EQ(platform::InstanceLockPath("y"), "");
  ::chmod(fallback.c_str(), 0700);
  // No folder can be made where the data folder should be.
  std::ofstream(Path("file")) << "x";
  ScopedEnv blocked("XDG_DATA_HOME", Path("file"));
  EXPECT_EQ(platform::UserRuntimeFolder(), "");
}

// A local socket in the runtime folder is reached by a second process
// whatever the folders' lengths: a runtime folder of 150 characters, and no
// runtime folder with long data and temporary folders.
TEST_F(RuntimeFolderTest, ASocketInTheRuntimeFolderIsReachedWhateverTheFolderLength) {
  const std::string name = platform::HashedSocketName("wnd_", "a title");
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
    const ScopedEnv no_xdg("XDG_RUNTIME_DIR");
    std::optional<ScopedEnv> xdg;
    if (!c.xdg_runtime.empty()) xdg.emplace("XDG_RUNTIME_DIR", c.xdg_runtime);
    ScopedEnv data("XDG_DATA_HOME", c.data);
    ScopedEnv tmp("TMPDIR", c.tmp);
    const std::string folder = platform::LocalSocketFolder("test", "nothing works");
    ASSERT_EQ(folder, platform::UserRuntimeFolder()) << c.what;
    ASSERT_FALSE(folder.empty()) << c.what;
    const platform::LocalListener listener =
        platform::LocalListener::Listen(platform::LocalSocketAddress(folder, name), SOCK_STREAM, 4);
    ASSERT_TRUE(listener.listening()) << c.what << ": " << listener.error();
    EXPECT_TRUE(fs::is_socket(folder + "/" + name)) << c.what;
    // The second process finds the folder and makes its address itself.
    const pid_t child = ::fork();
    if (child == 0) {
      const int fd = platform::ConnectLocalSocket(
          platform::LocalSocketAddress(platform::UserRuntimeFolder(), name), SOCK_STREAM,
          platform::Deadline::After(std::chrono::seconds(10)));
      ::_exit(fd >= 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.what;
  }
}

// The line is the caller's: platform code holds no product text.
TEST_F(RuntimeFolderTest, WithoutAnyPrivateFolderOneLineSaysWhatWillNotWork) {
  std::ofstream(Path("file")) << "x";
  int err[2];
  ASSERT_EQ(::pipe(err), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(err[1], 2);
    ::setenv("XDG_DATA_HOME", Path("file").c_str(), 1);
    ::unsetenv("XDG_RUNTIME_DIR");
    const bool none = platform::LocalSocketFolder("prog", "nothing works").empty() &&
                      platform::LocalSocketFolder("prog", "nothing works").empty();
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
  EXPECT_EQ(said, "prog: no private runtime folder (XDG_RUNTIME_DIR, or zumova-runtime in " +
                      Path("file") + "): nothing works\n");
}

}  // namespace
