#include "updater/client_channel.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/module_folder.h"
#include "platform/process_list.h"
#include "testing/support/scoped_env.h"
#include "testing/support/temp_folder.h"
#include "updater/copy_data.h"
#include "updater/logger.h"
#include "updater/msg_engine.h"
#include "updater/protocol.h"
#include "updater/shell_run.h"
#include "updater/tests/support/renovix_test_util.h"
#include "updater/work_folder.h"

namespace {

using renovix_test::PumpUntil;
using renovix_test::ReadFile;
using testing_support::ScopedEnv;
using testing_support::TempFolder;

// Texts handed to the callbacks, in order of arrival; cleared before each test and before each
// case.
std::vector<std::string> g_texts;
int OnNewVersion(const char* text) {
  g_texts.push_back(text);
  return 0;
}

class ClientChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_texts.clear();
    // The runtime folder named by runtime_ must exist before any window or named event is made in
    // it.
    mkdir((scratch_ / "run").c_str(), 0700);
  }
  std::string Identity(const char* what) {
    // The process id keeps names apart between test processes that run at the same time.
    return std::string(what) + "-" + std::to_string(getpid());
  }
  // Sends from another thread while this one services the client window.
  bool SendAndPump(const std::string& identity, int id, const char* text) {
    std::atomic<bool> done{false};
    bool answered = false;
    std::thread sender([&] {
      helper::CopyDataRecord record(id, text);
      intptr_t reply = 0;
      answered = helper::SendCopyDataMessage("wnd_app_" + identity, record.data(), 5000, &reply);
      done = true;
    });
    // The client window answers only while this thread's context runs, so the sender would
    // otherwise wait out its 5000 ms.
    PumpUntil([&] { return done.load(); });
    // Joining orders the sender's write of answered before it is read here.
    sender.join();
    return answered;
  }

  // Both programs are the recording stand-in, under the names they go by.
  void PointAtStandIns(helper::MsgEngine& engine) {
    mkdir((scratch_ / "worker").c_str(), 0700);
    mkdir((scratch_ / "crash").c_str(), 0700);
    ASSERT_EQ(helper::CopyFileReplacing(RENOVIX_CRASH_STANDIN, scratch_ / "worker/ZumovaUpdate"),
              0);
    ASSERT_EQ(
        helper::CopyFileReplacing(RENOVIX_CRASH_STANDIN, scratch_ / "crash/zumova_crash_report"),
        0);
    engine.setTargetPath(scratch_ / "worker/ZumovaUpdate");
    engine.setCrashReporterPath(scratch_ / "crash/zumova_crash_report");
  }
  bool BothStarted() const {
    return !ReadFile(updater_file_).empty() && !ReadFile(crash_file_).empty();
  }

  TempFolder scratch_;
  // Members are built in declaration order, so scratch_ exists before runtime_ points the
  // environment into it.
  ScopedEnv runtime_{"XDG_RUNTIME_DIR", scratch_ / "run"};
  const std::string updater_file_ = scratch_ / "worker/started_with.txt";
  const std::string crash_file_ = scratch_ / "crash/started_with.txt";
};

std::vector<std::string> g_started;
// Notes the order of starts, then really starts the program so its recorded arguments can be
// checked.
bool RecordAndStart(const std::string& file, const std::string& parameters, pid_t* pid) {
  g_started.push_back(file);
  return helper::ShellRun(file, parameters, pid);
}

// Processes whose parent is this one, running or ended.
std::vector<pid_t> ChildrenOfThisProcess() {
  std::vector<pid_t> children;
  for (const platform::ProcessEntry& p :
       platform::SnapshotProcesses().value_or(std::vector<platform::ProcessEntry>())) {
    if (p.parent_pid == getpid()) children.push_back(p.pid);
  }
  return children;
}

// The plain client end passes a message on to the engine's callback, while the async end answers
// it and drops it.
TEST_F(ClientChannelTest, ClientEndHandsMessagesToTheEngineAsyncEndDropsThem) {
  struct Case {
    int type;
    size_t delivered;
  } cases[] = {{helper::kAppClient, 1}, {helper::kAppClientAsync, 0}};
  for (const Case& c : cases) {
    g_texts.clear();
    // The type goes into the identity, so the two cases never share a window title.
    const std::string identity = Identity("receive") + std::to_string(c.type);
    // A fresh engine for each case closes its channel at the end of the iteration.
    helper::MsgEngine engine;
    engine.NewVersionAvailable = OnNewVersion;
    engine.init(c.type, identity.c_str());
    EXPECT_TRUE(SendAndPump(identity, 4, "{\"new\":true}"));  // answered either way
    EXPECT_EQ(g_texts.size(), c.delivered) << c.type;
  }
}

// Lets a plain-function callback reach the engine it must shut down.
helper::MsgEngine* g_engine = nullptr;
int QuitsFromInsideTheCallback(const char* text) {
  g_texts.push_back(text);
  g_engine->uninit();  // closes and drops the channel that is delivering this message
  return 0;
}

TEST_F(ClientChannelTest, CallbackMayCloseTheChannelThatDeliversIt) {
  const std::string identity = Identity("selfquit");
  helper::MsgEngine engine;
  g_engine = &engine;
  engine.init(helper::kAppClient, identity.c_str());
  engine.NewVersionAvailable = QuitsFromInsideTheCallback;
  EXPECT_TRUE(SendAndPump(identity, 4, "last"));
  EXPECT_EQ(g_texts, (std::vector<std::string>{"last"}));
  // The channel is gone after the callback returns, and no window is left to answer the second
  // send.
  EXPECT_FALSE(engine.hasChannel());
  EXPECT_FALSE(SendAndPump(identity, 4, "nobody listens"));
}

TEST_F(ClientChannelTest, FirstHolderOwnsTheNamedEventLaterOnesShareIt) {
  const std::string identity = Identity("event");
  helper::MsgEngine engine;
  // Held through a unique_ptr so that it can be destroyed in the middle of the test.
  auto first = std::make_unique<helper::ClientChannel>(engine);
  first->init(helper::kAppClient, identity.c_str());
  EXPECT_TRUE(first->hasEvent());
  EXPECT_TRUE(first->eventOwned());
  helper::ClientChannel second(engine);
  second.init(helper::kAppClient, identity.c_str());
  EXPECT_TRUE(second.hasEvent());
  EXPECT_FALSE(second.eventOwned());
  first.reset();
  helper::ClientChannel third(engine);
  third.init(helper::kAppClient, identity.c_str());
  // Once the first owner is gone, the next channel to open the event owns it again.
  EXPECT_TRUE(third.eventOwned());
  struct stat st {};
  // The event's lock file lies in the runtime folder under the name "Global\event_app_" plus the
  // identity.
  EXPECT_EQ(stat((scratch_ / ("run/Global\\event_app_" + identity)).c_str(), &st), 0);

  helper::ClientChannel without_identity(engine);
  // Without an identity the channel makes neither an event nor a window.
  without_identity.init(helper::kAppClient, nullptr);
  EXPECT_FALSE(without_identity.hasEvent());
  EXPECT_FALSE(without_identity.isWindow());
}

TEST_F(ClientChannelTest, EveryMessageStartsTheCrashServerThenTheUpdaterWithTheWholeText) {
  const std::string identity = Identity("start");
  // Info level is what appears as "logver" in the updater's text below; the level is reset at the
  // end of the test.
  helper::Logger::instance().configure("channel_test", helper::kLogInfo);
  helper::MsgEngine engine;
  engine.setVersion("1.2.3");
  PointAtStandIns(engine);
  // The '&' and '?' reach the crash reporter unchanged, since no shell sees the argument.
  engine.setDumpServer("http://127.0.0.1:9/upload?a=1&b=2");
  helper::ClientChannel channel(engine);
  channel.init(helper::kAppClient, identity.c_str());
  g_started.clear();
  channel.setProgramStarter(RecordAndStart);

  EXPECT_EQ(channel.send(5, "{\"url\":\"x \\\"y\\\"\"}"), 1);
  // The crash reporter is started before the updater.
  EXPECT_EQ(g_started, (std::vector<std::string>{engine.crashReporterPath(), engine.targetPath()}));
  ASSERT_TRUE(PumpUntil([&] { return BothStarted(); }));
  EXPECT_EQ(ReadFile(crash_file_), "http://127.0.0.1:9/upload?a=1&b=2\n");
  // The message is the whole original text as a JSON string, so its quotes and backslashes are
  // escaped once more; path is this test program and pid is this process.
  const std::string expected =
      "{\n"
      "\t\"app\" : \"updater\",\n"
      "\t\"identity\" : \"" +
      identity +
      "\",\n"
      "\t\"logver\" : \"info\",\n"
      "\t\"param\" : \n"
      "\t{\n"
      "\t\t\"message\" : \"{\\\"url\\\":\\\"x \\\\\\\"y\\\\\\\"\\\"}\",\n"
      "\t\t\"msgId\" : 5\n"
      "\t},\n"
      "\t\"path\" : \"" +
      platform::ExecutablePath() +
      "\",\n"
      "\t\"pid\" : " +
      std::to_string(getpid()) +
      ",\n"
      "\t\"version\" : \"1.2.3\"\n"
      "}\n";
  EXPECT_EQ(ReadFile(updater_file_), expected);
  // No text is sent as an empty one.
  const std::string without_text = channel.updaterCommandLine(6, nullptr);
  EXPECT_NE(without_text.find("\t\t\"message\" : \"\",\n"), std::string::npos) << without_text;
  // A null text and an empty one give the same command text.
  EXPECT_EQ(without_text, channel.updaterCommandLine(6, ""));
  helper::Logger::instance().configure("", 0);
}

TEST_F(ClientChannelTest, EndedProgramsAreCollectedWithoutWaitingForAnotherMessage) {
  helper::MsgEngine engine;
  PointAtStandIns(engine);
  engine.setDumpServer("http://127.0.0.1:9/upload");
  helper::ClientChannel channel(engine);
  channel.init(helper::kAppClient, Identity("reap").c_str());
  ASSERT_EQ(channel.send(5, "x"), 1);
  ASSERT_TRUE(PumpUntil([&] { return BothStarted(); }));
  // Not even zombies of the two remain.
  EXPECT_TRUE(PumpUntil([] { return ChildrenOfThisProcess().empty(); }));
}

TEST_F(ClientChannelTest, WithoutAPreparedWorkFolderNothingStarts) {
  helper::MsgEngine engine;
  helper::ClientChannel channel(engine);
  channel.init(helper::kAppClient, Identity("nothing").c_str());
  // This engine was never given program paths, and send answers 0.
  EXPECT_EQ(channel.send(5, "x"), 0);
}

}  // namespace
