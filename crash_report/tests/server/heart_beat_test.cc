/*
 * Drives a CrashReportServer through RunCrashReport and start_heart_beat and checks, from the
 * captured debug log, when the heart beat ends the program. Each tick logs an idle count and a
 * client count; the expected sequences show four idle ticks (0 to 3) followed by a stop line,
 * while a connected client or an upload in flight keeps the idle count at 0. When no tick arrives,
 * or an upload keeps every tick busy, longest_wait is what ends RunCrashReport. Tests change
 * settings_ before constructing a server when they need other timings than the fixture's.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "crash_report/crash_report_main.h"
#include "crash_report/tests/server/server_fixture.h"
#include "platform/directory.h"
#include "testing/support/minidump_reader.h"
#include "testing/support/report_collector.h"

namespace {

// Builds one tick line exactly as logged; for example Tick(2, 0) is the third idle tick with no
// clients, newline included.
std::string Tick(int idle, int clients) {
  return "Update:timer signaled heart beat: " + std::to_string(idle) +
         ". clients: " + std::to_string(clients) + "\n";
}

// The heart-beat lines (ticks and the stop) in order.
std::vector<std::string> HeartBeatLines(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const auto& l : lines) {
    // rfind at position 0 is a prefix test, so only tick lines and the exact stop line are kept.
    if (l.rfind("Update:timer signaled", 0) == 0 || l == "Update:heart_beat_stop .\n") {
      out.push_back(l);
    }
  }
  return out;
}

using HeartBeatTest = ServerTest;

TEST_F(HeartBeatTest, FourIdleTicksWithoutClientsEndTheProgram) {
  // The executable path lies in folder_, and the test later finds the dump folder created beside
  // it.
  const std::string exe = folder_ / "zumova_crash_report";
  CrashReportServer server(settings_);
  EXPECT_EQ(RunCrashReport(&server, exe, "http://127.0.0.1:1/upload"), 0);

  const auto lines = log_.Lines();
  const std::vector<std::string> expected_start = {
      "Update:start server!\n", "Update: start server success\n",
      "Update:start heart beat success!\n", "zumova: begin wait for crash reporter server end..."};
  ASSERT_GE(lines.size(), expected_start.size());
  // Only the first four lines are fixed; later output interleaves, hence the filtered check below.
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 4), expected_start);
  const auto beats = HeartBeatLines(lines);
  const std::vector<std::string> expected_beats = {Tick(0, 0), Tick(1, 0), Tick(2, 0), Tick(3, 0),
                                                   "Update:heart_beat_stop .\n"};
  ASSERT_GE(beats.size(), expected_beats.size());
  // Heart-beat lines after these five are tolerated by the ASSERT_GE above.
  EXPECT_EQ(std::vector<std::string>(beats.begin(), beats.begin() + 5), expected_beats);
  // The tick that set the event may still be writing its stop line while
  // the wait ends and the clean-up begins.
  const auto end = std::find(lines.begin(), lines.end(), "zumova: crash reporter server end!");
  const auto clear = std::find(lines.begin(), lines.end(), "Update:breakpad_server clear_up\n");
  EXPECT_NE(end, lines.end());
  EXPECT_NE(clear, lines.end());
  // Only the order of the end line and the clean-up line is checked, since the stop line may fall
  // anywhere around them.
  EXPECT_LT(end - lines.begin(), clear - lines.begin());
  EXPECT_TRUE(platform::IsDirectory(folder_ / "zumova_dumps"));
}

TEST_F(HeartBeatTest, WithoutTheHeartBeatTheLongestWaitEndsTheProgram) {
  // A second server on the pipe starts nothing: no event, no wait.
  CrashReportServer first(settings_);
  // The first server holds the pipe, so the second's start fails and RunCrashReport returns 0
  // without waiting.
  ASSERT_EQ(first.start_server(dumps(), ""), 0);
  settings_.longest_wait = std::chrono::milliseconds(1);
  CrashReportServer second(settings_);
  EXPECT_EQ(RunCrashReport(&second, folder_ / "x", ""), 0);
  EXPECT_EQ(log_.Count("zumova: begin wait for crash reporter server end..."), 0u);
  EXPECT_EQ(log_.Count("Update:error, server not init yet!\n"), 1u);

  // A server whose ticks never come ends after the longest wait.
  settings_.heart_beat_due = std::chrono::hours(1);
  // No tick is due within the hour, so the 1 ms longest_wait set above is the only way out.
  CrashReportServer slow(settings_);
  // The first server releases the pipe before slow runs, or slow would fail to start as second
  // did.
  first.clear_up();
  EXPECT_EQ(RunCrashReport(&slow, folder_ / "x", ""), 0);
  EXPECT_EQ(log_.Count("zumova: crash reporter server end!"), 1u);
  // No tick line anywhere in the log: none of the three servers ever ticked.
  EXPECT_EQ(log_.CountPrefix("Update:timer signaled"), 0u);
}

TEST_F(HeartBeatTest, AConnectedClientKeepsTheServerRunningUntilItExits) {
  // The heart beat starts only after the connect is logged, so the very first tick already counts
  // one client.
  ASSERT_EQ(server().start_server(dumps(), ""), 0);
  auto client = StartClient({"wait"});
  const std::string pid = std::to_string(client->pid());
  ASSERT_TRUE(log_.WaitForPrefix("Update:OnClientConnectedCallback Client: " + pid + "\n"));
  // Beating from here on, however slowly the client started.
  ManualResetEvent* stop = server().start_heart_beat();
  ASSERT_NE(stop, nullptr);
  // Waits for eight one-client ticks with idle count 0: a connected client keeps the idle count
  // from advancing.
  ASSERT_TRUE(log_.WaitForPrefix(Tick(0, 1), 8));
  EXPECT_FALSE(stop->IsSet());
  EXPECT_EQ(server().clients(), 1);

  client->CloseStdin();
  ASSERT_TRUE(log_.WaitForPrefix("Update:OnClientExitedCallback client: " + pid + "\n"));
  // After the exit four idle ticks must pass before the event is set; 20 seconds bound that wait.
  EXPECT_TRUE(stop->WaitFor(std::chrono::seconds(20)));
  EXPECT_EQ(server().clients(), 0);
  const auto beats = HeartBeatLines(log_.Lines());
  // The last ticks: 0, 1, 2, 3 idle, then the stop.
  auto stop_at = std::find(beats.begin(), beats.end(), "Update:heart_beat_stop .\n");
  // Counting back from the first stop line skips the ticks logged while the client was connected.
  ASSERT_GE(stop_at - beats.begin(), 4);
  EXPECT_EQ(std::vector<std::string>(stop_at - 4, stop_at),
            (std::vector<std::string>{Tick(0, 0), Tick(1, 0), Tick(2, 0), Tick(3, 0)}));
}

TEST_F(HeartBeatTest, AnUploadStillRunningKeepsTheServerUntilItEnds) {
  testing_support::ReportCollector collector;
  // Hold keeps the collector from answering, so the upload of the client's dump stays pending.
  collector.Hold();
  ASSERT_EQ(server().start_server(dumps(), collector.Url()), 0);
  auto client = StartClient({"dump"});
  // Waiting for the request first puts the upload in flight before the heart beat starts.
  ASSERT_TRUE(collector.WaitForRequests(1));
  ManualResetEvent* stop = server().start_heart_beat();
  client->CloseStdin();
  ASSERT_TRUE(log_.WaitForPrefix("Update:OnClientExitedCallback client: "));
  // No client, one upload: the ticks find the server busy.
  const size_t seen = log_.CountPrefix(Tick(0, 0));
  ASSERT_TRUE(log_.WaitForPrefix(Tick(0, 0), seen + 8));
  EXPECT_FALSE(stop->IsSet());
  EXPECT_EQ(server().pending_uploads(), 1);

  collector.Release();
  // Once released, the collector's answer to its first request is logged as id-1.
  ASSERT_TRUE(log_.WaitForPrefix("Update:report response: id-1 \n"));
  EXPECT_TRUE(stop->WaitFor(std::chrono::seconds(20)));
  EXPECT_EQ(server().pending_uploads(), 0);
  // The dump is read after clear_up, so it outlasts both the upload and the clean-up.
  server().clear_up();
  const std::string uuid = collector.Reports()[0].form.find("uuid")->second.content;
  const auto report =
      testing_support::Stackwalk(dumps() + "/" + uuid + ".dmp", {CRASH_TEST_CLIENT});
  // DUMP_REQUESTED shows the dump came from the client's dump command, not from a crash.
  EXPECT_EQ(report.crash_reason, "DUMP_REQUESTED") << report.output;
  EXPECT_TRUE(report.HasModule("crash_test_client")) << report.output;
}

TEST_F(HeartBeatTest, TheLongestWaitEndsUploadsStillRunningBeforeTheProgramEnds) {
  // Two ways an upload can outlast the longest wait: a held collector that never answers, and a
  // 500 answer followed by an hour-long retry pause.
  struct Case {
    const char* name;
    std::vector<int> statuses;
    bool collector_answers;
    std::chrono::milliseconds retry_pause_step;
  } cases[] = {
      {"a collector that never answers", {200}, false, std::chrono::milliseconds(2)},
      {"a pause between attempts", {500}, true, std::chrono::hours(1)},
  };
  const std::string dump = dumps() + "/0c6fd3a2-5b1e-4f55-9a0e-1d2c3b4a5f60.dmp";
  ASSERT_EQ(platform::CreateDirectory(dumps()), 0);
  testing_support::WriteWholeFile(dump, "MDMP dump bytes");
  settings_.wait_retry_pause = nullptr;  // pauses waited out for real, as the end finds them
  for (const Case& c : cases) {
    testing_support::ReportCollector collector(c.statuses);
    if (!c.collector_answers) collector.Hold();
    settings_.retry_pause_step = c.retry_pause_step;
    // 100 ms is far shorter than either stall, so the longest wait, not the upload, ends each run.
    settings_.longest_wait = std::chrono::milliseconds(100);
    CrashReportServer server(settings_);
    ASSERT_EQ(server.start_server(dumps(), collector.Url()), 0) << c.name;
    // QueueUpload is called directly, so this upload runs without any client.
    server.QueueUpload(dump);
    ASSERT_TRUE(collector.WaitForRequests(1)) << c.name;

    // The upload keeps every tick busy, so only the longest wait ends it.
    EXPECT_EQ(RunCrashReport(&server, folder_ / "zumova_crash_report", collector.Url()), 0);
    EXPECT_EQ(server.pending_uploads(), 0) << c.name;
    // One request per case: the held request is never repeated and the retry after the 500 never
    // comes.
    EXPECT_EQ(collector.RequestCount(), 1u) << c.name;
  }
  // Each case logs one empty response, two in all.
  EXPECT_EQ(log_.Count("Update:report response:  \n"), 2u);
  // The cut-short uploads leave the dump file unchanged.
  EXPECT_EQ(testing_support::ReadWholeFile(dump), "MDMP dump bytes");
}

}  // namespace
