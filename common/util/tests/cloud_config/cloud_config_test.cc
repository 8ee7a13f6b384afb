/*
 * Tests CloudConfig's fetching of named config entries from a loopback server. The fixture sets up
 * the environment: it points the executable folder at a temp folder holding config.json, whose
 * UpdateHost names that server, pins the adapter list so the machine id is a fixed MAC, resets the
 * singleton, and records every analytics-switch call. The server handler records each request's
 * query parameters, answers with the canned Reply stored for its keyPrefix, and can hold all
 * replies on a gate until the test opens it. Tests then call Fetch, pump the UI thread until the
 * completion runs, and read the switches and the Veltrax text through the getters.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/util/app_paths.h"
#include "common/util/cloud_config.h"
#include "common/util/config.h"
#include "common/util/machine_id.h"
#include "common/util/system_info.h"
#include "common/util/tests/cloud_config/http_test_support.h"
#include "include/cef_parser.h"
#include "testing/support/debug_log_capture.h"
#include "testing/support/temp_folder.h"
#include "testing/support/whole_file.h"

namespace {

constexpr char kPath[] = "/api/public/cloud/config/prefix";
constexpr char kCommon[] = "student_common";
constexpr char kVeltrax[] = "student_veltrax";

// A service reply: {"code": code, "message": message, "data": data} with the
// data as a JSON string holding `data`.
std::string Envelope(int code, const std::string& message, const std::string& data) {
  // Writes the text as a JSON string value, so quotes, backslashes and newlines in message or data
  // are escaped. The data therefore arrives as JSON nested inside a JSON string.
  auto quoted = [](const std::string& text) {
    CefRefPtr<CefValue> value = CefValue::Create();
    value->SetString(text);
    return CefWriteJSON(value, JSON_WRITER_DEFAULT).ToString();
  };
  return "{\"code\": " + std::to_string(code) + ", \"message\": " + quoted(message) +
         ", \"data\": " + quoted(data) + "}";
}

struct Reply {
  int status = 200;
  std::string body;
  bool cut = false;  // announce more than `body` and drop the connection after it
};

struct Switches {
  bool flash_to_zm;
  bool na_to_zm;
  bool sc;
  bool hot_update_in_class;
  bool operator==(const Switches& o) const {
    return flash_to_zm == o.flash_to_zm && na_to_zm == o.na_to_zm && sc == o.sc &&
           hot_update_in_class == o.hot_update_in_class;
  }
};
std::ostream& operator<<(std::ostream& os, const Switches& s) {
  return os << "{flash " << s.flash_to_zm << ", na " << s.na_to_zm << ", sc " << s.sc << ", hot "
            << s.hot_update_in_class << "}";
}
// What the getters report before any reply for the common entry has been loaded and before any
// fetch of it.
constexpr Switches kAllOff{false, false, false, false};
// What they report once a common fetch has started, and still report after that fetch fails.
constexpr Switches kPending{true, true, true, false};

// Counts the calls of one completion and keeps the last outcome.
struct Outcome {
  int calls = 0;
  // Records every success flag in call order, so a test can also see whether a completion ran more
  // than once.
  std::vector<bool> results;
  CloudConfig::Completion Completion() {
    return [this](bool success) {
      ++calls;
      results.push_back(success);
    };
  }
};

class CloudConfigTest : public UiThreadTest {
 protected:
  void SetUp() override {
    UiThreadTest::SetUp();
    // The exe folder is overridden before the config is reset, so later loads read the temp
    // folder's config.json.
    OverrideExeDir(exe_.path());
    Config::ResetForTesting();
    SetAdapterListSourceForTesting([](std::vector<AdapterInfo>* list) {
      AdapterInfo adapter;
      adapter.mac = "0a-1b-2c-3d-4e-5f";
      list->push_back(adapter);
      return 0;
    });
    // Reset after the adapter source is swapped, so the id is computed from the stubbed MAC rather
    // than kept from an earlier test.
    ResetMachineIdForTesting();
    cloud().ResetForTesting();
    cloud().SetAnalyticsSwitchForTesting([this](bool on) { analytics_.push_back(on); });

    server_.server().Get(
        kPath, [this](const httplib::Request& req, httplib::Response& res) { Serve(req, res); });
    // The server must be running before WriteConfig, because the UpdateHost it writes is the
    // server's own URL.
    server_.Start();
    WriteConfig(server_.Url(""), "1.2.3.4");
  }

  void TearDown() override {
    // Opening the gate first releases any handler still held by HoldReplies, so pending requests
    // can finish before the rest is torn down.
    gate_.Open();
    UiThreadTest::TearDown();
    cloud().ResetForTesting();
    cloud().SetAnalyticsSwitchForTesting(nullptr);
    SetAdapterListSourceForTesting(nullptr);
    ResetMachineIdForTesting();
    OverrideExeDir("");
    Config::ResetForTesting();
  }

  static CloudConfig& cloud() { return CloudConfig::GetInstance(); }

  void WriteConfig(const std::string& update_host, const std::string& version) {
    testing_support::WriteWholeFile(exe_ / "config.json",
                                    "{\"version\": \"" + version +
                                        "\", \"ChannelID\": \"ch 1/x\", \"app\": \"student\", "
                                        "\"UpdateHost\": \"" +
                                        update_host + "\"}");
    // Reload makes the new file take effect, so the next request URL uses the new host and
    // version.
    Config::Reload();
  }

  void SetReply(const std::string& prefix, Reply reply) {
    std::lock_guard<std::mutex> lock(mutex_);
    replies_[prefix] = std::move(reply);
  }
  // hold_ is atomic because Serve reads it on the server's thread.
  void HoldReplies() { hold_ = true; }

  int hits() {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(requests_.size());
  }
  std::vector<httplib::Params> requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }

  Switches Current() {
    return {cloud().IsFlashToZmEnabled(), cloud().IsNaToZmEnabled(), cloud().IsAnalyticsEnabled(),
            cloud().IsHotUpdateInClassEnabled()};
  }

  // Fetches `prefix` and pumps until its completion has been called once more.
  void FetchAndWait(const std::string& prefix, Outcome* outcome) {
    // Counting from the current value lets one Outcome be reused: the wait ends on the next call,
    // not on an earlier one.
    const int before = outcome->calls;
    cloud().Fetch(prefix, outcome->Completion());
    ASSERT_TRUE(PumpUntil([&] { return outcome->calls > before; }));
  }

  testing_support::TempFolder exe_;
  testing_support::DebugLogCapture log_;
  std::vector<bool> analytics_;
  Gate gate_;
  // Declared after gate_, so the server is destroyed first, while the gate its handlers may wait
  // on still exists.
  LoopbackHttpServer server_;

 private:
  void Serve(const httplib::Request& req, httplib::Response& res) {
    Reply reply;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      requests_.push_back(req.params);
      const std::string prefix = req.get_param_value("keyPrefix");
      // A prefix with no stored reply gets the default Reply: status 200 and an empty body.
      if (replies_.count(prefix)) reply = replies_[prefix];
    }
    // The wait happens after the lock is released, so held requests do not block each other,
    // SetReply or hits().
    if (hold_) gate_.Wait();
    res.status = reply.status;
    if (reply.cut) {
      const std::string body = reply.body;
      // Announces 100 bytes more than it sends. Returning false on the next call then drops the
      // connection right after the body.
      res.set_content_provider(body.size() + 100, "application/json",
                               [body](size_t offset, size_t, httplib::DataSink& sink) {
                                 if (offset > 0) return false;
                                 sink.write(body.data(), body.size());
                                 return true;
                               });
    } else {
      res.set_content(reply.body, "application/json");
    }
  }

  std::mutex mutex_;
  std::map<std::string, Reply> replies_;
  std::vector<httplib::Params> requests_;
  std::atomic<bool> hold_{false};
};

TEST_F(CloudConfigTest, RequestCarriesTheQueryInOrderWithEscapedValues) {
  const std::string query_tail = "&os=win32&vc=16909060&ovn=" + GetOsVersion();
  EXPECT_EQ(CloudConfig::BuildRequestUrl(kCommon),
            server_.Url(kPath) + "?keyPrefix=student_common&uid=0a-1b-2c-3d-4e-5f" +
                "&tn=ch%201%2Fx&vn=1.2.3.4&app=student" + query_tail);

  // The service receives every key once, with the values as configured.
  SetReply(kVeltrax, {200, Envelope(0, "", "{}")});
  Outcome outcome;
  FetchAndWait(kVeltrax, &outcome);
  ASSERT_EQ(hits(), 1);
  const httplib::Params expected = {{"keyPrefix", "student_veltrax"},
                                    {"uid", "0a-1b-2c-3d-4e-5f"},
                                    {"tn", "ch 1/x"},
                                    {"vn", "1.2.3.4"},
                                    {"app", "student"},
                                    {"os", "win32"},
                                    {"vc", "16909060"},
                                    {"ovn", GetOsVersion()}};
  // The server decodes the query, so this compares unescaped values and requires each key exactly
  // once.
  EXPECT_EQ(requests()[0], expected);

  // A version that cannot be read gives the code -1; all four parts count.
  WriteConfig(server_.Url(""), "garbage");
  EXPECT_NE(CloudConfig::BuildRequestUrl(kCommon).find("&vc=-1&ovn="), std::string::npos);
  WriteConfig(server_.Url(""), "255.1.0.7");
  EXPECT_NE(CloudConfig::BuildRequestUrl(kCommon).find("&vc=-16711673&ovn="), std::string::npos);
}

TEST_F(CloudConfigTest, GettersAnswerNothingThenDefaultsThenTheReply) {
  EXPECT_EQ(Current(), kAllOff);
  EXPECT_EQ(cloud().GetVeltraxConfig(), "");

  SetReply(kCommon, {200, Envelope(0, "", R"({"enable_flash_to_zm": "0", "enable_na_to_zm": "1",
                                              "enable_sc": "true",
                                              "enable_hot_update_in_class": "true"})")});
  SetReply(kVeltrax, {200, Envelope(0, "", R"({"aec": "1"})")});
  // Both replies wait on the gate, so the getters can be read while both fetches are pending.
  HoldReplies();
  Outcome common;
  Outcome veltrax;
  cloud().Fetch(kCommon, common.Completion());
  cloud().Fetch(kVeltrax, veltrax.Completion());
  // Pending: the entries' initial values.
  EXPECT_EQ(Current(), kPending);
  EXPECT_EQ(cloud().GetVeltraxConfig(), "");
  // Waiting until both handlers are blocked proves the requests reached the server, so the next
  // check is made mid-request.
  ASSERT_TRUE(PumpUntil([&] { return gate_.waiting() == 2; }));
  EXPECT_EQ(Current(), kPending);
  EXPECT_EQ(common.calls + veltrax.calls, 0);

  gate_.Open();
  ASSERT_TRUE(PumpUntil([&] { return common.calls == 1 && veltrax.calls == 1; }));
  EXPECT_EQ(common.results, std::vector<bool>{true});
  EXPECT_EQ(veltrax.results, std::vector<bool>{true});
  // Read from the reply: flash "0" is off, na "1" is on, and sc and hot "true" are on. The
  // analytics switch receives the sc value once.
  EXPECT_EQ(Current(), (Switches{false, true, true, true}));
  EXPECT_EQ(cloud().GetVeltraxConfig(), R"({"aec": "1"})");
  EXPECT_EQ(analytics_, std::vector<bool>{true});
  EXPECT_TRUE(log_.Contains("zcef cloud_config complete enable_flash_to_zm=0 enable_na_to_zm=1"));
}

TEST_F(CloudConfigTest, CommonSwitchesAreReadFromTheirTexts) {
  struct Case {
    const char* what;
    std::string body;
    Switches expected;
  };
  // As these cases show, flash and na are on when their text reads as a nonzero integer from its
  // start. Leading blanks and a sign are allowed and trailing text is ignored, so "  -7x" is on
  // and "0x1" is off. sc and hot are on only for the exact text "true". Keys missing from a loaded
  // reply read as off.
  const Case cases[] = {
      {"only enable_sc false: every switch off", Envelope(0, "", R"({"enable_sc": "false"})"),
       kAllOff},
      {"numbers other than 1 are on, words are not",
       Envelope(0, "", R"({"enable_flash_to_zm": "2", "enable_na_to_zm": "true",
                          "enable_sc": "true", "enable_hot_update_in_class": "true"})"),
       {true, false, true, true}},
      {"leading blanks and sign count, trailing text does not",
       Envelope(0, "", R"({"enable_flash_to_zm": "  -7x", "enable_na_to_zm": "0x1",
                          "enable_sc": "TRUE", "enable_hot_update_in_class": " true"})"),
       {true, false, false, false}},
      {"values that are not texts read as empty",
       Envelope(0, "", R"({"enable_flash_to_zm": 1, "enable_na_to_zm": true,
                          "enable_sc": true, "enable_hot_update_in_class": ["true"]})"),
       kAllOff},
      {"huge numbers are on; trailing commas are allowed",
       Envelope(0, "", R"({"enable_flash_to_zm": "99999999999999999999", "enable_na_to_zm": "007",
                          "enable_sc": "true",})"),
       {true, true, true, false}},
      {"a code that is not an integer reads as 0",
       R"({"code": "401", "data": "{\"enable_sc\": \"true\"}",})",
       {false, false, true, false}},
      {"no code at all reads as 0",
       R"({"data": "{\"enable_na_to_zm\": \"1\"}"})",
       {false, true, false, false}},
      {"an empty object turns everything off", Envelope(0, "", "{}"), kAllOff},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts with no loaded entry, so its fetch really goes to the server.
    cloud().ResetForTesting();
    analytics_.clear();
    SetReply(kCommon, {200, c.body});
    Outcome outcome;
    FetchAndWait(kCommon, &outcome);
    EXPECT_EQ(outcome.results, std::vector<bool>{true});
    EXPECT_EQ(Current(), c.expected);
    // Every successful common fetch calls the analytics switch exactly once, with the sc value.
    EXPECT_EQ(analytics_, std::vector<bool>{c.expected.sc});
  }
}

TEST_F(CloudConfigTest, FailedRepliesKeepTheValuesAndReportFalse) {
  RefusingPort refusing;
  // 100000 open brackets: nesting deeper than the parser accepts, used both as the body and as the
  // data text.
  const std::string deep(100000, '[');
  struct Case {
    const char* what;
    Reply reply;
    std::string log_start;  // the start of the line that explains it
    std::string host;  // "" for the loopback server, "none" for no host
    bool veltrax_fails;
  };
  const std::string loopback;  // the test's own server
  const Case cases[] = {
      {"code 401",
       {200, Envelope(401, "token expired", "")},
       "zcef cloud config error:401 msg:token expired",
       loopback,
       true},
      {"404 page",
       {404, "<html>not here</html>"},
       "zcef parse cloud json error.:<html>not here</html>",
       loopback,
       true},
      {"500 with an error object",
       {500, R"({"code": 500, "message": "busy"})"},
       "zcef cloud config error:500 msg:busy",
       loopback,
       true},
      {"body not JSON", {200, "hello"}, "zcef parse cloud json error.:hello", loopback, true},
      {"body not an object", {200, "[1, 2]"}, "zcef cloud config dict is null", loopback, true},
      {"data not JSON",
       {200, Envelope(0, "", "not json")},
       "zcef parse cloud json error.:not json",
       loopback,
       true},
      {"data missing", {200, R"({"code": 0})"}, "zcef parse cloud json error.:", loopback, true},
      {"data not a text",
       {200, R"({"code": 0, "data": {"enable_sc": "false"}})"},
       "zcef parse cloud json error.:",
       loopback,
       true},
      // The media library's text need not be an object; the switches' must.
      {"data not an object",
       {200, Envelope(0, "", R"(["enable_sc"])")},
       "zcef parse cloud json error.:[\"enable_sc\"]",
       loopback,
       false},
      {"body nested too deep", {200, deep}, "zcef parse cloud json error.:[[[[", loopback, true},
      {"data nested too deep",
       {200, Envelope(0, "", deep)},
       "zcef parse cloud json error.:[[[[",
       loopback,
       true},
      {"body broken off",
       {200, Envelope(0, "", R"({"enable_sc": "false"})"), true},
       "zcef request error:-",
       loopback,
       true},
      {"connection refused", {}, "zcef request error:-102 msg:", refusing.Origin(), true},
      {"no update host", {}, "zcef request error:-", "none", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    cloud().ResetForTesting();
    analytics_.clear();
    log_.Clear();
    // An empty host means the loopback server, "none" writes an empty UpdateHost, and anything
    // else is written as given.
    WriteConfig(c.host.empty() ? server_.Url("") : c.host == "none" ? "" : c.host, "1.2.3.4");
    SetReply(kCommon, c.reply);
    SetReply(kVeltrax, c.reply);

    Outcome common;
    FetchAndWait(kCommon, &common);
    EXPECT_EQ(common.results, std::vector<bool>{false});
    // A failed fetch leaves the pending values in place and never calls the analytics switch.
    EXPECT_EQ(Current(), kPending);
    EXPECT_TRUE(analytics_.empty());
    EXPECT_GT(log_.CountPrefix(c.log_start), 0u) << testing::PrintToString(log_.Lines());
    EXPECT_EQ(log_.CountPrefix("zcef cloud_config complete"), 0u);

    Outcome veltrax;
    FetchAndWait(kVeltrax, &veltrax);
    // Veltrax gets the same reply and fails in every case except the non-object data, which it
    // accepts.
    EXPECT_EQ(veltrax.results, std::vector<bool>{!c.veltrax_fails});
    if (c.veltrax_fails) {
      EXPECT_EQ(cloud().GetVeltraxConfig(), "");
    }
  }
}

TEST_F(CloudConfigTest, VeltraxKeepsTheDataTextAsSent) {
  // Includes a newline and a trailing comma; the getter must return exactly this text, so the
  // stored value is the data string as received.
  const std::string data = "{\"aec\": \"1\",\n \"ns\": {\"level\": 2},}";
  SetReply(kVeltrax, {200, Envelope(0, "", data)});
  Outcome outcome;
  FetchAndWait(kVeltrax, &outcome);
  EXPECT_EQ(outcome.results, std::vector<bool>{true});
  EXPECT_EQ(cloud().GetVeltraxConfig(), data);
  // The other prefix has no entry yet, and analytics is not touched.
  EXPECT_EQ(Current(), kAllOff);
  EXPECT_TRUE(analytics_.empty());
}

TEST_F(CloudConfigTest, LoadedEntryIsNeverFetchedAgain) {
  SetReply(kCommon, {200, Envelope(0, "", R"({"enable_sc": "true"})")});
  Outcome first;
  FetchAndWait(kCommon, &first);
  ASSERT_EQ(hits(), 1);

  SetReply(kCommon, {200, Envelope(0, "", R"({"enable_na_to_zm": "1"})")});
  Outcome second;
  cloud().Fetch(kCommon, second.Completion());
  // A second Fetch of a loaded entry sends no request and does not call the new completion within
  // 200 ms.
  EXPECT_FALSE(PumpUntil([&] { return second.calls > 0 || hits() > 1; }, 200));
  EXPECT_EQ(hits(), 1);
  EXPECT_EQ(Current(), (Switches{false, false, true, false}));
}

TEST_F(CloudConfigTest, FailedEntryIsFetchedAgainAndItsCompletionForgotten) {
  SetReply(kCommon, {500, "down"});
  Outcome first;
  FetchAndWait(kCommon, &first);
  EXPECT_EQ(first.results, std::vector<bool>{false});

  SetReply(kCommon, {200, Envelope(0, "", R"({"enable_flash_to_zm": "1"})")});
  Outcome second;
  FetchAndWait(kCommon, &second);
  EXPECT_EQ(second.results, std::vector<bool>{true});
  // The first completion stays at one call: the retry reports only to the completion passed with
  // it.
  EXPECT_EQ(first.calls, 1);
  EXPECT_EQ(hits(), 2);
  EXPECT_EQ(Current(), (Switches{true, false, false, false}));
}

TEST_F(CloudConfigTest, NewerCompletionTakesOverBothReplies) {
  SetReply(kCommon, {200, Envelope(0, "", R"({"enable_sc": "true"})")});
  HoldReplies();
  Outcome older;
  Outcome newer;
  cloud().Fetch(kCommon, older.Completion());
  cloud().Fetch(kCommon, newer.Completion());
  ASSERT_TRUE(PumpUntil([&] { return gate_.waiting() == 2; }));
  gate_.Open();
  // Both fetches of the same prefix reach the server, and each reply goes to the most recent
  // completion, so newer is called twice and older never.
  ASSERT_TRUE(PumpUntil([&] { return newer.calls == 2; }));
  EXPECT_EQ(newer.results, (std::vector<bool>{true, true}));
  EXPECT_EQ(older.calls, 0);
}

TEST_F(CloudConfigTest, UnknownPrefixFetchesNothing) {
  Outcome outcome;
  cloud().Fetch("student_other", outcome.Completion());
  EXPECT_FALSE(PumpUntil([&] { return outcome.calls > 0 || hits() > 0; }, 200));
  EXPECT_EQ(hits(), 0);
  EXPECT_EQ(Current(), kAllOff);
  EXPECT_EQ(cloud().GetVeltraxConfig(), "");

  // A second try is no different, and the known prefixes still work.
  cloud().Fetch("student_other", outcome.Completion());
  SetReply(kCommon, {200, Envelope(0, "", R"({"enable_sc": "true"})")});
  Outcome common;
  FetchAndWait(kCommon, &common);
  EXPECT_EQ(hits(), 1);
  // The completion given with the unknown prefix was not called, even after a known fetch
  // completed.
  EXPECT_EQ(outcome.calls, 0);
}

TEST_F(CloudConfigTest, ReadersOnAnotherThreadSeeWholeValues) {
  // A 4096-character key and value make the text long, so a reader copying it mid-write would see
  // a mix. torn counts any non-empty read other than the whole text.
  const std::string data =
      "{\"" + std::string(4096, 'k') + "\": \"" + std::string(4096, 'v') + "\"}";
  SetReply(kVeltrax, {200, Envelope(0, "", data)});
  SetReply(kCommon, {200, Envelope(0, "", R"({"enable_na_to_zm": "1"})")});

  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  std::atomic<long> reads{0};
  // Reads as the IO thread does while building a renderer's start-up data.
  std::thread reader([&] {
    while (!stop) {
      const std::string seen = cloud().GetVeltraxConfig();
      if (!seen.empty() && seen != data) ++torn;
      cloud().IsNaToZmEnabled();
      cloud().IsAnalyticsEnabled();
      ++reads;
    }
  });
  // Twenty rounds of reset and fetch give the reader repeated changes from empty to loaded values.
  for (int round = 0; round < 20; ++round) {
    cloud().ResetForTesting();
    Outcome veltrax;
    Outcome common;
    cloud().Fetch(kVeltrax, veltrax.Completion());
    cloud().Fetch(kCommon, common.Completion());
    ASSERT_TRUE(PumpUntil([&] { return veltrax.calls == 1 && common.calls == 1; }));
  }
  stop = true;
  reader.join();
  EXPECT_EQ(torn, 0);
  EXPECT_GT(reads, 0);
}

}  // namespace
