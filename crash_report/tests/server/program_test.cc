// The real program, started as its own process.

#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <filesystem>
#include <thread>

#include "crash_report/crashkit/crash_generation_client.h"
#include "crash_report/crashkit/crash_report_sender.h"
#include "crash_report/tests/support/child_process.h"
#include "testing/support/minidump_reader.h"
#include "testing/support/report_collector.h"
#include "testing/support/scoped_env.h"
#include "testing/support/temp_folder.h"
#include "testing/support/wait_until.h"
#include "testing/support/whole_file.h"

namespace {

// The pipe the program serves on; WaitUntilServing and the crash client both register through it.
constexpr char kPipe[] = "\\\\.\\pipe\\BreakpadCrashServices\\ZumovaUpdateAppServer";

// Each test gets a temp folder holding bin, with a copy of the program, and cwd, its working
// directory, plus its own runtime folder exported as XDG_RUNTIME_DIR here and in the child's
// environment.
class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The program beside its own dump folder, a working folder for the
    // checkpoint file, and a runtime folder of this test for the pipe.
    std::filesystem::create_directory(folder_ / "bin");
    std::filesystem::create_directory(folder_ / "cwd");
    // With the program copied into bin, the dump folder it makes beside itself lands at
    // bin/zumova_dumps inside the temp folder.
    std::filesystem::copy_file(CRASH_REPORT_PROGRAM, program_);
  }

  // The url is the program's only argument; stdout and stderr go to name.out and name.err in
  // folder_.
  std::unique_ptr<ChildProcess> StartProgram(const std::string& url, const std::string& name) {
    return std::make_unique<ChildProcess>(
        program_, std::vector<std::string>{url},
        std::map<std::string, std::string>{{"XDG_RUNTIME_DIR", runtime_.path()}}, folder_ / "cwd",
        folder_ / (name + ".out"), folder_ / (name + ".err"));
  }

  // Bounded wait until a crash client can register with the program.
  bool WaitUntilServing() {
    return testing_support::WaitUntil(
        [] { return crashkit::CrashGenerationClient(kPipe).Register(); }, std::chrono::seconds(20));
  }

  testing_support::TempFolder folder_;
  testing_support::TempFolder runtime_;
  // Declared after runtime_, so the folder exists when its path is exported.
  testing_support::ScopedEnv runtime_env_{"XDG_RUNTIME_DIR", runtime_.path()};
  // Declared after folder_, whose path it is built from.
  const std::string program_ = folder_ / "bin/zumova_crash_report";
};

TEST_F(ProgramTest, ASecondInstanceEndsAtOnce) {
  auto first = StartProgram("http://127.0.0.1:1/upload", "first");
  // The second instance starts only once the first serves, so it finds the pipe taken.
  ASSERT_TRUE(WaitUntilServing());
  auto second = StartProgram("http://127.0.0.1:1/upload", "second");
  ASSERT_TRUE(second->WaitForExit());
  EXPECT_TRUE(second->ExitedWith(0));
  const std::string log = testing_support::ReadWholeFile(folder_ / "second.err");
  // Its stderr must show the failed start and the heart-beat refusal, and no wait line.
  EXPECT_NE(log.find("Update:Unable to start server\xEF\xBC\x81\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Update:error, server not init yet!\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("zumova: begin wait"), std::string::npos) << log;
  // A zero timeout only polls: the first instance must still be running.
  EXPECT_FALSE(first->WaitForExit(std::chrono::seconds(0)));
}

TEST_F(ProgramTest, ACrashOfTheUpdaterIsDumpedBesideTheProgramAndUploaded) {
  testing_support::ReportCollector collector;
  auto program = StartProgram(collector.Url(), "program");
  ASSERT_TRUE(WaitUntilServing());
  // Dates taken before and after the crash let the checkpoint check pass if the UTC day changes in
  // between.
  const int date_before = crashkit::UtcDate(std::time(nullptr));
  auto client = std::make_unique<ChildProcess>(
      CRASH_TEST_CLIENT, std::vector<std::string>{kPipe, "crash"},
      std::map<std::string, std::string>{}, "", folder_ / "client.out", folder_ / "client.err");
  ASSERT_TRUE(client->WaitForExit());
  // The client really dies of SIGSEGV; its dump is written and uploaded by the program.
  EXPECT_TRUE(client->KilledBy(SIGSEGV));
  ASSERT_TRUE(collector.WaitForRequests(1));

  const auto form = collector.Reports()[0].form;
  const std::string uuid = form.find("uuid")->second.content;
  const std::string dump = folder_ / ("bin/zumova_dumps/" + uuid + ".dmp");
  EXPECT_EQ(form.find("upload_file_minidump")->second.content,
            testing_support::ReadWholeFile(dump));
  const auto report = testing_support::Stackwalk(dump, {CRASH_TEST_CLIENT});
  ASSERT_TRUE(report.ok) << report.output;
  EXPECT_EQ(report.crash_reason.rfind("SIGSEGV", 0), 0u) << report.output;
  EXPECT_TRUE(report.CrashedIn("WriteToNowhere", 1)) << report.output;
  EXPECT_TRUE(report.HasModule("crash_test_client")) << report.output;
  // The checkpoint file is written in the program's working directory.
  const std::string checkpoint = folder_ / "cwd/update_crash_reporter.cfg";
  // The wait's result is not checked; the text comparison below decides.
  testing_support::WaitUntil([&] { return std::filesystem::exists(checkpoint); },
                             std::chrono::seconds(20));
  const std::string text = testing_support::ReadWholeFile(checkpoint);
  const int date_after = crashkit::UtcDate(std::time(nullptr));
  // Expected text: the GBP1 line, the date and a count of 1 for the one upload.
  EXPECT_TRUE(text == "GBP1\n" + std::to_string(date_before) + "\n1\n" ||
              text == "GBP1\n" + std::to_string(date_after) + "\n1\n")
      << text;
}

}  // namespace
