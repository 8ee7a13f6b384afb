/*
 * Tests the library's exported C functions: how initMsgEngine reads its JSON text into app type,
 * log level, identity, path, version, dump server and an optional request, and how callback
 * registrations interact with init and selfquit. Callbacks append to g_seen. TearDown calls
 * selfquit and resets the logger, so the engine and logger singletons start fresh in each test.
 * The last test inspects the built library's dynamic symbol table with nm.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "testing/support/debug_log_capture.h"
#include "testing/support/scoped_env.h"
#include "testing/support/temp_folder.h"
#include "updater/json_text.h"
#include "updater/logger.h"
#include "updater/msg_engine.h"
#include "updater/protocol.h"
#include "updater/renovix.h"
#include "updater/tests/support/renovix_test_util.h"

namespace {

using testing_support::DebugLogCapture;
using testing_support::ScopedEnv;
using testing_support::TempFolder;

std::vector<std::string> g_seen;
// Takes no text: the install request carries none to the callback.
int OnInstall() {
  g_seen.push_back("StartInstall");
  return 0;
}
int OnCheck(const char* text) {
  g_seen.push_back(std::string("CheckUpdate:") + text);
  return 0;
}

class ExportsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_seen.clear();
    // XDG_RUNTIME_DIR points here, so the folder must exist before any init creates a channel.
    mkdir((scratch_ / "run").c_str(), 0700);
  }
  void TearDown() override {
    selfquit();
    // Level 0 with an empty name undoes any logver an init set, so later tests start from the same
    // level.
    helper::Logger::instance().configure("", 0);
  }
  helper::MsgEngine& engine() { return helper::MsgEngine::instance(); }

  TempFolder scratch_;
  ScopedEnv tmp_{"TMPDIR", scratch_.path()};
  ScopedEnv runtime_{"XDG_RUNTIME_DIR", scratch_ / "run"};
};

// Covers empty text, non-JSON text, truncated text, an empty identity, a numeric identity and
// null. Each must log the identity error and leave no channel, and checkForUpdates then returns 0
// rather than failing.
TEST_F(ExportsTest, TextWithoutIdentityIsRefusedButStillSetsTheLogLevel) {
  for (const char* text : std::vector<const char*>{"", "not json", "{\"app\":\"updater\",\"ident",
                                                   "{\"identity\":\"\",\"path\":\"/x\"}",
                                                   "{\"identity\":7}", nullptr}) {
    DebugLogCapture out;
    initMsgEngine(text);
    // The message is checked in two parts, which leaves room for whatever the log writes between
    // them.
    EXPECT_TRUE(out.ContainsPart("[error]initMsgEngine(")) << (text ? text : "null");
    EXPECT_TRUE(out.ContainsPart("): identity:*** needed")) << (text ? text : "null");
    EXPECT_FALSE(engine().hasChannel());
    EXPECT_EQ(checkForUpdates("{}"), 0);
  }
  // A text without identity is refused, yet its logver still takes effect.
  initMsgEngine("{\"logver\":\"info\"}");
  EXPECT_EQ(helper::Logger::instance().level(), helper::kLogInfo);
}

// Names match case-sensitively: "Updater" falls back to the client type and "Verbose" to the error
// level. An empty app also means client, and an empty logver means the error level.
TEST_F(ExportsTest, EndAndLevelNamesMatchExactlyOrFallBack) {
  struct Case {
    const char* app;
    const char* logver;
    int type;
    int level;
  } cases[] = {
      {"updater", "verbose", helper::kAppUpdater, helper::kLogVerbose},
      {"Updater", "Verbose", helper::kAppClient, helper::kLogError},
      {"client_async", "warning", helper::kAppClientAsync, helper::kLogWarning},
      {"client", "", helper::kAppClient, helper::kLogError},
      {"", "info", helper::kAppClient, helper::kLogInfo},
  };
  for (const Case& c : cases) {
    std::string text = std::string("{\"app\":\"") + c.app + "\",\"logver\":\"" + c.logver +
                       "\",\"identity\":\"exports-" + std::to_string(getpid()) + "\",\"path\":\"" +
                       scratch_.path() + "\"}";
    EXPECT_EQ(initMsgEngine(text.c_str()), 0) << text;
    EXPECT_EQ(engine().appType(), c.type) << text;
    EXPECT_EQ(helper::Logger::instance().level(), c.level) << text;
    // Called between cases so each init starts from an uninitialised engine.
    selfquit();
  }
}

// On the updater end, init itself dispatches param, where msgId 6 means install, and path becomes
// the target path. A callback must therefore be registered before init to see that request.
TEST_F(ExportsTest, UpdaterEndDispatchesItsRequestInsideInit) {
  registerNotifyStartInstall(OnInstall);
  registerNotifyCheckUpdate(OnCheck);
  EXPECT_EQ(initMsgEngine("{\"app\":\"updater\",\"identity\":\"x\",\"path\":\"/bin/zumova\","
                          "\"param\":{\"msgId\":6,\"message\":\"\"}}"),
            0);
  EXPECT_EQ(g_seen, (std::vector<std::string>{"StartInstall"}));
  EXPECT_EQ(engine().targetPath(), "/bin/zumova");

  // The request of a text whose callback is registered only afterwards is lost.
  selfquit();
  g_seen.clear();
  initMsgEngine(
      "{\"app\":\"updater\",\"identity\":\"x\",\"path\":\"/bin/zumova\","
      "\"param\":{\"msgId\":6,\"message\":\"\"}}");
  registerNotifyStartInstall(OnInstall);
  EXPECT_TRUE(g_seen.empty());
}

// The message goes through Json::Value and the styled writer, so escaping happens in the writer
// and parsing must undo it exactly, leaving the callback the original bytes.
TEST_F(ExportsTest, RequestTextPassesUnchanged) {
  registerNotifyCheckUpdate(OnCheck);
  const std::string message = "{\"url\":\"http://h/a?b=1&c=\\u4e2d\\\"\"} \xE4\xB8\xAD";
  Json::Value root;
  root["app"] = "updater";
  root["identity"] = "x";
  root["path"] = "/bin/zumova";
  root["param"]["msgId"] = 5;
  root["param"]["message"] = message;
  initMsgEngine(helper::WriteStyledJson(root).c_str());
  EXPECT_EQ(g_seen, (std::vector<std::string>{"CheckUpdate:" + message}));
}

// The params cover an id with no slot, a string id, a bare number, an array, an object as message,
// and null. init still returns 0 for each of them.
TEST_F(ExportsTest, OddParamsNeverEscapeAndUnknownIdsOnlyLog) {
  for (const char* param :
       {"{\"msgId\":3,\"message\":\"m\"}", "{\"msgId\":\"5\",\"message\":\"m\"}", "5", "[5]",
        "{\"msgId\":5,\"message\":{}}", "null"}) {
    std::string text = std::string(
                           "{\"app\":\"updater\",\"logver\":\"verbose\",\"identity\":"
                           "\"x\",\"path\":\"/bin/zumova\",\"param\":") +
                       param + "}";
    registerNotifyCheckUpdate(OnCheck);  // selfquit forgets the callbacks
    registerNotifyStartInstall(OnInstall);
    EXPECT_EQ(initMsgEngine(text.c_str()), 0) << param;
    selfquit();
  }
  // Only the one with a numeric id 5 reached a callback, with an empty text.
  EXPECT_EQ(g_seen, (std::vector<std::string>{"CheckUpdate:"}));

  // An unknown id such as 3 reaches no callback but is still logged, with its text.
  DebugLogCapture out;
  initMsgEngine(
      "{\"app\":\"updater\",\"logver\":\"verbose\",\"identity\":\"x\",\"path\":\"/p\","
      "\"param\":{\"msgId\":3,\"message\":\"m\"}}");
  EXPECT_TRUE(out.ContainsPart("app:updater onrecive msg id:3 msg:m"));
}

// Without a path, the channel and the version are still set up, but the request in param is not
// dispatched, and the missing path is logged.
TEST_F(ExportsTest, EmptyPathInitialisesButPreparesAndDispatchesNothing) {
  registerNotifyCheckUpdate(OnCheck);
  DebugLogCapture out;
  initMsgEngine(
      "{\"app\":\"updater\",\"logver\":\"verbose\",\"identity\":\"x\",\"version\":\"1.2\","
      "\"param\":{\"msgId\":5,\"message\":\"m\"}}");
  EXPECT_TRUE(engine().hasChannel());
  EXPECT_EQ(engine().version(), "1.2");
  EXPECT_TRUE(g_seen.empty());
  EXPECT_TRUE(out.ContainsPart("): path is empty"));
}

// Registrations made before init are kept by it, and registering nullptr empties the slot, so the
// second message is dropped.
TEST_F(ExportsTest, RegistrationsMadeBeforeInitSurviveIt) {
  registerNotifyCheckUpdate(OnCheck);
  initMsgEngine("{\"app\":\"updater\",\"identity\":\"x\",\"path\":\"/p\"}");
  engine().onmsg(5, "later");
  EXPECT_EQ(g_seen, (std::vector<std::string>{"CheckUpdate:later"}));
  registerNotifyCheckUpdate(nullptr);
  engine().onmsg(5, "cleared");
  EXPECT_EQ(g_seen.size(), 1u);
}

// On the client end the work folder is named after the identity under TMPDIR. targetPath is a
// "worker_" file inside it, checked by prefix, and the crash reporter path sits beside it.
TEST_F(ExportsTest, ClientEndPreparesTheWorkFolderAndKeepsTheDumpServer) {
  const std::string identity = "exports-client-" + std::to_string(getpid());
  std::string text = "{\"app\":\"client\",\"identity\":\"" + identity + "\",\"path\":\"" +
                     scratch_.path() + "\",\"logver\":\"verbose\",\"version\":\"3.4.5\"," +
                     "\"dumpserver\":\"http://127.0.0.1:1/crash\"}";
  EXPECT_EQ(initMsgEngine(text.c_str()), 0);
  EXPECT_EQ(engine().dumpServer(), "http://127.0.0.1:1/crash");
  const std::string folder = scratch_ / ("zumova_update_" + identity);
  EXPECT_EQ(engine().targetPath().rfind(folder + "/worker_", 0), 0u) << engine().targetPath();
  EXPECT_EQ(engine().crashReporterPath(), folder + "/zumova_crash_report");
}

// The library's dynamic symbol table holds the eighteen functions and
// nothing else: no class of its own and no template instance of the
// standard library that a host could end up sharing with it.
TEST(LibraryExports, ExactlyTheEighteenFunctions) {
  FILE* nm = popen("nm -D --defined-only " RENOVIX_LIBRARY, "r");
  ASSERT_NE(nm, nullptr);
  std::set<std::string> names;
  char line[4096];
  while (fgets(line, sizeof line, nm)) {
    std::istringstream fields(line);
    std::string field, last;
    while (fields >> field) last = field;
    if (!last.empty()) names.insert(last);
  }
  // A nonzero status means nm failed, and the set would then prove nothing.
  ASSERT_EQ(pclose(nm), 0);
  // The names are unmangled, so each must have C linkage; a set compare ignores order and any
  // repeats.
  const std::set<std::string> expected = {"initMsgEngine",
                                          "registerNotifyExitProcess",
                                          "registerNotifyNewVersionAvailable",
                                          "registerNotifyPackageProgress",
                                          "registerNotifyDownloadResult",
                                          "registerNotifyError",
                                          "registerNotifyCheckUpdate",
                                          "registerNotifyStartDownload",
                                          "registerNotifyStartInstall",
                                          "checkForUpdates",
                                          "startDownload",
                                          "startInstall",
                                          "updateAvialable",
                                          "downloadProgress",
                                          "downloadResult",
                                          "internalError",
                                          "exitProcess",
                                          "selfquit"};
  EXPECT_EQ(names, expected);
}

}  // namespace
