// Crash reporting of the main program's own processes: with a crash server
// named in crash_reporter.cfg, a crash of a web process and then of the
// browser process each reach a loopback crash server, with the report's
// fields and a dump the reference processor reads.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

#include "common/util/machine_id.h"
#include "tests/main_program/program_fixture.h"
#include "tests/main_program/program_runner.h"
#include "testing/support/loopback_http_server.h"
#include "testing/support/minidump_reader.h"

namespace {

namespace fs = std::filesystem;

constexpr char kStudentId[] = "stu-42";

// The school's page, which names the student, and the crash server.
class CrashServices {
 public:
  struct Report {
    std::map<std::string, std::string> fields;
    std::string dump;
  };

  CrashServices() {
    server_.server().Get("/page", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string("<html><body>class<script>NaBridge.cmd('setStudentId', '") +
                          kStudentId + "');</script></body></html>",
                      "text/html");
    });
    server_.server().Post("/crash", [this](const httplib::Request& req, httplib::Response& res) {
      Report report;
      for (const auto& [name, part] : req.files) {
        if (name == "upload_file_minidump")
          report.dump = part.content;
        else
          report.fields[name] = part.content;
      }
      std::lock_guard<std::mutex> hold(lock_);
      reports_.push_back(std::move(report));
      res.set_content("report-id", "text/plain");
    });
    server_.Start();
  }

  std::string page_url() const { return server_.Url("/page"); }
  std::string crash_url() const { return server_.Url("/crash"); }
  std::vector<Report> reports() {
    std::lock_guard<std::mutex> hold(lock_);
    return reports_;
  }

 private:
  std::mutex lock_;
  std::vector<Report> reports_;
  // Last: it stops before what its handlers use goes.
  testing_support::LoopbackHttpServer server_;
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

std::string FieldOf(const CrashServices::Report& report, const std::string& name) {
  auto it = report.fields.find(name);
  return it == report.fields.end() ? std::string() : it->second;
}

// The first report of the process type `ptype`, or nothing yet.
std::optional<CrashServices::Report> ReportOf(const std::vector<CrashServices::Report>& reports,
                                              const std::string& ptype) {
  for (const CrashServices::Report& report : reports)
    if (FieldOf(report, "ptype") == ptype) return report;
  return std::nullopt;
}

class CrashReportingProgramTest : public ProgramTest {
 protected:
  // A name of its own: a start that finds an instance without a window ends
  // every process of its own file name.
  CrashReportingProgramTest() : ProgramTest("zumova-crash") {}

  // Reads a received dump with the reference processor.
  testing_support::StackwalkReport ReadDump(const CrashServices::Report& report,
                                            const std::string& name) {
    const std::string path = sandbox_->root() + "/" + name + ".dmp";
    std::ofstream(path, std::ios::binary) << report.dump;
    return testing_support::Stackwalk(path);
  }
};

TEST_F(CrashReportingProgramTest, WebProcessAndBrowserCrashesReachTheCrashServer) {
  CrashServices services;
  sandbox_->WriteConfig("{\"version\": \"1.0.0.7\", \"ChannelID\": \"ch9\", \"app\": \"zumova\", "
                        "\"url\": \"" + services.page_url() + "\"}");
  std::ofstream(sandbox_->program_dir() + "/crash_reporter.cfg")
      << "[Config]\nServerURL=" << services.crash_url() << "\n";
  const std::string log_file = sandbox_->cache_dir() + "/debug.log";
  const std::string reports_dir = sandbox_->cache_dir() + "/Crash Reports";

  const pid_t pid = sandbox_->Start();
  // The page's web process named the student; the browser heard it too.
  std::optional<pid_t> web_process;
  ASSERT_TRUE(WaitFor(
      [&] {
        const std::string log = ReadWhole(log_file);
        web_process = LoggingProcess(log, std::string("Crash key studentId=") + kStudentId, pid);
        return web_process &&
               LoggingProcess(log, std::string("Crash key studentId=") + kStudentId,
                              *web_process) == pid;
      },
      60000))
      << Diagnostics(pid);
  EXPECT_EQ(fs::status(reports_dir).permissions() & fs::perms::all, fs::perms::owner_all);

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

  const std::vector<CrashServices::Report> reports = services.reports();
  const struct {
    const char* ptype;
    const char* program;
  } expected[] = {{"renderer", "WebKitWebProcess"}, {"browser", "zumova-crash"}};
  for (size_t i = 0; i < 2; ++i) {
    const CrashServices::Report report = *ReportOf(reports, expected[i].ptype);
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
  EXPECT_TRUE(WaitFor([&] {
    for (const fs::directory_entry& entry : fs::directory_iterator(reports_dir))
      if (entry.path().extension() == ".dmp") return false;
    return true;
  }));
}

}  // namespace
