// The main program's start-up pieces: user agent and engine settings, the
// application's switches, and the start-up data each renderer receives.

#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

#include "app/startup_settings.h"
#include "common/browser/simple_app.h"
#include "common/util/app_paths.h"
#include "common/util/cloud_config.h"
#include "common/util/config.h"
#include "common/util/render_start_info.h"
#include "include/cef_command_line.h"
#include "include/cef_values.h"
#include "libcef/task/task_internal.h"
#include "testing/support/loopback_http_server.h"
#include "testing/support/temp_folder.h"

namespace {

// A program folder with a config.json of our choosing.
class ProgramFolder {
 public:
  // Points the program-folder lookup at the temporary folder while this object lives; the
  // destructor clears the override and resets Config so no later test sees this configuration.
  ProgramFolder() { OverrideExeDir(dir()); }
  ~ProgramFolder() {
    OverrideExeDir("");
    Config::ResetForTesting();
  }
  void WriteConfig(const std::string& text) {
    std::ofstream(dir() + "/config.json", std::ios::binary) << text;
    // Reloading after each write lets one folder serve many cases: the next read sees the new
    // text.
    Config::Reload();
  }
  const std::string& dir() const { return dir_.path(); }

 private:
  testing_support::TempFolder dir_;
};

TEST(StartupSettingsTest, UserAgentFormatAndLimit) {
  // The Windows part takes major 6 and minor 1 as "6.1"; the engine and browser parts are fixed
  // text.
  EXPECT_EQ(BuildUserAgent(6, 1, "3.2.1"),
            "Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
            "Chrome/63.0.3239.132 Safari/537.36 Cef/3.0.0 ZUMOVA/3.2.1 PCStudent");
  // A 300-character version pushes the agent past 255 characters; the cut keeps exactly 255 from
  // the start, so the last kept character falls inside the run of nines.
  const std::string long_version(300, '9');
  const std::string agent = BuildUserAgent(10, 0, long_version);
  EXPECT_EQ(agent.size(), 255u);
  EXPECT_EQ(agent.rfind("Mozilla/5.0 (Windows NT 10.0; WOW64)", 0), 0u);
  EXPECT_EQ(agent.back(), '9') << "the cut falls inside the version";
}

TEST(StartupSettingsTest, SettingsFromTheConfiguration) {
  // Ports below 1024, above 65535, negative or written as a JSON string all become 0; 1024 and
  // 65535 are the inclusive edges that are kept.
  struct Case {
    const char* port_text;
    int expected_port;
  } cases[] = {
      {"0", 0},         {"80", 0},    {"1023", 0},  {"1024", 1024}, {"9222", 9222},
      {"65535", 65535}, {"65536", 0}, {"70000", 0}, {"-9222", 0},   {"\"9222\"", 0},
  };
  ProgramFolder folder;
  for (const Case& c : cases) {
    folder.WriteConfig(std::string("{\"version\": \"1.2.3\", \"remoteDebugPort\": ") + c.port_text +
                       "}");
    StartupInputs inputs = CurrentStartupInputs();
    EXPECT_EQ(inputs.exe_dir, folder.dir());
    const CefSettings settings = BuildSettings(inputs);
    EXPECT_EQ(settings.remote_debugging_port, c.expected_port) << "port " << c.port_text;
    EXPECT_NE(inputs.user_agent.find("ZUMOVA/1.2.3 PCStudent"), std::string::npos);
  }

  // Inputs made by hand, without reading any config, show the fixed settings: the log is the cache
  // folder plus /debug.log, the helper is the exe folder plus /zumovahelper, and the port stays 0.
  StartupInputs inputs;
  inputs.cache_dir = "/data/ZUMOVA/Partitions/zumova";
  inputs.exe_dir = "/opt/zumova";
  inputs.user_agent = "agent";
  const CefSettings settings = BuildSettings(inputs);
  EXPECT_EQ(settings.no_sandbox, 1);
  EXPECT_EQ(settings.cache_path.ToString(), "/data/ZUMOVA/Partitions/zumova");
  EXPECT_EQ(settings.log_file.ToString(), "/data/ZUMOVA/Partitions/zumova/debug.log");
  EXPECT_EQ(settings.user_agent.ToString(), "agent");
  EXPECT_EQ(settings.background_color, 0xFF433798u);
  EXPECT_EQ(settings.browser_subprocess_path.ToString(), "/opt/zumova/zumovahelper");
  EXPECT_EQ(settings.multi_threaded_message_loop, 0);
  EXPECT_EQ(settings.remote_debugging_port, 0);
}

// Collects the switches SimpleApp adds to a bare command line for one ignoreProxy value; argv[0]
// is skipped, so only added switches come back, in their order.
std::vector<std::string> SwitchesAdded(bool ignore_proxy) {
  ProgramFolder folder;
  folder.WriteConfig(std::string("{\"ignoreProxy\": ") + (ignore_proxy ? "true" : "false") + "}");
  CefRefPtr<CefCommandLine> command_line = CefCommandLine::CreateCommandLine();
  const char* argv[] = {"zumova"};
  command_line->InitFromArgv(1, argv);
  CefRefPtr<SimpleApp> app = new SimpleApp();
  app->OnBeforeCommandLineProcessing(CefString(), command_line);
  std::vector<CefString> args;
  command_line->GetArgv(args);
  std::vector<std::string> switches;
  for (size_t i = 1; i < args.size(); ++i) switches.push_back(args[i].ToString());
  return switches;
}

// The engine's same-origin checks stay on: no "--disable-web-security".
TEST(SimpleAppTest, SwitchesInOrder) {
  std::vector<std::string> four = SwitchesAdded(false);
  ASSERT_EQ(four.size(), 4u);
  EXPECT_EQ(four[0].rfind("--ppapi-flash-path=", 0), 0u);
  EXPECT_NE(four[0].find("/pepflashplayer.dll"), std::string::npos);
  EXPECT_EQ(four[1], "--ppapi-flash-version=29.0.0.171");
  EXPECT_EQ(four[2], "--enable-media-stream=1");
  EXPECT_EQ(four[3], "--lang=zh-CN");

  std::vector<std::string> five = SwitchesAdded(true);
  ASSERT_EQ(five.size(), 5u);
  EXPECT_EQ(five[4], "--no-proxy-server");
}

// Runs the render-process hook on an empty list and checks its shape before decoding it: four
// strings, then two booleans.
RenderStartInfo StartInfoNow() {
  CefRefPtr<SimpleApp> app = new SimpleApp();
  CefRefPtr<CefListValue> list = CefListValue::Create();
  app->OnRenderProcessThreadCreated(list);
  EXPECT_EQ(list->GetSize(), 6u);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(list->GetType(i), VTYPE_STRING) << i;
  EXPECT_EQ(list->GetType(4), VTYPE_BOOL);
  EXPECT_EQ(list->GetType(5), VTYPE_BOOL);
  return ReadRenderStartInfo(list);
}

// The cloud-configuration service on loopback, with good replies.
class CloudService {
 public:
  CloudService() {
    server_.server().Get("/api/public/cloud/config/prefix", [](const httplib::Request& req,
                                                               httplib::Response& res) {
      const std::string prefix = req.get_param_value("keyPrefix");
      // The student_common reply turns both flags off; any other prefix answers a camera setting.
      // The data is JSON inside a JSON string, hence the escaped quotes.
      const std::string data =
          prefix == "student_common"
              ? R"({\"enable_flash_to_zm\":\"1\",\"enable_na_to_zm\":\"0\",\"enable_sc\":\"false\"})"
              : R"({\"camera\":\"on\"})";
      res.set_content(std::string(R"({"code":0,"message":"","data":")") + data + "\"}",
                      "application/json");
    });
    server_.Start();
  }
  std::string host() const { return server_.Origin(); }

 private:
  testing_support::LoopbackHttpServer server_;
};

TEST(SimpleAppTest, RenderStartInfoBeforeDuringAndAfterTheCloudFetch) {
  // The UI thread is set up before any fetch and shut down at the end; RunUiUntil below runs it
  // until both callbacks have counted.
  ASSERT_TRUE(cef_task_internal::InitUiThread());
  CloudService service;
  ProgramFolder folder;
  const std::string config = "{\"version\": \"2.0.1\", \"ChannelID\": \"ch7\", \"UpdateHost\": \"" +
                             service.host() + "\"}";
  folder.WriteConfig(config);
  // Clearing the singleton drops earlier fetch results, and a do-nothing analytics switch keeps
  // fetch results from acting on anything.
  CloudConfig::GetInstance().ResetForTesting();
  CloudConfig::GetInstance().SetAnalyticsSwitchForTesting([](bool) {});

  // Before any fetch the start info carries the config's version, channel and whole text, with no
  // veltrax config and both flags false.
  RenderStartInfo before = StartInfoNow();
  EXPECT_EQ(before.version, "2.0.1");
  EXPECT_EQ(before.channel_id, "ch7");
  EXPECT_EQ(before.config_text, config);
  EXPECT_EQ(before.veltrax_config, "");
  EXPECT_FALSE(before.enable_na_to_zm);
  EXPECT_FALSE(before.enable_sc);

  int answered = 0;
  for (const char* prefix : {"student_common", "student_veltrax"}) {
    CloudConfig::GetInstance().Fetch(prefix, [&answered](bool ok) {
      EXPECT_TRUE(ok);
      ++answered;
    });
  }
  // Both fetches are started but unanswered: the veltrax config is still empty while each flag
  // reads true, its pending entry's own value.
  RenderStartInfo during = StartInfoNow();
  EXPECT_EQ(during.veltrax_config, "");
  EXPECT_TRUE(during.enable_na_to_zm) << "the entry's own value until its reply";
  EXPECT_TRUE(during.enable_sc);

  ASSERT_TRUE(cef_task_internal::RunUiUntil([&] { return answered == 2; }, 10000));
  RenderStartInfo after = StartInfoNow();
  EXPECT_EQ(after.version, "2.0.1");
  // The student_veltrax reply becomes veltrax_config as it was sent; student_common's "0" and
  // "false" turn both flags off.
  EXPECT_EQ(after.veltrax_config, R"({"camera":"on"})");
  EXPECT_FALSE(after.enable_na_to_zm);
  EXPECT_FALSE(after.enable_sc);

  // Reset in this order so the singleton holds no state and no callback into this test once it
  // ends.
  CloudConfig::GetInstance().ResetForTesting();
  CloudConfig::GetInstance().SetAnalyticsSwitchForTesting(nullptr);
  cef_task_internal::Shutdown();
}

}  // namespace
