/*
 * Tests the static Config reader of config.json in the executable folder, and the helpers built on
 * it. The fixture points the executable folder at a temporary folder and clears the cached state.
 * Each test writes a file, then calls getters, which load it on first use. The cases fix which
 * texts parse, the defaults a load sets, when a load is cached or retried, the port range, the
 * version-code arithmetic, the start URL forms and the crash server line of crash_reporter.cfg.
 */
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/util/app_paths.h"
#include "common/util/config.h"
#include "testing/support/debug_log_capture.h"
#include "testing/support/temp_folder.h"
#include "testing/support/whole_file.h"

namespace {

class ConfigTest : public ::testing::Test {
 protected:
  // Config keeps its values between calls, so the override and the cache reset must come before
  // any getter runs; otherwise an earlier test's load would answer.
  void SetUp() override {
    OverrideExeDir(exe_.path());
    Config::ResetForTesting();
  }
  void TearDown() override {
    OverrideExeDir("");
    Config::ResetForTesting();
  }
  // Writes go straight to disk; getters only see them on a first load, after ResetForTesting or
  // after Reload.
  void WriteConfig(const std::string& text) {
    testing_support::WriteWholeFile(exe_ / "config.json", text);
  }
  void WriteCrashConfig(const std::string& text) {
    testing_support::WriteWholeFile(exe_ / "crash_reporter.cfg", text);
  }

  testing_support::TempFolder exe_;
  testing_support::DebugLogCapture log_;
};

// Values before any successful load: empty strings, no debug and port 0, but ignoreProxy and
// flash2na are true, unlike after a parsed file that lacks those keys.
void ExpectInitialValues() {
  EXPECT_EQ(Config::GetVersion(), "");
  EXPECT_EQ(Config::GetChannelId(), "");
  EXPECT_EQ(Config::GetApp(), "");
  EXPECT_EQ(Config::GetUpdateHost(), "");
  EXPECT_FALSE(Config::IsDebug());
  EXPECT_EQ(Config::GetCookieDomain(), "");
  EXPECT_EQ(Config::GetWebviewSrc(), "");
  EXPECT_TRUE(Config::IsIgnoreProxy());
  EXPECT_TRUE(Config::IsFlash2Na());
  EXPECT_EQ(Config::GetRemoteDebugPort(), 0);
}

TEST_F(ConfigTest, EveryKeyIsReadWithItsType) {
  WriteConfig(R"({"version": "1.2.3", "ChannelID": "ch", "app": "student", "url": "x",
                  "UpdateHost": "https://u", "debug": true, "cookieDomain": ".s.com",
                  "webviewSrc": "https://w", "ignoreProxy": true, "flash2na": true,
                  "remoteDebugPort": 9222})");
  EXPECT_EQ(Config::GetVersion(), "1.2.3");
  EXPECT_EQ(Config::GetChannelId(), "ch");
  EXPECT_EQ(Config::GetApp(), "student");
  EXPECT_EQ(Config::GetUpdateHost(), "https://u");
  EXPECT_TRUE(Config::IsDebug());
  EXPECT_EQ(Config::GetCookieDomain(), ".s.com");
  EXPECT_EQ(Config::GetWebviewSrc(), "https://w");
  EXPECT_TRUE(Config::IsIgnoreProxy());
  EXPECT_TRUE(Config::IsFlash2Na());
  EXPECT_EQ(Config::GetRemoteDebugPort(), 9222);
}

TEST_F(ConfigTest, AParsedFileSetsMissingAndMistypedKeysToEmptyFalseAndZero) {
  // A load assigns every key, and a key of the wrong JSON type counts as absent: the string "true"
  // and the number 1 both give false, and the number 3 gives an empty version.
  WriteConfig(R"({"debug": true, "version": 3, "ignoreProxy": "true", "flash2na": 1})");
  EXPECT_TRUE(Config::IsDebug());
  EXPECT_FALSE(Config::IsIgnoreProxy());
  EXPECT_FALSE(Config::IsFlash2Na());
  EXPECT_EQ(Config::GetVersion(), "");
  EXPECT_EQ(Config::GetChannelId(), "");
  EXPECT_EQ(Config::GetRemoteDebugPort(), 0);
}

TEST_F(ConfigTest, TextsThatAreNoJsonObjectKeepTheInitialValues) {
  const std::string texts[] = {
      "",
      "[1, 2]",
      "{\"debug\": true",
      "{\"debug\": true} trailing",
      "{\"debug\": true /* note */}",
      "{\"debug\": true} // note",
      std::string("\x7f"
                  "ELF\x02\x01\x01\0\0\0",
                  10),
      "\"just a string\"",
  };
  for (const std::string& text : texts) {
    Config::ResetForTesting();
    WriteConfig(text);
    SCOPED_TRACE(text);
    ExpectInitialValues();
    // The raw text is kept even when parsing fails, cut at the first zero byte, so the binary case
    // keeps only the bytes before its zero.
    EXPECT_EQ(Config::GetRawText(), text.substr(0, text.find('\0')));
  }
  Config::ResetForTesting();
  std::filesystem::remove(exe_ / "config.json");
  ExpectInitialValues();
  EXPECT_EQ(Config::GetRawText(), "");
}

TEST_F(ConfigTest, TrailingCommasAByteOrderMarkAndCrLfAreAccepted) {
  // Each text, including one with an escaped quote after a slash inside a string, must parse to
  // the same two values.
  for (const std::string text : {"{\"version\": \"2.0.1\", \"debug\": true,}",
                                 "{\"version\": \"2.0.1\", \"debug\": true, \"p\": \"a/\\\"/b\"}",
                                 "\xEF\xBB\xBF{\"version\": \"2.0.1\", \"debug\": true}",
                                 "{\r\n\"version\": \"2.0.1\",\r\n\"debug\": true\r\n}\r\n"}) {
    Config::ResetForTesting();
    WriteConfig(text);
    SCOPED_TRACE(text);
    EXPECT_EQ(Config::GetVersion(), "2.0.1");
    EXPECT_TRUE(Config::IsDebug());
  }
}

TEST_F(ConfigTest, AFailedLoadIsRetriedByTheNextGetter) {
  WriteConfig("{broken");
  // A failed load caches nothing, so the next getter reads the file again.
  EXPECT_EQ(Config::GetVersion(), "");
  WriteConfig(R"({"version": "1.0.0"})");
  EXPECT_EQ(Config::GetVersion(), "1.0.0");
  EXPECT_EQ(Config::GetRawText(), R"({"version": "1.0.0"})");
}

TEST_F(ConfigTest, ValuesStayUntilReload) {
  WriteConfig(R"({"version": "1.0.0"})");
  EXPECT_EQ(Config::GetVersion(), "1.0.0");
  WriteConfig(R"({"version": "1.0.1"})");
  // A successful load is cached: the rewritten file is not seen until Reload.
  EXPECT_EQ(Config::GetVersion(), "1.0.0");
  Config::Reload();
  EXPECT_EQ(Config::GetVersion(), "1.0.1");

  // A reload of a broken file keeps the values but reads again next time.
  WriteConfig("{broken");
  Config::Reload();
  EXPECT_EQ(Config::GetVersion(), "1.0.1");
  // Reload still records the new raw text though its parse failed.
  EXPECT_EQ(Config::GetRawText(), "{broken");
  WriteConfig(R"({"version": "1.0.2"})");
  EXPECT_EQ(Config::GetVersion(), "1.0.2");
}

TEST_F(ConfigTest, RemoteDebugPortOutsideTheUserRangeIsZero) {
  // Only a JSON integer from 1024 to 65535 is kept; a string, a fraction, a value too large for an
  // int or a port below 1024 gives 0.
  struct Case {
    const char* value;
    int port;
  } cases[] = {{"80", 0},        {"1023", 0},   {"1024", 1024},   {"9222", 9222},
               {"65535", 65535}, {"65536", 0},  {"70000", 0},     {"-1", 0},
               {"\"9222\"", 0},  {"9222.5", 0}, {"5000000000", 0}};
  for (const Case& c : cases) {
    Config::ResetForTesting();
    WriteConfig(std::string("{\"remoteDebugPort\": ") + c.value + "}");
    EXPECT_EQ(Config::GetRemoteDebugPort(), c.port) << c.value;
  }
}

TEST_F(ConfigTest, VersionCode) {
  struct Case {
    const char* version;
    int32_t code;
    const char* log;
  } cases[] = {
      {"1.2.3", (1 << 24) + (2 << 16) + (3 << 8), nullptr},
      {"1.2.3.4", (1 << 24) + (2 << 16) + (3 << 8) + 4, nullptr},
      {"1.2.", (1 << 24) + (2 << 16), nullptr},
      {"1.300.0", (1 << 24) + (300 << 16), nullptr},
      {" 2.x1.3abc.4", (2 << 24) + (3 << 8) + 4, nullptr},
      {"200.0.0", static_cast<int32_t>(200u << 24), nullptr},
      {"255.255.255.255", -1, nullptr},
      {"1.2", -1, "zcef version error: 2"},
      {"12", -1, "zcef version error: 12"},
      {"", -1, "zcef version error: "},
  };
  for (const Case& c : cases) {
    Config::ResetForTesting();
    // Clearing the log per case lets the check below demand exactly one line or none.
    log_.Clear();
    WriteConfig(std::string("{\"version\": \"") + c.version + "\"}");
    EXPECT_EQ(GetVersionCode(), c.code) << c.version;
    if (c.log) {
      EXPECT_EQ(log_.Lines(), std::vector<std::string>{c.log}) << c.version;
    } else {
      EXPECT_TRUE(log_.Lines().empty()) << c.version;
    }
  }
}

TEST_F(ConfigTest, StartUrl) {
  WriteConfig(R"({"url": "debug"})");
  // The url "debug" maps to a fixed local address instead of being used as written.
  EXPECT_EQ(GetStartUrl(), "http://127.0.0.1:9090/");

  Config::ResetForTesting();
  WriteConfig(R"({"url": "https://school.example/app?x=1"})");
  EXPECT_EQ(GetStartUrl(), "https://school.example/app?x=1");

  Config::ResetForTesting();
  WriteConfig(R"({"url": ""})");
  EXPECT_EQ(GetStartUrl(), "");

  Config::ResetForTesting();
  WriteConfig(R"({"url": "web", "version": "1.2.3"})");
  // The url "web" gives a file URL under the executable folder. Once a render folder named after
  // the version, dots turned to underscores, exists, it is used instead; it is looked for on each
  // call.
  EXPECT_EQ(GetStartUrl(), "file://" + exe_.path() + "/render/web/index.html");
  std::filesystem::create_directory(exe_ / "render_1_2_3");
  EXPECT_EQ(GetStartUrl(), "file://" + exe_.path() + "/render_1_2_3/web/index.html");
}

TEST_F(ConfigTest, StartUrlOfAFolderWithReservedCharactersIsEscaped) {
  testing_support::TempFolder parent;
  const std::string odd = parent / "a b#c";
  std::filesystem::create_directory(odd);
  OverrideExeDir(odd);
  testing_support::WriteWholeFile(odd + "/config.json", R"({"url": "web"})");
  // Reserved characters in the folder path are percent-escaped: the space becomes %20 and #
  // becomes %23.
  EXPECT_EQ(GetStartUrl(), "file://" + parent.path() + "/a%20b%23c/render/web/index.html");
}

TEST_F(ConfigTest, CrashServerUrlIsTheFirstHttpServerLine) {
  struct Case {
    std::string text;
    const char* url;
  } cases[] = {
      {"[Config]\nServerURL=https://crash.example/upload\n", "https://crash.example/upload"},
      {"[Config]\r\nServerURL=https://crash.example/upload\r\nX=1\r\n",
       "https://crash.example/upload"},
      {"ServerURL=ftp://files\nServerURL=http://second\n", "http://second"},
      {"ServerURL=http://a\nServerURL=http://b", "http://a"},
      {"ServerURL=http:", ""},
      {"ServerURL=https:\nServerURL=http:x", "http:x"},
      {" ServerURL=http://indented\n", ""},
      {"serverurl=http://lower\n", ""},
      {"ServerURL=http://a\rtail\n", "http://a"},
      {"x\rServerURL=http://b\r", "http://b"},
      {"nothing here", ""},
      {"", ""},
  };
  // No reset between cases, since the file is read again on every call. A line counts only if it
  // starts exactly with ServerURL= and holds an http or https value; bare "http:" and "https:" are
  // skipped, and a lone carriage return also ends a line.
  for (const Case& c : cases) {
    WriteCrashConfig(c.text);
    EXPECT_EQ(GetCrashServerUrl(), c.url) << c.text;
  }
  std::filesystem::remove(exe_ / "crash_reporter.cfg");
  // A missing file gives an empty URL.
  EXPECT_EQ(GetCrashServerUrl(), "");
}

}  // namespace
