/*
 * Tests the upload path: DumpUuid, which takes a dump's uuid from its file name, and the work item
 * QueueUpload starts, which sends the dump as a form to a ReportCollector, retries failures,
 * honours a daily count kept in the checkpoint file and refuses paths that are not dumps. Upload
 * waits until pending_uploads drops to 0, so checks after it see the finished work item;
 * RetryPauses records the pauses between attempts instead of waiting them out. The last tests have
 * the crash test client make the server write real dumps, one of them under a file-size limit that
 * stops the second dump.
 */
#include "crash_report/upload_routine.h"

#include <signal.h>
#include <sys/resource.h>

#include <filesystem>

#include "crash_report/crashkit/crash_report_sender.h"
#include "crash_report/tests/server/server_fixture.h"
#include "platform/directory.h"
#include "testing/support/debug_log_capture.h"
#include "testing/support/minidump_reader.h"
#include "testing/support/report_collector.h"

namespace {

constexpr char kGuid[] = "0c6fd3a2-5b1e-4f55-9a0e-1d2c3b4a5f60";

TEST(DumpUuidTest, TheUuidIsTheFileNameUpToItsFirstDmp) {
  struct Case {
    const char* path;
    const char* uuid;
  } cases[] = {
      {"/t/zumova_dumps/0c6f-11.dmp", "0c6f-11"},
      {"C:\\t\\zumova_dumps\\0c6f-11.dmp", "0c6f-11"},
      {"/t/x.dmp/0c6f-11.dmp", "0c6f-11"},  // a folder name with ".dmp" does not count
      {"/t/a.dmp.dmp", "a"},
      {"0c6f.dmp", "0c6f"},
      {"/t/x.dmp/no-dump", ""},
      {"/t/no-dump", ""},
  };
  // Only the last path component counts, with slash or backslash as separator: the uuid is the
  // part before its first .dmp, and a name without .dmp gives an empty uuid.
  for (const Case& c : cases) EXPECT_EQ(DumpUuid(c.path), c.uuid) << c.path;
}

class UploadRoutineTest : public ServerTest {
 protected:
  // Writes the same bytes under the fixed guid, so repeated calls overwrite one dump.
  std::string Dump() {
    if (!platform::IsDirectory(dumps())) platform::CreateDirectory(dumps());
    const std::string path = dumps() + "/" + kGuid + ".dmp";
    testing_support::WriteWholeFile(path, "MDMP dump bytes");
    return path;
  }
  // Starts the server with `url`, uploads `path` and waits for the work
  // item to finish.
  void Upload(const std::string& url, const std::string& path) {
    ASSERT_EQ(server().start_server(dumps(), url), 0);
    server().QueueUpload(path);
    // pending_uploads reaching 0 marks the end of the work item, bounded to 20 seconds.
    ASSERT_TRUE(WaitUntil([&] { return server().pending_uploads() == 0; }));
  }
  std::string TryLine(int n) {
    // The exact log line of attempt n, counting from 1.
    return "Update:try uploading the " + std::to_string(n) + " time uuid: " + kGuid + " \n";
  }
  // Today's UTC date in the form the checkpoint stores.
  std::string Today() { return std::to_string(crashkit::UtcDate(std::time(nullptr))); }
};

TEST_F(UploadRoutineTest, ADumpIsSentWithItsFormAndStays) {
  testing_support::ReportCollector collector;
  const std::string path = Dump();
  const int date_before = crashkit::UtcDate(std::time(nullptr));
  Upload(collector.Url(), path);

  ASSERT_EQ(collector.RequestCount(), 1u);
  const auto form = collector.Reports()[0].form;
  EXPECT_EQ(form.find("ProductName")->second.content, "zumova_update");
  EXPECT_EQ(form.find("Version")->second.content, "1.0.0");
  EXPECT_EQ(form.find("uuid")->second.content, kGuid);
  EXPECT_EQ(form.find("upload_file_minidump")->second.content, "MDMP dump bytes");
  EXPECT_EQ(log_.Count(TryLine(1)), 1u);
  EXPECT_EQ(log_.Count("Update:report response: id-1 \n"), 1u);
  EXPECT_EQ(testing_support::ReadWholeFile(path), "MDMP dump bytes");
  const std::string checkpoint = testing_support::ReadWholeFile(settings_.checkpoint_file);
  // Either date is accepted so a run across UTC midnight still passes.
  EXPECT_TRUE(checkpoint == "GBP1\n" + std::to_string(date_before) + "\n1\n" ||
              checkpoint == "GBP1\n" + Today() + "\n1\n")
      << checkpoint;
}

TEST_F(UploadRoutineTest, FailuresAreRetriedTwiceAfterGrowingPausesAndRejectionsNot) {
  // A 404 is not retried; a 5xx is retried at most twice, after 2000 and then 4000 ms; a 403 after
  // a 503 ends the retries; the response line carries an id only when the last answer was 200.
  struct Case {
    const char* name;
    std::vector<int> statuses;
    size_t attempts;
    std::vector<int64_t> pause_ms;
    const char* response;
  } cases[] = {
      {"404", {404}, 1, {}, ""},
      {"500", {500}, 3, {2000, 4000}, ""},
      {"500 then 200", {500, 200}, 2, {2000}, "id-2"},
      {"500, 502 then 200", {500, 502, 200}, 3, {2000, 4000}, "id-3"},
      {"503 then 403", {503, 403}, 2, {2000}, ""},
  };
  // Each case builds its own collector, log capture, pause recorder and server, so every count
  // starts from zero.
  for (const Case& c : cases) {
    testing_support::ReportCollector collector(c.statuses);
    testing_support::DebugLogCapture log;
    RetryPauses pauses;
    // Swapped in before the server is built, so this case's pauses land in pauses.
    settings_.wait_retry_pause = pauses.Wait();
    CrashReportServer server(settings_);
    ASSERT_EQ(server.start_server(dumps(), collector.Url()), 0);
    server.QueueUpload(Dump());
    ASSERT_TRUE(WaitUntil([&] { return server.pending_uploads() == 0; })) << c.name;
    EXPECT_EQ(collector.RequestCount(), c.attempts) << c.name;
    EXPECT_EQ(pauses.All(), c.pause_ms) << c.name;
    for (size_t n = 1; n <= 3; ++n) {
      // A try line for each attempt made and none beyond.
      EXPECT_EQ(log.Count(TryLine(static_cast<int>(n))), n <= c.attempts ? 1u : 0u) << c.name;
    }
    EXPECT_EQ(log.Count(std::string("Update:report response: ") + c.response + " \n"), 1u)
        << c.name;
  }
}

TEST_F(UploadRoutineTest, AnUnusableUrlIsTriedThreeTimes) {
  // With an empty URL every attempt fails, so all three are made and no fourth.
  Upload("", Dump());
  EXPECT_EQ(log_.Count(TryLine(3)), 1u);
  EXPECT_EQ(log_.Count(TryLine(4)), 0u);
  EXPECT_EQ(log_.Count("Update:report response:  \n"), 1u);
}

TEST_F(UploadRoutineTest, TheDailyLimitStopsBeforeAnyRequest) {
  testing_support::ReportCollector collector;
  // A count of 5 for today already reaches the limit: one try line, then the work item stops
  // before any request.
  testing_support::WriteWholeFile(settings_.checkpoint_file, "GBP1\n" + Today() + "\n5\n");
  Upload(collector.Url(), Dump());
  EXPECT_EQ(collector.RequestCount(), 0u);
  EXPECT_EQ(log_.Count(TryLine(1)), 1u);
  EXPECT_EQ(log_.Count(TryLine(2)), 0u);
  EXPECT_EQ(log_.Count("Update:report response:  \n"), 1u);
}

TEST_F(UploadRoutineTest, APathThatIsNoDumpIsNotSent) {
  testing_support::ReportCollector collector;
  ASSERT_EQ(platform::CreateDirectory(folder_ / "x.dmp"), 0);
  const std::string folder_with_dmp = folder_ / "x.dmp/not-a-dump";
  testing_support::WriteWholeFile(folder_with_dmp, "x");
  const std::string not_dmp = folder_ / "file.txt";
  testing_support::WriteWholeFile(not_dmp, "x");
  const std::string missing = folder_ / "missing.dmp";
  ASSERT_EQ(server().start_server(dumps(), collector.Url()), 0);
  // Each path is awaited in turn so each file error line matches its path.
  for (const std::string& path : {folder_with_dmp, not_dmp, missing}) {
    server().QueueUpload(path);
    ASSERT_TRUE(WaitUntil([&] { return server().pending_uploads() == 0; }));
    EXPECT_EQ(log_.Count("Update:file error: " + path + " \n"), 1u) << path;
  }
  EXPECT_EQ(collector.RequestCount(), 0u);
  // No try line: these paths are refused before any attempt is counted.
  EXPECT_EQ(log_.CountPrefix("Update:try uploading"), 0u);
}

TEST_F(UploadRoutineTest, ACrashedClientsDumpIsUploadedUnderItsFileName) {
  testing_support::ReportCollector collector;
  ASSERT_EQ(server().start_server(dumps(), collector.Url()), 0);
  auto client = StartClient({"crash"});
  // The server writes and queues the crashed client's dump itself; the test only waits for the
  // collector.
  ASSERT_TRUE(collector.WaitForRequests(1));
  ASSERT_TRUE(WaitUntil([&] { return server().pending_uploads() == 0; }));
  const std::string uuid = collector.Reports()[0].form.find("uuid")->second.content;
  EXPECT_EQ(collector.Reports()[0].form.find("upload_file_minidump")->second.content,
            testing_support::ReadWholeFile(dumps() + "/" + uuid + ".dmp"));
  // The dump request line names the client's pid and the same path the uuid came from.
  EXPECT_EQ(log_.CountPrefix(
                "Update:OnClientDumpRequestCallback-->client: " + std::to_string(client->pid()) +
                " file_path:" + dumps() + "/" + uuid + ".dmp\n"),
            1u);
  const auto report =
      testing_support::Stackwalk(dumps() + "/" + uuid + ".dmp", {CRASH_TEST_CLIENT});
  ASSERT_TRUE(report.ok) << report.output;
  EXPECT_EQ(report.crash_reason.rfind("SIGSEGV", 0), 0u) << report.output;
  EXPECT_TRUE(report.CrashedIn("WriteToNowhere", 1)) << report.output;
  EXPECT_TRUE(report.HasModule("crash_test_client")) << report.output;
}

// Full paths of the folder's entries, compared below against an earlier listing.
std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    files.push_back(e.path().string());
  }
  return files;
}

TEST_F(UploadRoutineTest, ADumpThatFindsTheDiskFullLeavesNoFileAndThePendingDumpIntact) {
  testing_support::ReportCollector collector;
  // Holding the collector keeps the first dump pending, so the folder holds exactly one file when
  // the limit is set.
  collector.Hold();
  ASSERT_EQ(server().start_server(dumps(), collector.Url()), 0);
  auto first = StartClient({"crash"});
  ASSERT_TRUE(collector.WaitForRequests(1));
  const auto pending = FilesIn(dumps());
  ASSERT_EQ(pending.size(), 1u);
  const std::string pending_bytes = testing_support::ReadWholeFile(pending[0]);

  // From here no file of this process may grow past 4 KiB: the next dump
  // does not fit. (The crashing client inherits the limit, which it does not
  // reach.)
  rlimit saved{};
  // Results go into ended and logged and are asserted only after the limit and handler are
  // restored, so a failing assert cannot leave them in place.
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct sigaction ignore {
  }, previous{};
  // With SIGXFSZ ignored, writing past the limit makes the write fail instead of killing the test
  // process.
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGXFSZ, &ignore, &previous);
  // Only the soft limit drops to 4096 bytes; the hard limit is kept so the saved limit can be set
  // back.
  const rlimit full{4096, saved.rlim_max};
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &full), 0);
  auto second = StartClient({"crash"});
  const bool ended = second->WaitForExit();
  const bool logged =
      log_.WaitForPrefix("crash pipe: no dump written for client " + std::to_string(second->pid()));
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::sigaction(SIGXFSZ, &previous, nullptr);
  ASSERT_TRUE(ended);
  EXPECT_TRUE(second->KilledBy(SIGSEGV));
  EXPECT_TRUE(logged);

  // The failed dump leaves no partial file and the pending dump untouched.
  EXPECT_EQ(FilesIn(dumps()), pending);
  collector.Release();
  ASSERT_TRUE(WaitUntil([&] { return server().pending_uploads() == 0; }));
  ASSERT_EQ(collector.RequestCount(), 1u);
  // The released upload still sends the first dump's original bytes.
  EXPECT_EQ(collector.Reports()[0].form.find("upload_file_minidump")->second.content,
            pending_bytes);
  EXPECT_EQ(testing_support::ReadWholeFile(pending[0]), pending_bytes);
}

}  // namespace
