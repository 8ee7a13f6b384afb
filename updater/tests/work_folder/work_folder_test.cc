/*
 * Checks copyFile, which prepares a private folder under TMPDIR named from a fixed prefix plus an
 * identity. It copies the program and library from the install folder into a new worker_
 * sub-folder and points the engine's target path at the copied program. Each test gets a scratch
 * install folder with three files, its own TMPDIR, a verbose logger and a fresh engine. The tests
 * cover removal of earlier workers, pruning of the Log folder to fifty entries, the optional
 * crash-reporter copy, and the fallback to a sibling folder when the named one is not private or
 * not this user's.
 */
#include "updater/work_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/support/debug_log_capture.h"
#include "testing/support/scoped_env.h"
#include "testing/support/temp_folder.h"
#include "updater/file_helpers.h"
#include "updater/logger.h"
#include "updater/msg_engine.h"
#include "updater/tests/support/renovix_test_util.h"

namespace {

using renovix_test::ReadFile;
using renovix_test::WriteFile;
using testing_support::DebugLogCapture;
using testing_support::ScopedEnv;
using testing_support::TempFolder;

// lstat is used so that a link counts as existing even when its target does not.
bool Exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

// Returns the permission bits only, with the file type stripped.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  lstat(path.c_str(), &st);
  return st.st_mode & 07777;
}

// Returns the sorted names of a folder's direct entries; a missing folder gives an empty list.
std::vector<std::string> Names(const std::string& folder) {
  std::vector<helper::DirEntry> entries;
  helper::ListDirectory(folder, &entries, false);
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(e.name);
  std::sort(names.begin(), names.end());
  return names;
}

class WorkFolderTest : public ::testing::Test {
 protected:
  // The program copy is made with mode 0755, and tmp gets mode 01777 like a shared temporary
  // folder.
  void SetUp() override {
    mkdir(install_.c_str(), 0755);
    mkdir(temp_.c_str(), 01777);
    WriteFile(install_ + "/ZumovaUpdate", "updater program", 0755);
    WriteFile(install_ + "/libRenovix.so", "library", 0644);
    WriteFile(install_ + "/zumova_crash_report", "crash server", 0755);
    helper::Logger::instance().configure("work_folder_test", helper::kLogVerbose);
  }
  void TearDown() override { helper::Logger::instance().configure("", 0); }

  std::string Identity() const { return identity_folder_; }
  std::string Worker() const { return Worker(identity_folder_); }
  // Returns the first "worker_" entry in sorted order, or an empty string when there is none.
  static std::string Worker(const std::string& identity_folder) {
    for (const std::string& name : Names(identity_folder)) {
      if (name.rfind("worker_", 0) == 0) return identity_folder + "/" + name;
    }
    return "";
  }

  // Members are built in declaration order: scratch_ comes first, install_ and temp_ are derived
  // from it, and TMPDIR is set before identity_folder_ and the engine are built.
  TempFolder scratch_;
  std::string install_ = scratch_ / "install";
  std::string temp_ = scratch_ / "tmp";
  ScopedEnv tmpdir_{"TMPDIR", temp_};
  std::string identity_folder_ = temp_ + "/zumova_update_app";
  helper::MsgEngine engine_;
};

// With a dump server set, the crash reporter is copied into the identity folder beside the
// workers. The worker holds only the program and the library. Both folders are 0700, and the
// copies keep their mode.
TEST_F(WorkFolderTest, FreshFolderGetsPrivateCopiesAndTheEngineIsPointedAtThem) {
  DebugLogCapture out;
  engine_.setDumpServer("http://dumps");
  helper::copyFile(engine_, install_, "app");

  EXPECT_EQ(ModeOf(Identity()), 0700);
  const std::string worker = Worker();
  ASSERT_FALSE(worker.empty());
  EXPECT_EQ(ModeOf(worker), 0700);
  EXPECT_EQ(Names(worker), (std::vector<std::string>{"ZumovaUpdate", "libRenovix.so"}));
  EXPECT_EQ(ReadFile(worker + "/ZumovaUpdate"), "updater program");
  EXPECT_EQ(ModeOf(worker + "/ZumovaUpdate"), 0755);  // still a program
  EXPECT_EQ(engine_.targetPath(), worker + "/ZumovaUpdate");
  EXPECT_EQ(engine_.crashReporterPath(), Identity() + "/zumova_crash_report");
  EXPECT_EQ(ReadFile(Identity() + "/zumova_crash_report"), "crash server");
  EXPECT_TRUE(out.ContainsPart("copyFile("));
  EXPECT_TRUE(out.ContainsPart("): " + worker + "/"));
  // Each copied file is logged with its copy result as "rst" and the error number as "errno".
  EXPECT_TRUE(out.ContainsPart("): copy file " + worker + "/ZumovaUpdate rst:1 errno:0"));
  EXPECT_TRUE(out.ContainsPart("): copy file " + worker + "/libRenovix.so rst:1 errno:0"));
}

// Only folders named "worker_" followed by more text are removed, including their contents. A file
// with such a name, a differently cased or prefixed name, and an unrelated folder all stay.
TEST_F(WorkFolderTest, EarlierWorkersGoOtherEntriesStay) {
  mkdir(Identity().c_str(), 0700);
  for (const char* folder :
       {"worker_1", "worker_2", "worker_2/deep", "Workers", "xworker_1", "log"}) {
    mkdir((Identity() + "/" + folder).c_str(), 0700);
  }
  WriteFile(Identity() + "/worker_1/ZumovaUpdate", "old");
  WriteFile(Identity() + "/worker_2/deep/f", "old");
  WriteFile(Identity() + "/worker_3.txt", "file");
  for (int i = 0; i < 60; ++i) WriteFile(Identity() + "/log/" + std::to_string(i), "");

  helper::copyFile(engine_, install_, "app");
  std::vector<std::string> names = Names(Identity());
  // Drops the newly made worker so that only the earlier entries are compared.
  names.erase(std::remove(names.begin(), names.end(), Worker().substr(Identity().size() + 1)),
              names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Workers", "log", "worker_3.txt", "xworker_1"}));
  EXPECT_EQ(Names(Identity() + "/log").size(), 60u);  // only "Log" is pruned
}

// Pruning keeps fifty entries. With 53 entries the three smallest names, a00 to a02, are removed;
// with exactly 50, nothing is removed.
TEST_F(WorkFolderTest, LogFolderKeepsTheFiftyGreatestNames) {
  struct Case {
    int entries;
    std::vector<std::string> gone;
  } cases[] = {
      {50, {}},
      {53, {"a00", "a01", "a02"}},
  };
  for (const Case& c : cases) {
    const std::string log = Identity() + "/Log";
    std::error_code ignored;
    // Each case starts from an empty identity folder.
    std::filesystem::remove_all(Identity(), ignored);
    mkdir(Identity().c_str(), 0700);
    mkdir(log.c_str(), 0700);
    for (int i = 0; i < c.entries; ++i) {
      char name[16];
      snprintf(name, sizeof name, "a%02d", i);
      WriteFile(log + "/" + name, "");
    }
    helper::copyFile(engine_, install_, "app");
    EXPECT_EQ(Names(log).size(), std::min(c.entries, 50)) << c.entries;
    for (const std::string& name : c.gone) EXPECT_FALSE(Exists(log + "/" + name)) << name;
  }
}

// 49 "z" names plus "a" and "ab" make 51 files. Because a longer name sorts above its prefix, "a"
// is the smallest and is removed. The sub-folder survives.
TEST_F(WorkFolderTest, PruningSortsLongerNamesFirstAndSparesFolders) {
  const std::string log = Identity() + "/Log";
  mkdir(Identity().c_str(), 0700);
  mkdir(log.c_str(), 0700);
  for (int i = 0; i < 49; ++i) WriteFile(log + "/z" + std::to_string(100 + i), "");
  WriteFile(log + "/a", "");
  WriteFile(log + "/ab", "");
  mkdir((log + "/0folder").c_str(), 0700);
  helper::copyFile(engine_, install_, "app");
  EXPECT_FALSE(Exists(log + "/a"));  // "ab" sorts before "a" and is kept
  EXPECT_TRUE(Exists(log + "/ab"));
  EXPECT_TRUE(Exists(log + "/0folder"));
}

// The install folder gives the same result with or without a trailing '/'.
TEST_F(WorkFolderTest, InstallFolderWithOrWithoutTrailingSeparator) {
  for (const std::string& dir : {install_, install_ + "/"}) {
    helper::copyFile(engine_, dir, "app");
    EXPECT_EQ(ReadFile(engine_.targetPath()), "updater program") << dir;
  }
}

// Without a dump server, no crash-reporter path is set and nothing is copied for it.
TEST_F(WorkFolderTest, NoDumpServerNoCrashServerCopy) {
  helper::copyFile(engine_, install_, "app");
  EXPECT_EQ(engine_.crashReporterPath(), "");
  EXPECT_FALSE(Exists(Identity() + "/zumova_crash_report"));
}

// Afterwards the only worker must hold no stale file, and the target must have the newer program,
// whether or not the second call reuses the first worker's name.
TEST_F(WorkFolderTest, SecondInitInTheSameSecondRebuildsTheWorker) {
  helper::copyFile(engine_, install_, "app");
  const std::string first = engine_.targetPath();
  WriteFile(Worker() + "/stale", "x");
  WriteFile(install_ + "/ZumovaUpdate", "newer program", 0755);
  helper::copyFile(engine_, install_, "app");
  EXPECT_EQ(ReadFile(engine_.targetPath()), "newer program");
  EXPECT_FALSE(Exists(Worker() + "/stale"));
}

// A missing source still sets the target to where the copy would be. The failure is logged with
// rst:0 and errno 2 (ENOENT).
TEST_F(WorkFolderTest, FailedCopyStillSetsTheTargetAndIsLogged) {
  unlink((install_ + "/ZumovaUpdate").c_str());
  DebugLogCapture out;
  helper::copyFile(engine_, install_, "app");
  EXPECT_EQ(engine_.targetPath(), Worker() + "/ZumovaUpdate");
  EXPECT_FALSE(Exists(engine_.targetPath()));
  EXPECT_TRUE(out.ContainsPart("/ZumovaUpdate rst:0 errno:2"));
}

// What others could put into a folder of ours they can reach stays theirs:
// the folder is passed over as it is, never made private after the fact.
TEST_F(WorkFolderTest, ExistingFolderOfOursThatOthersCanReachIsPassedOver) {
  // chmod as well, since the umask reduces the mode that mkdir sets.
  mkdir(Identity().c_str(), 0777);
  chmod(Identity().c_str(), 0777);
  // The open folder keeps its mode and gets no entries. The target lies instead under a sibling
  // whose name is the identity folder followed by '.'.
  helper::copyFile(engine_, install_, "app");
  EXPECT_EQ(ModeOf(Identity()), 0777);
  EXPECT_TRUE(Names(Identity()).empty());
  EXPECT_EQ(engine_.targetPath().rfind(Identity() + ".", 0), 0u) << engine_.targetPath();
  EXPECT_EQ(ReadFile(engine_.targetPath()), "updater program");
}

// A link at the identity path is logged as not private, and nothing is written through it. A 0700
// sibling named from the identity folder plus '.' is used instead.
TEST_F(WorkFolderTest, FolderThatCannotBeOursIsPassedOverForAPrivateOneBesideIt) {
  TempFolder elsewhere;
  symlink(elsewhere.path().c_str(), Identity().c_str());
  DebugLogCapture out;
  helper::copyFile(engine_, install_, "app");
  EXPECT_TRUE(out.ContainsPart("work folder not private: " + Identity()));
  EXPECT_TRUE(Names(elsewhere.path()).empty());
  const std::string used = engine_.targetPath().substr(0, engine_.targetPath().find("/worker_"));
  EXPECT_EQ(used.rfind(Identity() + ".", 0), 0u) << used;
  EXPECT_EQ(ModeOf(used), 0700);
  EXPECT_EQ(ReadFile(engine_.targetPath()), "updater program");

  // The next run uses the same one again, and tidies its earlier worker.
  WriteFile(Worker(used) + "/stale", "x");
  helper::copyFile(engine_, install_, "app");
  EXPECT_EQ(engine_.targetPath().rfind(used + "/worker_", 0), 0u) << engine_.targetPath();
  EXPECT_FALSE(Exists(Worker(used) + "/stale"));

  // The target is cleared, so a refusal shows as an empty path.
  engine_.setTargetPath("");
  // An identity containing ".." prepares nothing, and the target stays empty.
  helper::copyFile(engine_, install_, "../escape");
  EXPECT_EQ(engine_.targetPath(), "");
  EXPECT_FALSE(Exists(temp_ + "/zumova_update_..") && Exists(temp_ + "/escape"));
}

// TMPDIR names a folder that does not exist, so no private folder can be made. The target stays
// empty, and the refusal is logged.
TEST_F(WorkFolderTest, NoPrivatePlaceAtAllPreparesNothing) {
  ScopedEnv nowhere("TMPDIR", scratch_ / "missing/tmp");
  DebugLogCapture out;
  helper::copyFile(engine_, install_, "app");
  EXPECT_EQ(engine_.targetPath(), "");
  EXPECT_TRUE(out.ContainsPart("work folder not private"));
}

// Another user's folder (here made by root for it) is never written to.
TEST_F(WorkFolderTest, FolderOfAnotherUserIsLeftAlone) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make a folder of another user";
  // Even though its mode lets anyone write, a folder owned by uid 65534 is left empty, and a
  // sibling folder is used.
  mkdir(Identity().c_str(), 0777);
  ASSERT_EQ(chown(Identity().c_str(), 65534, 65534), 0);
  helper::copyFile(engine_, install_, "app");
  EXPECT_TRUE(Names(Identity()).empty());
  EXPECT_EQ(engine_.targetPath().rfind(Identity() + ".", 0), 0u) << engine_.targetPath();
}

// Without TMPDIR the folder used to lie in the shared /tmp, where any user
// could make it first and so switch this user's updates off.
TEST_F(WorkFolderTest, AnotherUserCannotTakeTheFolderWhenTmpdirIsUnset) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
  // The child process, running as uid and gid 65534, makes the shared /tmp folder first and opens
  // it to everyone.
  const std::string identity = "squat-" + std::to_string(getpid());
  const std::string shared = "/tmp/zumova_update_" + identity;
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Only async-signal-safe calls here.
    if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0) _exit(10);
    if (mkdir(shared.c_str(), 0777) != 0 || chmod(shared.c_str(), 0777) != 0) _exit(11);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // Removes the folder made by the other user, whatever the test outcome.
  struct Remover {
    std::string path;
    ~Remover() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  } remove_shared{shared};

  // With TMPDIR unset and XDG_RUNTIME_DIR pointing at a private folder, the work folder is placed
  // under the runtime folder, and the squatted /tmp folder stays empty.
  TempFolder runtime;
  ScopedEnv private_runtime("XDG_RUNTIME_DIR", runtime.path());
  ScopedEnv no_tmpdir("TMPDIR");
  helper::copyFile(engine_, install_, identity);
  EXPECT_EQ(ReadFile(engine_.targetPath()), "updater program");
  EXPECT_EQ(engine_.targetPath().rfind(runtime.path() + "/", 0), 0u) << engine_.targetPath();
  EXPECT_TRUE(Names(shared).empty());
}

}  // namespace
