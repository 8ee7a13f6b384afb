/*
 * Unit tests for helper::MsgEngine itself, mostly on local instances rather than the singleton:
 * onmsg dispatch by id into the function-pointer slots, parsing of progress JSON, sending with and
 * without a channel, the init and uninit rules, and exitProcess on both ends. SetUp turns on
 * verbose logging so the tests can check log lines through DebugLogCapture. WindowThread hosts a
 * receiver named "wnd_app_" plus the identity, which records what an updater-end engine sends.
 * setExitWait and setTargetPath replace the pause and the target so the exit path runs quickly
 * against a file no process runs.
 */
#include "updater/msg_engine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/support/debug_log_capture.h"
#include "testing/support/temp_folder.h"
#include "updater/logger.h"
#include "updater/protocol.h"
#include "updater/tests/support/renovix_test_util.h"
#include "updater/tests/support/window_thread.h"

namespace {

using renovix_test::WindowThread;
using testing_support::DebugLogCapture;
using testing_support::TempFolder;

std::vector<std::string> g_calls;

// Null is shown as "NULL" so a test can tell it from empty text; NullTextArrivesEmpty relies on
// seeing "()" instead.
int Text(const char* name, const char* text) {
  g_calls.push_back(std::string(name) + "(" + (text ? text : "NULL") + ")");
  return 0;
}
int OnExit(const char* t) { return Text("ExitProcess", t); }
int OnNewVersion(const char* t) { return Text("NewVersionAvailable", t); }
int OnCheck(const char* t) { return Text("CheckUpdate", t); }
int OnDownload(const char* t) { return Text("StartDownload", t); }
int OnResult(const char* t) { return Text("DownloadResult", t); }
int OnError(const char* t) { return Text("Error", t); }
int OnInstall() { return Text("StartInstall", ""); }
int OnProgress(int isall, int total, int now, int speed) {
  g_calls.push_back("PackageProgress(" + std::to_string(isall) + "," + std::to_string(total) + "," +
                    std::to_string(now) + "," + std::to_string(speed) + ")");
  return 0;
}

class MsgEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls.clear();
    helper::Logger::instance().configure("engine_test", helper::kLogVerbose);
  }
  void TearDown() override { helper::Logger::instance().configure("", 0); }

  void RegisterAll(helper::MsgEngine& engine) {
    engine.ExitProcess = OnExit;
    engine.NewVersionAvailable = OnNewVersion;
    engine.CheckUpdate = OnCheck;
    engine.StartDownload = OnDownload;
    engine.DownloadResult = OnResult;
    engine.Error = OnError;
    engine.StartInstall = OnInstall;
    engine.PackageProgress = OnProgress;
  }
};

// Id 2 reads the progress fields from JSON, with any field that is missing or of the wrong type
// becoming 0, and non-JSON or array text giving all zeros. Ids 3, 10, 0 and -1 have no slot, and 6
// drops its text. Every id is still logged, as app:client, the type of an engine never
// initialised.
TEST_F(MsgEngineTest, DispatchesEachIdToItsSlot) {
  struct Case {
    int id;
    const char* text;
    std::vector<std::string> calls;
  } cases[] = {
      {1, "bye", {"ExitProcess(bye)"}},
      {2, "{\"isall\":1,\"total\":100,\"now\":100,\"speed\":0}", {"PackageProgress(1,100,100,0)"}},
      {2, "{\"now\":5}", {"PackageProgress(0,0,5,0)"}},
      {2, "{\"now\":\"5\",\"total\":[1]}", {"PackageProgress(0,0,0,0)"}},
      {2, "not json", {"PackageProgress(0,0,0,0)"}},
      {2, "[1,2]", {"PackageProgress(0,0,0,0)"}},
      {3, "x", {}},
      {4, "{\"v\":\"2.0\"}", {"NewVersionAvailable({\"v\":\"2.0\"})"}},
      {5, "req", {"CheckUpdate(req)"}},
      {6, "ignored", {"StartInstall()"}},
      {7, "\xE4\xB8\xAD \"q\"", {"StartDownload(\xE4\xB8\xAD \"q\")"}},
      {8, "", {"DownloadResult()"}},
      {9, "oops", {"Error(oops)"}},
      {10, "x", {}},
      {0, "x", {}},
      {-1, "x", {}},
  };
  helper::MsgEngine engine;
  RegisterAll(engine);
  for (const Case& c : cases) {
    g_calls.clear();
    DebugLogCapture out;
    engine.onmsg(c.id, c.text);
    EXPECT_EQ(g_calls, c.calls) << c.id << " " << c.text;
    EXPECT_TRUE(out.ContainsPart("helper::MsgEngine::onmsg(")) << c.id;
    EXPECT_TRUE(out.ContainsPart("app:client onrecive msg id:" + std::to_string(c.id) + " msg:"))
        << c.id;
  }
}

// An empty slot silently drops a message, and null text reaches a callback as empty text.
TEST_F(MsgEngineTest, NullTextArrivesEmptyAndEmptySlotsIgnoreMessages) {
  helper::MsgEngine engine;
  engine.onmsg(4, "dropped: no slot yet");
  engine.NewVersionAvailable = OnNewVersion;
  engine.onmsg(4, nullptr);
  engine.NewVersionAvailable = nullptr;
  engine.onmsg(4, "dropped: cleared");
  EXPECT_EQ(g_calls, (std::vector<std::string>{"NewVersionAvailable()"}));
}

// Lets the callback reach the engine that is calling it.
helper::MsgEngine* g_engine = nullptr;
int ClearsItself(const char* text) {
  g_engine->DownloadResult = nullptr;
  return Text("DownloadResult", text);
}

// The slot read for the current call is not disturbed by clearing it; the second message then
// finds the slot empty.
TEST_F(MsgEngineTest, CallbackClearingItsOwnSlotFinishesThisCallOnly) {
  helper::MsgEngine engine;
  g_engine = &engine;
  engine.DownloadResult = ClearsItself;
  engine.onmsg(8, "first");
  engine.onmsg(8, "second");
  EXPECT_EQ(g_calls, (std::vector<std::string>{"DownloadResult(first)"}));
}

// Without init there is no channel: each send returns 0 and writes no log line.
TEST_F(MsgEngineTest, WithoutChannelSendsNothingAndLogsNothing) {
  helper::MsgEngine engine;
  DebugLogCapture out;
  EXPECT_EQ(engine.checkForUpdates("x"), 0);
  EXPECT_EQ(engine.downloadProgress(1, 2, 3, 4), 0);
  EXPECT_EQ(engine.startInstall(), 0);
  EXPECT_TRUE(out.Lines().empty());
}

// An unknown app type only logs an error; the earlier channel and type stay in place.
TEST_F(MsgEngineTest, InitWithUnknownTypeKeepsTheChannel) {
  helper::MsgEngine engine;
  engine.init(helper::kAppUpdater, "keep");
  helper::MsgChannel* before = engine.channel();
  DebugLogCapture out;
  engine.init(5, "other");
  EXPECT_EQ(engine.channel(), before);
  EXPECT_EQ(engine.appType(), helper::kAppUpdater);
  EXPECT_TRUE(out.ContainsPart("[error]helper::MsgEngine::init("));
  EXPECT_TRUE(out.ContainsPart("): init app error:5"));
}

// uninit closes the channel and empties the slots, can run twice, and logs on each run; sends
// afterwards return 0.
TEST_F(MsgEngineTest, UninitClosesChannelClearsSlotsAndCanRunTwice) {
  helper::MsgEngine engine;
  engine.init(helper::kAppUpdater, "u");
  RegisterAll(engine);
  DebugLogCapture out;
  engine.uninit();
  engine.uninit();
  EXPECT_FALSE(engine.hasChannel());
  engine.onmsg(4, "x");
  EXPECT_TRUE(g_calls.empty());
  EXPECT_EQ(engine.checkForUpdates("x"), 0);
  int uninit_lines = 0;
  for (const std::string& line : out.Lines()) {
    if (line.find("app:updater uninit msg engine") != std::string::npos) ++uninit_lines;
  }
  EXPECT_EQ(uninit_lines, 2);
}

// Each successful send returns 1. Progress is written as styled JSON with sorted keys, and null
// text goes out with size 0 and is logged as "null".
TEST_F(MsgEngineTest, UpdaterEndSendsTextsAndProgressToTheClientWindow) {
  const std::string identity = "engine-send-" + std::to_string(getpid());
  WindowThread client("wnd_app_" + identity);
  ASSERT_TRUE(client.created());
  helper::MsgEngine engine;
  engine.init(helper::kAppUpdater, identity.c_str());
  DebugLogCapture out;
  EXPECT_EQ(engine.updateAvialable("{\"v\":1}"), 1);
  EXPECT_EQ(engine.downloadProgress(1, 100, 100, 0), 1);
  EXPECT_EQ(engine.sendmsg(8, nullptr), 1);
  EXPECT_EQ(engine.internalError("\xE4\xB8\xAD"), 1);

  auto records = client.records();
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0].id, 4u);
  EXPECT_EQ(records[0].text, "{\"v\":1}");
  EXPECT_EQ(records[1].id, 2u);
  EXPECT_EQ(records[1].text,
            "{\n\t\"isall\" : 1,\n\t\"now\" : 100,\n\t\"speed\" : 0,\n\t\"total\" : 100\n}");
  EXPECT_EQ(records[2].id, 8u);
  EXPECT_EQ(records[2].size, 0u);
  EXPECT_EQ(records[2].text, "");
  EXPECT_EQ(records[3].id, 9u);
  EXPECT_EQ(records[3].text, "\xE4\xB8\xAD");
  EXPECT_TRUE(out.ContainsPart("app:updater send msg id:8 msg:null"));
  EXPECT_TRUE(out.ContainsPart("app:updater send msg id:4 msg:{\"v\":1}"));
}

// The styled progress text the updater sends must parse back to the same four numbers on a client
// engine.
TEST_F(MsgEngineTest, ProgressTextRoundTripsThroughTheClientDispatch) {
  const std::string identity = "engine-progress-" + std::to_string(getpid());
  WindowThread client("wnd_app_" + identity);
  helper::MsgEngine updater;
  updater.init(helper::kAppUpdater, identity.c_str());
  updater.downloadProgress(1, 100, 100, 0);
  helper::MsgEngine receiver;
  receiver.PackageProgress = OnProgress;
  receiver.onmsg(2, client.records().at(0).text.c_str());
  EXPECT_EQ(g_calls, (std::vector<std::string>{"PackageProgress(1,100,100,0)"}));
}

// On the updater end, exitProcess sends id 1 with its text first, then waits 2000 ms through the
// hook, then tries to end processes running the target file; with none running it returns -1.
TEST_F(MsgEngineTest, UpdaterExitAsksTheClientWaitsThenEndsItsProgram) {
  TempFolder dir;
  const std::string identity = "engine-exit-" + std::to_string(getpid());
  WindowThread client("wnd_app_" + identity);
  helper::MsgEngine engine;
  std::vector<int> waits;
  engine.setExitWait([&](int ms) {
    waits.push_back(ms);
    // The request is out before the pause starts.
    EXPECT_EQ(client.records().size(), 1u);
  });
  engine.init(helper::kAppUpdater, identity.c_str());
  // A program file that exists but that no process runs.
  renovix_test::WriteFile(dir / "client-program", "x", 0755);
  engine.setTargetPath(dir / "client-program");
  EXPECT_EQ(engine.exitProcess("bye"), -1);
  EXPECT_EQ(waits, (std::vector<int>{2000}));
  ASSERT_EQ(client.records().size(), 1u);
  EXPECT_EQ(client.records()[0].id, 1u);
  EXPECT_EQ(client.records()[0].text, "bye");
}

// On the client end, exitProcess sends nothing and never waits, and it returns 0 whether or not a
// target path is set.
TEST_F(MsgEngineTest, ClientExitSendsNothingAndWithoutTargetEndsNothing) {
  helper::MsgEngine engine;
  bool waited = false;
  engine.setExitWait([&](int) { waited = true; });
  EXPECT_EQ(engine.exitProcess("exit"), 0);
  engine.setTargetPath("/nonexistent/ZumovaUpdate");
  EXPECT_EQ(engine.exitProcess("exit"), 0);
  EXPECT_FALSE(waited);
}

}  // namespace
