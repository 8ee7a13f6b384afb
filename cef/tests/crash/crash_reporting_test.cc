#include "libcef/crash/reporter/process_reporting.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "include/cef_crash_util.h"
#include "libcef/crash/crash_fields.h"
#include "libcef/crash/reporter/dump_files.h"
#include "libcef/crash/reporter/exception_handler_install.h"
#include "libcef/crash/reporter/handler_keeper.h"
#include "libcef/crash/reporter/handler_process.h"
#include "platform/process_list.h"
#include "testing/support/full_disk.h"
#include "testing/support/minidump_reader.h"
#include "testing/support/report_collector.h"
#include "testing/support/silent_port.h"
#include "testing/support/temp_folder.h"
#include "testing/support/wait_until.h"

namespace cef_crash {
namespace {

namespace fs = std::filesystem;
using testing_support::ReportCollector;

volatile uintptr_t g_unmapped_address = 8;

__attribute__((noinline)) void CrashHere() {
  *reinterpret_cast<volatile int*>(g_unmapped_address) = 1;
}

bool WaitFor(const std::function<bool()>& done) {
  return testing_support::WaitUntil(done, std::chrono::seconds(60), std::chrono::milliseconds(20));
}

std::string SelfPath() { return fs::read_symlink("/proc/self/exe").string(); }

// This process's children that run the crash handler program and have not
// ended.
std::vector<pid_t> RunningHandlers() {
  const std::string program = fs::canonical(ZUMOVA_CRASH_HANDLER_HOST).string();
  std::vector<pid_t> running;
  for (const platform::ProcessEntry& p :
       platform::SnapshotProcesses().value_or(std::vector<platform::ProcessEntry>())) {
    if (p.parent_pid == ::getpid() && p.exe_path == program && p.state != 'Z')
      running.push_back(p.pid);
  }
  return running;
}

class CrashReportingTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(program_dir()); }

  std::string program_dir() const { return root_ + "/program"; }
  std::string cache_dir() const { return root_ + "/cache"; }
  std::string reports_dir() const { return cache_dir() + "/" + kCrashReportsFolderName; }
  void WriteCrashConfig(const std::string& text) {
    std::ofstream(program_dir() + "/crash_reporter.cfg", std::ios::binary) << text;
  }

  testing_support::TempFolder temp_;
  const std::string root_ = temp_.path();
};

TEST_F(CrashReportingTest, WithoutACrashServerNothingIsInstalled) {
  for (const char* text : {"", "ServerURL=ftp://127.0.0.1/crash\n", "ServerURL=\nProductName=x\n",
                           "# ServerURL=http://127.0.0.1/crash\n"}) {
    WriteCrashConfig(text);
    struct sigaction before {};
    ::sigaction(SIGSEGV, nullptr, &before);

    EXPECT_FALSE(
        StartBrowserCrashReporting(ZUMOVA_CRASH_HANDLER_HOST, program_dir(), cache_dir(), "1.0"))
        << text;

    struct sigaction after {};
    ::sigaction(SIGSEGV, nullptr, &after);
    EXPECT_EQ(after.sa_sigaction, before.sa_sigaction) << text;
    EXPECT_FALSE(ExceptionHandlerInstalled()) << text;
    EXPECT_FALSE(fs::exists(reports_dir())) << text;
    EXPECT_TRUE(GetRendererCrashSettings().dump_folder.empty()) << text;
  }
}

// A browser process and a web process of it crash in turn: the handler
// process sends a report left from an earlier run at once, the web
// process's while the browser still runs, and the browser's after it died.
TEST_F(CrashReportingTest, CrashesOfBothProcessesReachTheServerWithTheirFieldsAndReadableDumps) {
  ReportCollector collector;
  WriteCrashConfig("[Config]\r\nProductName=zumova-test\r\nServerURL=" + collector.Url() + "\r\n");
  fs::create_directories(reports_dir());
  std::ofstream(reports_dir() + "/earlier.dmp") << "MDMP";
  std::ofstream(reports_dir() + "/earlier.fields") << R"({"ptype":"browser","prod":"old"})";

  int ready[2];
  int go[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(go), 0);
  const pid_t browser = ::fork();
  if (browser == 0) {
    ::close(ready[0]);
    ::close(go[1]);
    CefSetCrashKeyValue("machineId", "m-1");
    const bool on = StartBrowserCrashReporting(ZUMOVA_CRASH_HANDLER_HOST, program_dir(),
                                               cache_dir(), "1.0.0.7");
    CefSetCrashKeyValue("studentId", "s-7");
    char byte = on ? 1 : 0;
    if (::write(ready[1], &byte, 1) != 1 || ::read(go[0], &byte, 1) != 1) ::_exit(3);
    CrashHere();
    ::_exit(2);
  }
  ::close(ready[1]);
  ::close(go[0]);
  // Whatever fails below, the browser does not outlive the test.
  std::unique_ptr<int, std::function<void(int*)>> end_browser(&go[1], [browser](int* fd) {
    ::close(*fd);
    ::kill(browser, SIGKILL);
    ::waitpid(browser, nullptr, 0);
  });
  char on = 0;
  ASSERT_EQ(::read(ready[0], &on, 1), 1);
  ASSERT_TRUE(on);
  struct stat st {};
  ASSERT_EQ(::stat(reports_dir().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_TRUE(WaitFor([&] { return collector.Taken().size() == 1; }));
  EXPECT_EQ(collector.Taken()[0].Fields().at("prod"), "old");

  const pid_t renderer = ::fork();
  if (renderer == 0) {
    StartRendererCrashReporting({reports_dir(), "zumova-test", "1.0.0.7"});
    CefSetCrashKeyValue("studentId", "s-8");
    CrashHere();
    ::_exit(2);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(renderer, &status, 0), renderer);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV) << status;
  ASSERT_TRUE(WaitFor([&] { return collector.Taken().size() == 2; }));
  ASSERT_EQ(::waitpid(browser, &status, WNOHANG), 0) << "the browser still runs";

  ASSERT_EQ(::write(go[1], "x", 1), 1);
  ASSERT_EQ(::waitpid(browser, &status, 0), browser);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV) << status;
  ASSERT_TRUE(WaitFor([&] { return collector.Taken().size() == 3; }));

  const std::vector<ReportCollector::Report> reports = collector.Taken();
  EXPECT_EQ(reports[1].Fields(), (std::map<std::string, std::string>{{"prod", "zumova-test"},
                                                                     {"ver", "1.0.0.7"},
                                                                     {"ptype", "renderer"},
                                                                     {"studentId", "s-8"}}));
  EXPECT_EQ(reports[2].Fields(), (std::map<std::string, std::string>{{"prod", "zumova-test"},
                                                                     {"ver", "1.0.0.7"},
                                                                     {"ptype", "browser"},
                                                                     {"machineId", "m-1"},
                                                                     {"studentId", "s-7"}}));
  for (size_t i = 1; i < 3; ++i) {
    const std::string dump = root_ + "/received-" + std::to_string(i) + ".dmp";
    std::ofstream(dump, std::ios::binary) << reports[i].Dump();
    const testing_support::StackwalkReport read = testing_support::Stackwalk(dump, {SelfPath()});
    ASSERT_TRUE(read.ok) << read.output;
    EXPECT_EQ(read.crash_reason.rfind("SIGSEGV", 0), 0u) << read.crash_reason;
    EXPECT_TRUE(read.CrashedIn("CrashHere")) << read.output;
    EXPECT_TRUE(read.HasModule(fs::path(SelfPath()).filename().string())) << read.output;
  }
  EXPECT_TRUE(ListDumps(reports_dir()).empty());
}

// The crash handler writes the fields into a new file of its own: a link or
// a FIFO at that file's name is replaced, never written through nor waited
// on, and the fields arrive whole.
TEST_F(CrashReportingTest, TheFieldsOfACrashGoNeitherThroughALinkNorIntoAFifo) {
  fs::create_directories(reports_dir());
  const std::string elsewhere = root_ + "/elsewhere";
  const std::string temp = reports_dir() + "/x" + kFieldsTempSuffix;
  const std::string fields = reports_dir() + "/x" + kFieldsSuffix;
  SetFixedFields("zumova-test", "1.0", "renderer");
  for (const bool link : {true, false}) {
    SCOPED_TRACE(link ? "link" : "fifo");
    std::ofstream(elsewhere) << "keep";
    ASSERT_EQ(link ? ::symlink(elsewhere.c_str(), temp.c_str()) : ::mkfifo(temp.c_str(), 0600), 0);
    ASSERT_TRUE(WriteFieldsFile(temp.c_str(), fields.c_str()));
    std::ifstream in(elsewhere);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep");
    std::string text;
    ASSERT_TRUE(ReadDumpFolderFile(fields, &text));
    EXPECT_EQ(ParseFieldsText(text).at("ptype"), "renderer");
    EXPECT_FALSE(fs::exists(fs::symlink_status(temp)));
  }
}

// A web process crashes on a full disk (no file of it may grow past 4 KiB):
// its dump cannot be written whole, and nothing of it stays behind.
TEST_F(CrashReportingTest, ADumpThatCannotBeWrittenLeavesNoFile) {
  fs::create_directories(reports_dir());
  const pid_t renderer = ::fork();
  if (renderer == 0) {
    if (!testing_support::ActAsOnAFullDisk(4096)) ::_exit(3);
    StartRendererCrashReporting({reports_dir(), "zumova-test", "1.0.0.7"});
    CrashHere();
    ::_exit(2);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(renderer, &status, 0), renderer);
  // Unhandled, the crash goes on to the handler before ours: the default
  // one, or a sanitizer's, which reports it and exits with 1.
  EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV) ||
              (WIFEXITED(status) && WEXITSTATUS(status) == 1))
      << status;
  std::vector<std::string> left;
  for (const fs::directory_entry& entry : fs::directory_iterator(reports_dir()))
    left.push_back(entry.path().filename().string());
  EXPECT_TRUE(left.empty()) << left.front();
}

// The handler is killed while its browser runs: it is started again, and a
// crash after that is sent at once.
TEST_F(CrashReportingTest, AHandlerThatEndsIsStartedAgainAndSendsTheNextCrash) {
  ReportCollector collector;
  fs::create_directories(reports_dir());
  HandlerKeeper keeper(ZUMOVA_CRASH_HANDLER_HOST, reports_dir(), collector.Url(), "",
                       std::chrono::milliseconds(0));
  ASSERT_TRUE(keeper.Start());
  const pid_t first = keeper.handler();
  ASSERT_GT(first, 0);

  ASSERT_EQ(::kill(first, SIGKILL), 0);
  ASSERT_TRUE(WaitFor([&] { return keeper.handler() > 0 && keeper.handler() != first; }));
  // The first is no zombie of this process.
  EXPECT_EQ(::waitpid(first, nullptr, WNOHANG), -1);

  std::ofstream(reports_dir() + "/after.dmp", std::ios::binary) << "MDMP";
  std::ofstream(reports_dir() + "/after.fields.tmp", std::ios::binary) << R"({"ptype":"renderer"})";
  fs::rename(reports_dir() + "/after.fields.tmp", reports_dir() + "/after.fields");
  EXPECT_TRUE(WaitFor([&] { return collector.Taken().size() == 1; }));
}

TEST_F(CrashReportingTest, AHandlerIsStartedAgainAtMostOncePerPause) {
  fs::create_directories(reports_dir());
  HandlerKeeper keeper(ZUMOVA_CRASH_HANDLER_HOST, reports_dir(), "http://127.0.0.1:9/crash", "",
                       std::chrono::hours(1));
  ASSERT_TRUE(keeper.Start());
  const pid_t first = keeper.handler();
  ASSERT_GT(first, 0);
  ASSERT_EQ(RunningHandlers(), std::vector<pid_t>{first});

  ASSERT_EQ(::kill(first, SIGKILL), 0);
  ASSERT_TRUE(WaitFor([&] { return keeper.handler() != first; }));
  EXPECT_EQ(keeper.handler(), -1);
  EXPECT_EQ(RunningHandlers(), std::vector<pid_t>());
}

// Started with a browser pipe that is no open descriptor, the handler has no
// browser to outlive: it ends instead of waking for ever.
TEST_F(CrashReportingTest, AHandlerWhoseBrowserPipeIsNotOpenEnds) {
  fs::create_directories(reports_dir());
  const std::string folder = "--crash-dumps=" + reports_dir();
  const pid_t handler = ::fork();
  if (handler == 0) {
    ::close(77);
    ::execl(ZUMOVA_CRASH_HANDLER_HOST, ZUMOVA_CRASH_HANDLER_HOST, "--type=crash-handler",
            folder.c_str(), "--crash-server=http://127.0.0.1:9/crash", "--browser-pipe=77",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  const bool ended = WaitFor([&] { return ::waitpid(handler, &status, WNOHANG) == handler; });
  if (!ended) {
    ::kill(handler, SIGKILL);
    ::waitpid(handler, nullptr, 0);
  }
  EXPECT_TRUE(ended);
}

TEST_F(CrashReportingTest, TheBrowsersOutputEndsWithTheBrowserNotWithItsHandler) {
  // A collector that takes the connection and never answers: the handler
  // then spends a while on the pending report below.
  testing_support::SilentPort silent;
  const std::string url = silent.Url();
  fs::create_directories(reports_dir());
  std::ofstream(reports_dir() + "/left.dmp", std::ios::binary) << "MDMP";
  std::ofstream(reports_dir() + "/left.fields", std::ios::binary) << R"({"ptype":"browser"})";

  // A launcher reads the browser's output to its end.
  int output[2];
  ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
  const pid_t browser = ::fork();
  if (browser == 0) {
    ::dup2(output[1], 1);
    ::dup2(output[1], 2);
    const pid_t handler = StartHandlerProcess(ZUMOVA_CRASH_HANDLER_HOST, reports_dir(), url, "");
    ::_exit(handler > 0 ? 0 : 1);
  }
  ::close(output[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(browser, &status, 0), browser);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const bool ended = WaitFor([&] {
    pollfd p{output[0], POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) return false;
    char buffer[256];
    return ::read(output[0], buffer, sizeof buffer) == 0;
  });
  EXPECT_TRUE(ended) << "the handler still holds the browser's output";
  // The handler is not this process's child: it goes when its upload fails.
  ::close(output[0]);
}

}  // namespace
}  // namespace cef_crash
