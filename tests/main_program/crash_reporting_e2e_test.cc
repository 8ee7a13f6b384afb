// Crash reporting of the main program's own processes: with a crash server
// named in crash_reporter.cfg, a crash of a web process and then of the
// browser process each reach a loopback crash server, with the report's
// fields and a dump the reference processor reads; a crash server that puts
// reports off (429) gets every one of them later.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

#include "common/util/machine_id.h"
#include "testing/support/loopback_http_server.h"
#include "testing/support/minidump_reader.h"
#include "testing/support/report_collector.h"
#include "tests/main_program/program_fixture.h"
#include "tests/main_program/program_runner.h"

namespace {

namespace fs = std::filesystem;

constexpr char kStudentId[] = "stu-42";

using testing_support::ReportCollector;

// The school's page, which names the student, and the crash server.
class CrashServices {
 public:
  CrashServices() {
    page_.server().Get("/page", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string("<html><body>class<script>NaBridge.cmd('setStudentId', '") +
                          kStudentId + "');</script></body></html>",
                      "text/html");
    });
    page_.Start();
  }

  std::string page_url() const { return page_.Url("/page"); }
  std::string crash_url() const { return collector_.Url(); }
  // The reports it took.
  std::vector<ReportCollector::Report> reports() { return collector_.Taken(); }
  // Answers the next `count` reports with 429 (Too Many Requests).
  void PutOff(int count) {
    collector_.set_answer(
        [count](const ReportCollector::Report&) mutable { return count-- > 0 ? 429 : 200; });
  }
  // Every report sent, taken or put off.
  size_t requests() { return collector_.RequestCount(); }

 private:
  ReportCollector collector_;
  testing_support::LoopbackHttpServer page_;
};

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The process id of a log line "[pid:tid:...] <text>" other than
// `other_than`'s, or nothing yet.
std::optional<pid_t> LoggingProcess(const std::string& log, const std::string& text,
                                    pid_t other_than) {
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    if (line.size() < 2 || line[0] != '[' || line.find(text) == std::string::npos) continue;
    const pid_t pid = static_cast<pid_t>(std::atol(line.c_str() + 1));
    if (pid > 0 && pid != other_than) return pid;
  }
  return std::nullopt;
}

std::string FieldOf(const ReportCollector::Report& report, const std::string& name) {
  const std::map<std::string, std::string> fields = report.Fields();
  auto it = fields.find(name);
  return it == fields.end() ? std::string() : it->second;
}

// The first report of the process type `ptype`, or nothing yet.
std::optional<ReportCollector::Report> ReportOf(const std::vector<ReportCollector::Report>& reports,
                                                const std::string& ptype) {
  for (const ReportCollector::Report& report : reports)
    if (FieldOf(report, "ptype") == ptype) return report;
  return std::nullopt;
}

bool HasDumps(const std::string& folder) {
  for (const fs::directory_entry& entry : fs::directory_iterator(folder))
    if (entry.path().extension() == ".dmp") return true;
  return false;
}

class CrashReportingProgramTest : public ProgramTest {
 protected:
  // A name of its own: a start that finds an instance without a window ends
  // every process of its own file name.
  CrashReportingProgramTest() : ProgramTest("zumova-crash") {}

  std::string log_file() const { return sandbox_->cache_dir() + "/debug.log"; }
  std::string reports_dir() const { return sandbox_->cache_dir() + "/Crash Reports"; }

  // Starts the program on the school's page with crash reporting to
  // `services`; answers the browser's pid and sets `web_process` to the
  // page's web process once the student is named in both.
  pid_t StartWithStudent(CrashServices& services, std::optional<pid_t>* web_process) {
    sandbox_->WriteConfig(
        "{\"version\": \"1.0.0.7\", \"ChannelID\": \"ch9\", \"app\": \"zumova\", "
        "\"url\": \"" +
        services.page_url() + "\"}");
    std::ofstream(sandbox_->program_dir() + "/crash_reporter.cfg")
        << "[Config]\nServerURL=" << services.crash_url() << "\n";
    const pid_t pid = sandbox_->Start();
    const std::string key = std::string("Crash key studentId=") + kStudentId;
    WaitFor(
        [&] {
          const std::string log = ReadWhole(log_file());
          *web_process = LoggingProcess(log, key, pid);
          return *web_process && LoggingProcess(log, key, **web_process) == pid;
        },
        60000);
    return pid;
  }

  // Reads a received dump with the reference processor.
  testing_support::StackwalkReport ReadDump(const ReportCollector::Report& report,
                                            const std::string& name) {
    const std::string path = sandbox_->root() + "/" + name + ".dmp";
    std::ofstream(path, std::ios::binary) << report.Dump();
    return testing_support::Stackwalk(path);
  }
};

TEST_F(CrashReportingProgramTest, WebProcessAndBrowserCrashesReachTheCrashServer) {
  CrashServices services;
  // The page's web process named the student; the browser heard it too.
  std::optional<pid_t> web_process;
  const pid_t pid = StartWithStudent(services, &web_process);
  ASSERT_TRUE(web_process) << Diagnostics(pid);
  EXPECT_EQ(fs::status(reports_dir()).permissions() & fs::perms::all, fs::perms::owner_all);

  ASSERT_EQ(::kill(*web_process, SIGSEGV), 0);
  ASSERT_TRUE(WaitFor([&] { return ReportOf(services.reports(), "renderer").has_value(); }, 60000))
      << Diagnostics(pid);
  EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), 0) << "the browser outlives its web process\n"
                                                 << Diagnostics(pid);

  ASSERT_EQ(::kill(pid, SIGSEGV), 0);
  const std::optional<int> status = WaitForExit(pid, 60000);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGSEGV) << *status;
  // (A web process that the browser's end takes down with it may report too.)
  ASSERT_TRUE(WaitFor([&] { return ReportOf(services.reports(), "browser").has_value(); }, 60000))
      << Diagnostics(pid);

  const std::vector<ReportCollector::Report> reports = services.reports();
  const struct {
    const char* ptype;
    const char* program;
  } expected[] = {{"renderer", "WebKitWebProcess"}, {"browser", "zumova-crash"}};
  for (size_t i = 0; i < 2; ++i) {
    const ReportCollector::Report report = *ReportOf(reports, expected[i].ptype);
    EXPECT_EQ(FieldOf(report, "prod"), "zumova");
    EXPECT_EQ(FieldOf(report, "ver"), "1.0.0.7");
    EXPECT_EQ(FieldOf(report, "machineId"), GetMachineId());
    EXPECT_EQ(FieldOf(report, "studentId"), kStudentId);
    const testing_support::StackwalkReport dump = ReadDump(report, expected[i].ptype);
    ASSERT_TRUE(dump.ok) << dump.output;
    EXPECT_EQ(dump.crash_reason.rfind("SIGSEGV", 0), 0u) << dump.crash_reason;
    EXPECT_TRUE(dump.HasModule(expected[i].program)) << dump.output;
  }
  // Sent reports leave the folder.
  EXPECT_TRUE(WaitFor([&] { return !HasDumps(reports_dir()); }));
}

// The crash server puts the web process's report off: the report stays,
// and arrives with the browser's once the server takes reports again.
TEST_F(CrashReportingProgramTest, AReportTheCrashServerPutsOffArrivesLater) {
  CrashServices services;
  services.PutOff(1);
  std::optional<pid_t> web_process;
  const pid_t pid = StartWithStudent(services, &web_process);
  ASSERT_TRUE(web_process) << Diagnostics(pid);

  ASSERT_EQ(::kill(*web_process, SIGSEGV), 0);
  ASSERT_TRUE(WaitFor([&] { return services.requests() == 1u; }, 60000)) << Diagnostics(pid);
  EXPECT_TRUE(services.reports().empty());
  EXPECT_TRUE(HasDumps(reports_dir())) << "the report put off is kept";

  ASSERT_EQ(::kill(pid, SIGSEGV), 0);
  ASSERT_TRUE(WaitForExit(pid, 60000).has_value());
  ASSERT_TRUE(WaitFor(
      [&] {
        const std::vector<ReportCollector::Report> reports = services.reports();
        return ReportOf(reports, "renderer") && ReportOf(reports, "browser");
      },
      60000))
      << Diagnostics(pid);
  const ReportCollector::Report renderer = *ReportOf(services.reports(), "renderer");
  EXPECT_EQ(FieldOf(renderer, "studentId"), kStudentId);
  EXPECT_TRUE(ReadDump(renderer, "renderer").ok);
  EXPECT_TRUE(WaitFor([&] { return !HasDumps(reports_dir()); }));
}

}  // namespace
