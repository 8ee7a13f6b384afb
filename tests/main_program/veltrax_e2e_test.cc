// The media library in the running program: a page initialises a core,
// registers its callbacks, and receives what the library (the stand-in,
// placed in the render folder as the real one would be) calls back with
// from threads of its own. The class's media end with the main window's page
// only: neither the school's own popup nor a stranger's frame can end them,
// and a stranger's frame opens no window without the user's gesture.

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>
#include <json/json.h>

#include "testing/support/loopback_http_server.h"
#include "testing/support/whole_file.h"
#include "testing/veltrax/standin_hooks.h"
#include "tests/main_program/program_fixture.h"
#include "tests/main_program/test_pages.h"

namespace {

using VeltraxPageTest = PageProgramTest;

TEST_F(VeltraxPageTest, APageReceivesTheLibrarysSignalAndVideoFrame) {
  const std::string render = sandbox_->UsePrivateRenderFolder();
  std::filesystem::copy_file(ZUMOVA_VELTRAX_STANDIN, render + "/libveltrax.so");
  sandbox_->WriteConfig(PageConfig(InstallPage(render, "veltrax.html")));

  const pid_t pid = sandbox_->Start();
  const platform::X11WindowId window = WaitForWindowOf(pid);
  ASSERT_NE(window, 0u) << Diagnostics(pid);
  const std::string log = sandbox_->cache_dir() + "/debug.log";
  ASSERT_TRUE(WaitFor([&] {
    return PageReport(log, "video").has_value() && PageReport(log, "signal").has_value();
  })) << Diagnostics(pid);

  EXPECT_EQ(PageReport(log, "signal"), "7 room joined");
  // name, id, the frame's bytes, length, width, height, value.
  std::string bytes;
  for (int i = 0; i < 6; ++i) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", VxTestPatternByte(i));
    bytes += hex;
  }
  EXPECT_EQ(PageReport(log, "video"), "CAPTURE_VIDEO_REMOTE_DATA peer-3 " + bytes + " 6 4 2 9");

  const std::optional<int> status = CloseAndWait(pid, window);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
}

// The lines of the media library's record.
std::vector<std::string> LibraryCalls(const std::string& record) {
  std::vector<std::string> calls;
  std::istringstream in(testing_support::ReadWholeFile(record));
  for (std::string line; std::getline(in, line);) calls.push_back(line);
  return calls;
}

TEST_F(VeltraxPageTest, TheClassMediaEndWithTheMainWindowsPageOnly) {
  // The school's class, its popup and the page after the class; the stranger's
  // frame and the popup it asks for.
  const std::string www = sandbox_->root() + "/www";
  std::filesystem::create_directories(www);
  std::mutex lock;
  int step = 0;
  std::vector<std::string> stranger_requests;
  std::string stranger_report;
  testing_support::LoopbackHttpServer stranger("127.0.0.2");
  testing_support::LoopbackHttpServer school("127.0.0.1");
  stranger.server().Get("/opener", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(testing_support::ReadWholeFile(www + "/stranger_opener.html"), "text/html");
  });
  stranger.server().Get("/stranger-popup",
                        [&](const httplib::Request& req, httplib::Response& res) {
                          std::lock_guard<std::mutex> hold(lock);
                          stranger_requests.push_back(req.get_param_value("by"));
                          res.set_content("<script>window.close()</script>", "text/html");
                        });
  stranger.server().Post("/report", [&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard<std::mutex> hold(lock);
    stranger_report = req.body;
    res.set_content("", "text/plain");
  });
  school.server().Get("/class", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(testing_support::ReadWholeFile(www + "/class_media.html"), "text/html");
  });
  school.server().Get("/popup", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("<script>opener.postMessage('loaded', '*')</script>", "text/html");
  });
  school.server().Get("/after", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("<script>NaBridge.log('e2e:after=loaded')</script>", "text/html");
  });
  school.server().Get("/step", [&](const httplib::Request&, httplib::Response& res) {
    std::lock_guard<std::mutex> hold(lock);
    res.set_content(std::to_string(step), "text/plain");
  });
  ASSERT_TRUE(stranger.Start()) << "no loopback address 127.0.0.2 to serve from";
  ASSERT_TRUE(school.Start());
  InstallPage(www, "stranger_opener.html");
  InstallPage(www, "class_media.html", {{"STRANGER", stranger.Url("/opener")}});

  const std::string render = sandbox_->UsePrivateRenderFolder();
  std::filesystem::copy_file(ZUMOVA_VELTRAX_STANDIN, render + "/libveltrax.so");
  const std::string record = sandbox_->root() + "/veltrax-calls.txt";
  sandbox_->SetEnv("VXTEST_RECORD_FILE", record);
  sandbox_->WriteConfig(PageConfig(school.Url("/class"), school.Url("/"), "127.0.0.1"));

  const pid_t pid = sandbox_->Start();
  const platform::X11WindowId window = WaitForWindowOf(pid);
  ASSERT_NE(window, 0u) << Diagnostics(pid);
  const std::string log = sandbox_->cache_dir() + "/debug.log";
  // The stranger has asked, and the school's popup has opened, loaded,
  // closed, and its page is gone from the renderer.
  ASSERT_TRUE(WaitFor([&] {
    std::lock_guard<std::mutex> hold(lock);
    return !stranger_report.empty() && PageReport(log, "popup") == "closed";
  })) << Diagnostics(pid);
  ASSERT_TRUE(WaitForOutput(pid, "zcef OnBrowserDestroyed")) << Diagnostics(pid);

  auto destroyed = [&record] {
    const std::vector<std::string> calls = LibraryCalls(record);
    return std::count(calls.begin(), calls.end(), "destroyAll()");
  };
  EXPECT_EQ(destroyed(), 0) << testing_support::ReadWholeFile(record);
  {
    std::lock_guard<std::mutex> hold(lock);
    EXPECT_EQ(ParseReportObject(stranger_report)["open"].asString(), "null");
    EXPECT_TRUE(stranger_requests.empty()) << stranger_requests.front();
  }
  EXPECT_EQ(PageReport(log, "handed-openPopupUrl"), std::nullopt);

  // The main window's page leaves the class: that ends the media.
  {
    std::lock_guard<std::mutex> hold(lock);
    step = 1;
  }
  ASSERT_TRUE(WaitFor([&] { return PageReport(log, "after") && destroyed() > 0; }))
      << testing_support::ReadWholeFile(record) << Diagnostics(pid);
  const std::vector<std::string> calls = LibraryCalls(record);
  const auto left = std::find(calls.begin(), calls.end(), "stopRoom(5)");
  ASSERT_NE(left, calls.end());
  EXPECT_EQ(std::count(left, calls.end(), "destroyAll()"), 1);

  const std::optional<int> status = CloseAndWait(pid, window);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
}

}  // namespace
