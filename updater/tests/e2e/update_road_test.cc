/*
 * End-to-end tests that drive the library's exported client calls against an updater program
 * running in a per-test sandbox, and check what reaches the registered callbacks. Each callback
 * turns its arguments into one text line in g_answers, and WaitForAnswers pumps until enough lines
 * have arrived, so each test compares the whole ordered list at once. SetUp copies the updater and
 * the library into the sandbox's install folder. The fixture's environment overrides point the
 * temporary and runtime folders into the sandbox, so every folder and channel the engine derives
 * stays inside it. A per-test environment variable picks the updater's behaviour, and TearDown
 * calls selfquit so the next test starts from an uninitialised engine.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/module_folder.h"
#include "testing/support/minidump_reader.h"
#include "testing/support/report_collector.h"
#include "testing/support/scoped_env.h"
#include "testing/support/temp_folder.h"
#include "updater/msg_engine.h"
#include "updater/process_kill.h"
#include "updater/renovix.h"
#include "updater/tests/support/renovix_test_util.h"
#include "updater/work_folder.h"

namespace {

using renovix_test::PumpUntil;
using testing_support::ScopedEnv;
using testing_support::TempFolder;

// Holds callback texts in arrival order; only SetUp clears it, so a test sees exactly what its own
// engine delivered.
std::vector<std::string> g_answers;

int Record(const std::string& line) {
  g_answers.push_back(line);
  return 0;
}
int OnExit(const char* t) { return Record(std::string("ExitProcess ") + t); }
int OnNewVersion(const char* t) { return Record(std::string("NewVersionAvailable ") + t); }
int OnResult(const char* t) { return Record(std::string("DownloadResult ") + t); }
int OnError(const char* t) { return Record(std::string("Error ") + t); }
// Flattens the four numbers into one line; for example (0, 100, 50, 7) becomes "PackageProgress 0
// 100 50 7", the form the download test expects.
int OnProgress(int isall, int total, int now, int speed) {
  return Record("PackageProgress " + std::to_string(isall) + " " + std::to_string(total) + " " +
                std::to_string(now) + " " + std::to_string(speed));
}

// The argument vectors of the running processes of `program`.
std::vector<std::vector<std::string>> CommandLinesOf(const std::string& program) {
  // Matches processes by the target of /proc/<pid>/exe rather than by name, so a copy of the same
  // file at another path is not counted.
  std::vector<std::vector<std::string>> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    char buffer[4096];
    // readlink does not terminate the buffer, so its length n is used; entries that are not
    // processes, or whose link cannot be read, give n <= 0 and are skipped.
    ssize_t n = readlink((entry.path() / "exe").c_str(), buffer, sizeof buffer);
    if (n <= 0 || std::string(buffer, static_cast<size_t>(n)) != program) continue;
    std::string all = renovix_test::ReadFile(entry.path() / "cmdline");
    std::vector<std::string> args;
    // cmdline separates arguments with NUL and ends with one; "a\0b\0" gives {"a", "b"}, because
    // start then equals size and no empty final argument is added.
    for (size_t start = 0; start < all.size();) {
      size_t end = all.find('\0', start);
      if (end == std::string::npos) end = all.size();
      args.push_back(all.substr(start, end - start));
      start = end + 1;
    }
    found.push_back(args);
  }
  return found;
}

// True while at least one process runs from exactly this file path.
bool AnyProcessRuns(const std::string& program) { return !CommandLinesOf(program).empty(); }

// A sandbox with an install folder holding the stand-in updater and the
// library, and its own temporary and runtime folders.
class UpdateRoadTest : public ::testing::Test {
 protected:
  // The three folders match the install path in InitText and the TMPDIR and XDG_RUNTIME_DIR
  // overrides, so they must exist before the engine starts.
  void SetUp() override {
    g_answers.clear();
    for (const char* folder : {"install", "tmp", "run"}) {
      mkdir((sandbox_ / folder).c_str(), 0700);
    }
    ASSERT_EQ(helper::CopyFileReplacing(RENOVIX_UPDATER_STANDIN, install_ + "/ZumovaUpdate"), 0);
    ASSERT_EQ(helper::CopyFileReplacing(RENOVIX_LIBRARY, install_ + "/libRenovix.so"), 0);
  }
  // selfquit also forgets the registered callbacks, so the next test has to register them again.
  void TearDown() override { selfquit(); }

  // identity_ and install_ are pasted in without JSON escaping, so they must not contain a quote
  // or a backslash.
  std::string InitText(const std::string& dump_server = "") const {
    return "{\"app\":\"client\",\"identity\":\"" + identity_ + "\",\"path\":\"" + install_ +
           "\",\"logver\":\"verbose\",\"version\":\"1.2.3\",\"dumpserver\":\"" + dump_server +
           "\"}";
  }
  // Asserts inside a void helper, so a failed init ends this helper and not the test; callers then
  // fail later at WaitForAnswers.
  void InitClient(const std::string& dump_server = "") {
    ASSERT_EQ(initMsgEngine(InitText(dump_server).c_str()), 0);
    registerNotifyExitProcess(OnExit);
    registerNotifyNewVersionAvailable(OnNewVersion);
    registerNotifyDownloadResult(OnResult);
    registerNotifyPackageProgress(OnProgress);
    registerNotifyError(OnError);
  }
  // Returns PumpUntil's verdict on whether at least count lines have arrived; extra lines are
  // caught by the exact list comparisons that follow.
  bool WaitForAnswers(size_t count) {
    return PumpUntil([&] { return g_answers.size() >= count; });
  }

  TempFolder sandbox_;
  // Built from sandbox_, which works only because members initialise in declaration order and
  // sandbox_ is declared first.
  std::string install_ = sandbox_ / "install";
  // Not plain ASCII, so both ends must derive the same names from it.
  std::string identity_ = "road-\xE4\xB8\xAD-" + std::to_string(getpid());
  // Declared after sandbox_, so these overrides are undone before the sandbox folder is destroyed.
  ScopedEnv tmpdir_{"TMPDIR", sandbox_ / "tmp"};
  ScopedEnv runtime_{"XDG_RUNTIME_DIR", sandbox_ / "run"};
};

// The request holds an escaped quote and non-ASCII bytes; NewVersionAvailable must hand it back
// byte for byte after its round trip through the updater.
TEST_F(UpdateRoadTest, VersionCheckComesBackUnchanged) {
  InitClient();
  const std::string request =
      "{\"url\":\"http://u/api/app/version/getNewVersion?uid=a&vn=1.2.3\","
      "\"q\":\"\\\"\xE4\xB8\xAD\"}";
  checkForUpdates(request.c_str());
  ASSERT_TRUE(WaitForAnswers(1));
  EXPECT_EQ(g_answers, (std::vector<std::string>{"NewVersionAvailable " + request}));
}

// With no scenario variable set, the updater sends two progress messages and then the result, and
// their order must survive the transport.
TEST_F(UpdateRoadTest, DownloadReportsProgressInOrderThenTheResult) {
  InitClient();
  startDownload("{\"url\":\"http://u/package.zip\"}");
  ASSERT_TRUE(WaitForAnswers(3));
  EXPECT_EQ(g_answers,
            (std::vector<std::string>{"PackageProgress 0 100 50 7", "PackageProgress 1 100 100 0",
                                      "DownloadResult {\"success\":1}"}));
}

// The "argv" scenario makes the updater report the init text it was started with as an error. The
// expected text shows the client rewrites app to updater, adds its own pid and executable path,
// and carries the request as param with msgId 5. It also shows that the styled writer sorts the
// keys.
TEST_F(UpdateRoadTest, UpdaterIsStartedWithTheWholeInitialisationText) {
  ScopedEnv scenario("ZUMOVA_UPDATER_STANDIN", "argv");
  InitClient();
  checkForUpdates("");
  ASSERT_TRUE(WaitForAnswers(1));
  const std::string expected =
      "Error {\n"
      "\t\"app\" : \"updater\",\n"
      // The JSON writer's defaults write non-ASCII characters as escapes.
      "\t\"identity\" : \"road-\\u4e2d-" +
      std::to_string(getpid()) +
      "\",\n"
      "\t\"logver\" : \"verbose\",\n"
      "\t\"param\" : \n"
      "\t{\n"
      "\t\t\"message\" : \"\",\n"
      "\t\t\"msgId\" : 5\n"
      "\t},\n"
      "\t\"path\" : \"" +
      platform::ExecutablePath() +
      "\",\n"
      "\t\"pid\" : " +
      std::to_string(getpid()) +
      ",\n"
      "\t\"version\" : \"1.2.3\"\n"
      "}";
  EXPECT_EQ(g_answers, (std::vector<std::string>{expected}));
}

// The "error" scenario makes the updater answer with an error text, which must arrive only through
// the Error callback.
TEST_F(UpdateRoadTest, ErrorsReachTheErrorCallback) {
  ScopedEnv scenario("ZUMOVA_UPDATER_STANDIN", "error");
  InitClient();
  startDownload("{}");
  ASSERT_TRUE(WaitForAnswers(1));
  EXPECT_EQ(g_answers, (std::vector<std::string>{"Error updater failed"}));
}

// The "stall" scenario sends one progress message and then keeps running. exitProcess on the
// client end must make the process running from the worker copy disappear, and nothing more may
// arrive. The path is read before startDownload, from the engine singleton.
TEST_F(UpdateRoadTest, CancelEndsTheRunningWorkerCopySendingNothing) {
  ScopedEnv scenario("ZUMOVA_UPDATER_STANDIN", "stall");
  InitClient();
  const std::string worker_copy = helper::MsgEngine::instance().targetPath();
  startDownload("{}");
  ASSERT_TRUE(WaitForAnswers(1));
  ASSERT_TRUE(AnyProcessRuns(worker_copy));
  EXPECT_EQ(exitProcess("exit"), 0);
  EXPECT_TRUE(PumpUntil([&] { return !AnyProcessRuns(worker_copy); }));
  EXPECT_EQ(g_answers, (std::vector<std::string>{"PackageProgress 0 100 1 1"}));
}

// The host runs in its own process because the updater kills the client's program with SIGKILL,
// which would otherwise end the test runner.
TEST_F(UpdateRoadTest, InstallAsksTheClientToQuitThenEndsItsProgram) {
  // The updater ends the client's program file, so the client here is a
  // copy of the host program of its own.
  const std::string host_folder = sandbox_ / "host";
  mkdir(host_folder.c_str(), 0700);
  ASSERT_EQ(helper::CopyFileReplacing(RENOVIX_CLIENT_HOST, host_folder + "/client_host"), 0);
  ASSERT_EQ(helper::CopyFileReplacing(RENOVIX_LIBRARY, host_folder + "/libRenovix.so"), 0);
  int out[2];
  // O_CLOEXEC keeps both pipe ends out of the exec'd host; only the dup2'd stdout survives exec,
  // so the parent's read sees end of file once the host is gone.
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  const std::string init = InitText();
  pid_t host = fork();
  ASSERT_GE(host, 0);
  if (host == 0) {
    dup2(out[1], STDOUT_FILENO);
    execl((host_folder + "/client_host").c_str(), "client_host", init.c_str(), "install",
          static_cast<char*>(nullptr));
    // Reached only if execl fails; _exit leaves without running the test process's exit handlers
    // in the child.
    _exit(127);
  }
  // The parent must close its write end, or read would never return 0.
  close(out[1]);
  std::string printed;
  char buffer[4096];
  ssize_t n;
  while ((n = read(out[0], buffer, sizeof buffer)) > 0) printed.append(buffer, n);
  close(out[0]);
  int status = 0;
  ASSERT_EQ(waitpid(host, &status, 0), host);
  EXPECT_EQ(printed, "Sent install\nExitProcess install\n");
  // The host must not exit on its own: after printing ExitProcess it is ended by SIGKILL from the
  // updater.
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGKILL);
}

// The crash scenario makes the updater crash. The crash server copy in the identity folder must
// upload a minidump to the configured URL, query included, and must leave no callback text behind.
TEST_F(UpdateRoadTest, UpdaterCrashIsUploadedByTheCrashServerCopyToTheConfiguredUrl) {
  testing_support::ReportCollector collector;
  const std::string url = collector.Url() + "?product=zumova&v=1.2.3";
  ASSERT_EQ(helper::CopyFileReplacing(RENOVIX_CRASH_REPORT, install_ + "/zumova_crash_report"), 0);
  // The crash server keeps its checkpoint in the current folder it inherits.
  const std::string cwd = sandbox_ / "cwd";
  mkdir(cwd.c_str(), 0700);
  const std::string previous_cwd = std::filesystem::current_path();
  // Changed before InitClient so the crash server started on behalf of this client inherits the
  // sandbox folder as its current folder.
  ASSERT_EQ(chdir(cwd.c_str()), 0);
  ScopedEnv scenario("ZUMOVA_UPDATER_STANDIN", "crash");
  // Plain ASCII here: the minidump writer stores a module path with other
  // characters padded with zero characters, and the reference processor
  // then finds no symbols for the updater under it.
  identity_ = "road-crash-" + std::to_string(getpid());
  InitClient(url);
  const std::string identity_folder = helper::IdentityFolderFor(identity_);
  const std::string server_copy = identity_folder + "/zumova_crash_report";
  EXPECT_EQ(helper::MsgEngine::instance().crashReporterPath(), server_copy);
  checkForUpdates("");
  // Restored right after the request; the crash server has already inherited cwd by this point.
  EXPECT_EQ(chdir(previous_cwd.c_str()), 0);

  ASSERT_TRUE(collector.WaitForRequests(1));
  // It stays up for its idle ticks after the upload, so it is still there.
  EXPECT_EQ(CommandLinesOf(server_copy),
            (std::vector<std::vector<std::string>>{{server_copy, url}}));
  const auto form = collector.Reports()[0].form;
  // The uploaded uuid names the dump file the server kept, so the uploaded bytes can be compared
  // with the file on disk.
  const std::string uuid = form.find("uuid")->second.content;
  EXPECT_EQ(form.find("ProductName")->second.content, "zumova_update");
  const std::string dump = identity_folder + "/zumova_dumps/" + uuid + ".dmp";
  EXPECT_EQ(form.find("upload_file_minidump")->second.content, renovix_test::ReadFile(dump));
  const auto report = testing_support::Stackwalk(dump, {RENOVIX_UPDATER_STANDIN});
  ASSERT_TRUE(report.ok) << report.output;
  // rfind(prefix, 0) == 0 checks that the crash reason starts with SIGSEGV.
  EXPECT_EQ(report.crash_reason.rfind("SIGSEGV", 0), 0u) << report.output;
  EXPECT_TRUE(report.CrashedIn("WriteToNowhere", 1)) << report.output;
  EXPECT_TRUE(report.HasModule("ZumovaUpdate")) << report.output;
  EXPECT_TRUE(
      PumpUntil([&] { return std::filesystem::exists(cwd + "/update_crash_reporter.cfg"); }));
  EXPECT_TRUE(g_answers.empty());
  // The server is still running from its idle ticks, so it is ended here to keep it from outliving
  // the test.
  helper::TerminateProcessesByPath(server_copy);
}

}  // namespace
