/*
 * Exercises UpdateClient through the UpdateRoadTest fixture. The fixture supplies the client, a UI
 * pump, captured debug lines, recorded reports, program and temporary folders, and a test clock.
 * The client's flags show how far an update has gone, and ResetCallbacks returns them to kReset.
 * An environment variable selects how the external updater behaves. Tests also call the static
 * Notifications entry points to feed results and progress directly. The watchdog tests call TickAt
 * at chosen clock times instead of waiting.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/browser/tests/update/update_test_env.h"
#include "common/util/config.h"
#include "common/util/system_info.h"
#include "include/wrapper/cef_closure_task.h"

namespace {

using testing_support::ScopedEnv;
using update_test::ProcessesInside;
using update_test::UpdateRoadTest;

// What reached the page through one set of reply callbacks.
struct PageReplies {
  std::vector<std::string> results;
  std::vector<std::string> progress;

  // The callbacks capture this, so a PageReplies must outlive every use the client makes of them.
  UpdateClient::ResultCallback Result() {
    return [this](const std::string& text) { results.push_back(text); };
  }
  UpdateClient::ProgressCallback Progress() {
    return [this](int last, int total, int now, int speed) {
      // Each notice is kept as "last total now speed", the form the expected strings below use.
      progress.push_back(std::to_string(last) + " " + std::to_string(total) + " " +
                         std::to_string(now) + " " + std::to_string(speed));
    };
  }
};

class UpdateClientTest : public UpdateRoadTest {
 protected:
  // Starts a download and waits for its whole answer from the stand-in.
  void DownloadToTheEnd(PageReplies* page) {
    ASSERT_EQ(client().StartDownload("http://pkg.test/p.zip", page->Result(), page->Progress()), 0);
    ASSERT_TRUE(PumpUntil([&] { return !page->results.empty(); }));
  }
};

TEST_F(UpdateClientTest, CheckSendsTheRequestOnceAndItsAnswerComesBack) {
  PageReplies first;
  PageReplies second;
  // Both calls return 0, but only the first is sent. kCheckSent holds back a repeat until the
  // flags are reset, so the second callback hears nothing.
  EXPECT_EQ(client().CheckForUpdates(first.Result()), 0);
  EXPECT_EQ(client().CheckForUpdates(second.Result()), 0);
  EXPECT_EQ(client().flags(), UpdateClient::kReset | UpdateClient::kCheckSent);

  ASSERT_TRUE(PumpUntil([&] { return !first.results.empty(); }));
  // The stand-in answers with the request it received. Query values are
  // percent-encoded; the version code takes three parts (1.2.3.4 -> 1.2.3).
  EXPECT_EQ(first.results,
            std::vector<std::string>{
                std::string(R"({"url":"http://updates.test/api/app/version/getNewVersion?uid=)") +
                "0a-1b-2c-3d-4e-5f&app=updtest" + std::to_string(getpid()) +
                "&tn=ch%201%26x&vn=1.2.3.4&vc=16909056&os=win32&ovn=" + GetOsVersion() + "\"}"});
  // "ch 1&x" arrives as ch%201%26x. The version parts are logged with colons, and vc is
  // 1·16,777,216 + 2·65,536 + 3·256 = 16,909,056.
  EXPECT_TRUE(debug_.Contains("zcef \r\nversion: 1:2:3 vc:16909056---------------- \r\n"));

  // Anything the dropped check could have caused would come before the
  // answer of a later round trip.
  PageReplies download;
  DownloadToTheEnd(&download);
  EXPECT_TRUE(second.results.empty());
  EXPECT_EQ(first.results.size(), 1u);
}

TEST_F(UpdateClientTest, VersionCodeFromTheFirstThreePartsOrRefused) {
  struct Case {
    const char* version;
    int answer;
    const char* line;
  };
  // Each part takes one byte above the lowest. For 2.0.15beta.9 the digits before "beta" count,
  // giving 2·16,777,216 + 15·256 = 33,558,272. For 200.1.0, 200·16,777,216 + 65,536 =
  // 3,355,508,736 exceeds the int range and becomes 3,355,508,736 − 4,294,967,296 = −939,458,560.
  // Fewer than three parts return -1 and log the version text.
  const Case cases[] = {
      {"1.2.3.4", 0, "zcef \r\nversion: 1:2:3 vc:16909056---------------- \r\n"},
      {"1.2.3", 0, "zcef \r\nversion: 1:2:3 vc:16909056---------------- \r\n"},
      {"2.0.15beta.9", 0, "zcef \r\nversion: 2:0:15 vc:33558272---------------- \r\n"},
      // A major version of 128 or more wraps into the sign bit.
      {"200.1.0", 0, "zcef \r\nversion: 200:1:0 vc:-939458560---------------- \r\n"},
      {"12", -1, "zcef version error: 12"},
      {"1.2", -1, "zcef version error: 1.2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    // config.json is rewritten and reloaded every round. ResetCallbacks clears the last round's
    // kCheckSent, so this check is not refused as a repeat.
    std::ofstream(program_dir() + "/config.json")
        << R"({"app": "updtest)" << getpid() << R"(", "version": ")" << c.version << "\"}";
    Config::Reload();
    client().ResetCallbacks();
    EXPECT_EQ(client().CheckForUpdates([](const std::string&) {}), c.answer);
    EXPECT_TRUE(debug_.Contains(c.line));
    // A refused check leaves the way open for the next one.
    EXPECT_EQ(client().flags() & UpdateClient::kCheckSent,
              c.answer == 0 ? UpdateClient::kCheckSent : 0u);
  }
}

TEST_F(UpdateClientTest, DownloadReportsProgressThenTheResultAndRefusesASecond) {
  PageReplies second;
  PageReplies page;
  DownloadToTheEnd(&page);
  // Two progress notices arrive, then one result, all through this download's callbacks.
  EXPECT_EQ(page.progress, (std::vector<std::string>{"0 100 50 7", "1 100 100 0"}));
  EXPECT_EQ(page.results, std::vector<std::string>{R"({"success":1})"});
  EXPECT_EQ(client().flags(), UpdateClient::kReset | UpdateClient::kDownloadStarted |
                                  UpdateClient::kProgressSeen | UpdateClient::kResultSeen);

  // A second download while one is on record returns 0 but is ignored. Its callbacks stay silent,
  // even after the later download below finishes.
  EXPECT_EQ(client().StartDownload("http://pkg.test/again.zip", second.Result(), second.Progress()),
            0);
  client().ResetCallbacks();
  // An empty URL is refused with -1 and sets no flag.
  EXPECT_EQ(client().StartDownload("", second.Result(), second.Progress()), -1);
  EXPECT_EQ(client().flags(), UpdateClient::kReset);
  // Only a new download after the reset has an answer.
  PageReplies third;
  DownloadToTheEnd(&third);
  EXPECT_TRUE(second.results.empty());
  EXPECT_TRUE(second.progress.empty());
}

TEST_F(UpdateClientTest, InstallOnlyAfterAResultThenResets) {
  // Before any result: nothing is sent and nothing changes.
  client().CheckForUpdates([](const std::string&) {});
  // Without a result StartInstall changes nothing yet still returns 0, so its return value does
  // not show whether an install began.
  EXPECT_EQ(client().StartInstall(), 0);
  EXPECT_EQ(client().flags(), UpdateClient::kReset | UpdateClient::kCheckSent);

  PageReplies page;
  DownloadToTheEnd(&page);
  // This updater answers the install with an error text, not with the quit
  // that would end this test program.
  ScopedEnv scenario("ZUMOVA_UPDATER_STANDIN", "error");
  // Once a result is on record, the install starts and the flags fall back to kReset immediately,
  // before the updater answers.
  EXPECT_EQ(client().StartInstall(), 0);
  EXPECT_EQ(client().flags(), UpdateClient::kReset);
  EXPECT_TRUE(PumpUntil([&] { return debug_.Contains("zcef ZUMOVA error: updater failed"); }));
}

TEST_F(UpdateClientTest, CancelBeforeProgressOnlyReportsAndResets) {
  PageReplies page;
  client().CheckForUpdates(page.Result());
  // With no progress seen yet, Cancel files one "update_cancel " report and resets the flags.
  EXPECT_EQ(client().Cancel(), 0);
  EXPECT_EQ(reports_, std::vector<std::string>{"update_cancel "});
  EXPECT_EQ(client().flags(), UpdateClient::kReset);
  // A check goes through again.
  PageReplies again;
  client().CheckForUpdates(again.Result());
  EXPECT_TRUE(PumpUntil([&] { return !again.results.empty(); }));
}

TEST_F(UpdateClientTest, CancelAfterProgressEndsTheUpdaterCopies) {
  ScopedEnv scenario("ZUMOVA_UPDATER_STANDIN", "stall");
  PageReplies page;
  ASSERT_EQ(client().StartDownload("http://pkg.test/p.zip", page.Result(), page.Progress()), 0);
  ASSERT_TRUE(PumpUntil([&] { return !page.progress.empty(); }));
  // The stalling updater leaves its processes running under tmp_dir. Cancel has to end all of
  // them, and the page gets no result.
  ASSERT_FALSE(ProcessesInside(tmp_dir()).empty());

  EXPECT_EQ(client().Cancel(), 0);
  EXPECT_EQ(reports_, std::vector<std::string>{"update_cancel "});
  EXPECT_EQ(client().flags(), UpdateClient::kReset);
  EXPECT_TRUE(PumpUntil([&] { return ProcessesInside(tmp_dir()).empty(); }));
  EXPECT_TRUE(page.results.empty());
}

TEST_F(UpdateClientTest, DownloadResultsByTheirSuccessValue) {
  struct Case {
    const char* result;
    bool page_hears;
    std::vector<std::string> reports;
    uint32_t flags_after;
  };
  // kKept lacks kProgressSeen because these downloads get no progress notices. Of the rows, only
  // integer 1 and 3 keep the download on record; every other value resets to kReset. 3 is reported
  // as a hot fix and is never sent to the page.
  const uint32_t kKept =
      UpdateClient::kReset | UpdateClient::kDownloadStarted | UpdateClient::kResultSeen;
  const Case cases[] = {
      {R"({"success":1})", true, {}, kKept},
      {R"({"success":3})", false, {"hot_success hot fix succeed"}, kKept},
      // Failures reach the page and open the way for another try.
      {R"({"success":-2})", true, {"hot_fail hot fix failed error: -2"}, UpdateClient::kReset},
      {R"({"success":0})", true, {}, UpdateClient::kReset},
      // Values the program gives no meaning of its own go to the page too.
      {R"({"success":2})", true, {}, UpdateClient::kReset},
      {R"({"success":4})", true, {}, UpdateClient::kReset},
      {R"({"success":"1"})", true, {}, UpdateClient::kReset},
      {R"({"success":1.0})", true, {}, UpdateClient::kReset},
      {"not json", true, {}, UpdateClient::kReset},
  };
  // This updater answers the download with an error text only; the results
  // are the library's notifications, given here as it would give them.
  ScopedEnv scenario("ZUMOVA_UPDATER_STANDIN", "error");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    client().ResetCallbacks();
    reports_.clear();
    PageReplies page;
    ASSERT_EQ(client().StartDownload("http://pkg.test/p.zip", page.Result(), page.Progress()), 0);
    UpdateClient::Notifications::DownloadResult(c.result);
    EXPECT_EQ(page.results,
              c.page_hears ? std::vector<std::string>{c.result} : std::vector<std::string>{});
    EXPECT_EQ(reports_, c.reports);
    EXPECT_EQ(client().flags(), c.flags_after);
  }
}

TEST_F(UpdateClientTest, HotFixReloadsTheConfiguration) {
  std::ofstream(program_dir() + "/config.json") << R"({"version": "9.8.7"})";
  ASSERT_EQ(Config::GetVersion(), "1.2.3.4");
  UpdateClient::Notifications::DownloadResult(R"({"success":3})");
  EXPECT_EQ(Config::GetVersion(), "9.8.7");
  EXPECT_TRUE(debug_.Contains("zcef hot fix success"));
}

TEST_F(UpdateClientTest, RequestsStartTheCrashReportServerWithTheConfiguredUrl) {
  // The library takes its copies from the program's folder and starts the
  // crash-report server with the "dumpserver" it was initialised with.
  client().Shutdown();
  selfquit();
  // The crash-report program and its config go into the program folder before Init runs again. The
  // restarted library should then start the server with ServerURL, query included.
  std::filesystem::copy_file(CRASH_REPORT_STANDIN, program_dir() + "/zumova_crash_report");
  std::ofstream(program_dir() + "/crash_reporter.cfg")
      << "Product=zumova\nServerURL=http://crash.test/upload?a=1\n";
  client().Init();

  PageReplies page;
  client().CheckForUpdates(page.Result());
  ASSERT_TRUE(PumpUntil([&] { return !page.results.empty(); }));
  std::string started_with;
  ASSERT_TRUE(PumpUntil([&] {
    std::error_code ec;
    // The started program leaves the URL it received in started_with.txt somewhere under tmp_dir.
    // The error_code overload keeps the walk from throwing while folders are still appearing.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(tmp_dir(), ec)) {
      if (entry.path().filename() == "started_with.txt") {
        std::ifstream in(entry.path());
        std::getline(in, started_with);
      }
    }
    return !started_with.empty();
  }));
  EXPECT_EQ(started_with, "http://crash.test/upload?a=1");
}

TEST_F(UpdateClientTest, UpdaterErrorsBecomeDebugLines) {
  ScopedEnv scenario("ZUMOVA_UPDATER_STANDIN", "error");
  client().CheckForUpdates([](const std::string&) {});
  EXPECT_TRUE(PumpUntil([&] { return debug_.Contains("zcef ZUMOVA error: updater failed"); }));
}

TEST_F(UpdateClientTest, ExitNotificationQuitsTheMessageLoop) {
  bool fallback = false;
  // ExitProcess runs inside the UI loop. If it fails to end the loop, the delayed task ends it
  // after 30 s and sets fallback, so the test fails instead of hanging.
  CefPostTask(TID_UI, [] { UpdateClient::Notifications::ExitProcess("install"); });
  CefPostDelayedTask(
      TID_UI,
      [&fallback] {
        fallback = true;
        cef_task_internal::QuitUiLoop();
      },
      30000);
  cef_task_internal::RunUiLoop();
  EXPECT_FALSE(fallback);
}

// The watchdog: ticks run by the test at chosen times on the test clock.
class UpdateWatchdogTest : public UpdateClientTest {
 protected:
  void SetUp() override {
    UpdateClientTest::SetUp();
    // This updater answers the download with an error text only; progress
    // notices come from the test.
    scenario_ = std::make_unique<ScopedEnv>("ZUMOVA_UPDATER_STANDIN", "error");
    ASSERT_EQ(client().StartDownload("http://pkg.test/p.zip", page_.Result(), page_.Progress()), 0);
  }
  void TearDown() override {
    scenario_.reset();
    UpdateClientTest::TearDown();
  }
  // The clock is set before the notice, so the watchdog's progress stamp lands at ms.
  void ProgressAt(int64_t ms) {
    clock_ms_ = ms;
    UpdateClient::Notifications::PackageProgress(0, 100, 1, 1);
  }

  static constexpr int64_t kStart = 1000000;
  PageReplies page_;
  std::unique_ptr<ScopedEnv> scenario_;
};

TEST_F(UpdateWatchdogTest, SixWholeSecondsWithoutProgressAnswerFailureOnceAndReset) {
  ProgressAt(kStart);
  // 5999 ms after progress is only 5 whole seconds. At 6000 six have passed, and the page gets
  // {"success": 0} once; after the reset, the tick at +20000 adds nothing.
  TickAt(kStart + 5999);
  EXPECT_TRUE(page_.results.empty());
  TickAt(kStart + 6000);
  EXPECT_EQ(page_.results, std::vector<std::string>{"{\"success\": 0}"});
  EXPECT_TRUE(debug_.Contains("zcef download timeout"));
  EXPECT_EQ(client().flags(), UpdateClient::kReset);
  TickAt(kStart + 20000);
  EXPECT_EQ(page_.results.size(), 1u);
}

TEST_F(UpdateWatchdogTest, NeverBeforeTheFirstProgress) {
  // Without a progress notice the download is never timed: kProgressSeen stays clear, and even a
  // tick an hour later sends nothing.
  TickAt(kStart + 6000);
  TickAt(kStart + 3600 * 1000);
  EXPECT_TRUE(page_.results.empty());
  EXPECT_EQ(client().flags(), UpdateClient::kReset | UpdateClient::kDownloadStarted);
}

TEST_F(UpdateWatchdogTest, EachProgressRestartsTheClock) {
  // Progress comes at +0, +5000 and so on up to +20000. The ticks 4999 and 5000 ms after each stay
  // under 6 seconds. The tick at +26000 is 6000 ms after the last progress, so it fails the
  // download.
  for (int64_t at = kStart; at <= kStart + 20000; at += 5000) {
    ProgressAt(at);
    TickAt(at + 4999);
    TickAt(at + 5000);
  }
  EXPECT_TRUE(page_.results.empty());
  TickAt(kStart + 26000);
  EXPECT_EQ(page_.results, std::vector<std::string>{"{\"success\": 0}"});
}

TEST_F(UpdateWatchdogTest, AResultStopsTheClock) {
  ProgressAt(kStart);
  // The result stops the watchdog, so the tick 60 s later adds no failure answer.
  UpdateClient::Notifications::DownloadResult(R"({"success":1})");
  TickAt(kStart + 60000);
  EXPECT_EQ(page_.results, std::vector<std::string>{R"({"success":1})"});
}

TEST_F(UpdateWatchdogTest, ACancelledDownloadDoesNotTimeOutTheNextOne) {
  ProgressAt(kStart);
  client().Cancel();
  PageReplies next;
  // The progress stamp from before Cancel does not carry over. The new download has no progress
  // yet, so the tick 60 s later times out neither download.
  ASSERT_EQ(client().StartDownload("http://pkg.test/p.zip", next.Result(), next.Progress()), 0);
  TickAt(kStart + 60000);
  EXPECT_TRUE(next.results.empty());
  EXPECT_TRUE(page_.results.empty());
}

}  // namespace
