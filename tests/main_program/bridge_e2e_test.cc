// The renderer bridge in the running program: a page of the render folder
// calls NaBridge through the browser, and frames of other origins get the
// native objects only when the client trusts their origin.

#include <sys/wait.h>

#include <ctime>
#include <mutex>
#include <string>

#include <gtest/gtest.h>
#include <httplib.h>

#include "common/util/machine_id.h"
#include "testing/support/loopback_http_server.h"
#include "tests/main_program/program_fixture.h"
#include "tests/main_program/test_pages.h"

namespace {

// A loopback web server whose page "/frame" tells it, through "/seen", which
// of the client's native objects the frame found.
class FrameServer {
 public:
  explicit FrameServer(const std::string& address) : server_(address) {
    server_.server().Get("/frame", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"(<!DOCTYPE html><html><body><script>
var seen = ['NaBridge', 'Veltrax', 'dcwNativeInterface', 'ipcRenderer'].map(function (name) {
  return name + ':' + typeof window[name];
}).join(' ');
fetch('/seen?objects=' + encodeURIComponent(seen));
</script></body></html>)",
                      "text/html");
    });
    server_.server().Get("/seen", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard<std::mutex> lock(mutex_);
      seen_ = req.get_param_value("objects");
      res.set_content("", "text/plain");
    });
    server_.Start();
  }
  bool ok() const { return server_.port() > 0; }
  std::string origin() const { return server_.Origin(); }
  std::string seen() {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
  }

 private:
  std::mutex mutex_;
  std::string seen_;
  // Last: it stops before what its handlers use goes.
  testing_support::LoopbackHttpServer server_;
};

using BridgePageTest = PageProgramTest;

TEST_F(BridgePageTest, APageOfTheRenderFolderCallsTheBridgeAndAnUntrustedFrameGetsNone) {
  // The school's origin (the cookies' URL and domain), and one the client
  // knows nothing of: another loopback address.
  FrameServer school("127.0.0.1");
  FrameServer stranger("127.0.0.2");
  ASSERT_TRUE(school.ok());
  ASSERT_TRUE(stranger.ok()) << "no loopback address 127.0.0.2 to serve from";

  const std::string render = sandbox_->UsePrivateRenderFolder();
  const long long expires = static_cast<long long>(std::time(nullptr)) + 30 * 86400;
  const std::string url = InstallPage(render, "bridge.html",
                                      {{"TRUSTED_FRAME", school.origin() + "/frame"},
                                       {"UNTRUSTED_FRAME", stranger.origin() + "/frame"},
                                       {"EXPIRES", std::to_string(expires)}});
  sandbox_->WriteConfig(PageConfig(url, school.origin() + "/", "127.0.0.1"));

  const pid_t pid = sandbox_->Start();
  const platform::X11WindowId window = WaitForWindowOf(pid);
  ASSERT_NE(window, 0u) << Diagnostics(pid);
  const std::string log = sandbox_->cache_dir() + "/debug.log";
  ASSERT_TRUE(WaitFor([&] { return PageReport(log, "cookies").has_value(); })) << Diagnostics(pid);
  ASSERT_TRUE(WaitFor([&] { return !school.seen().empty() && !stranger.seen().empty(); }));

  EXPECT_EQ(PageReport(log, "version"), "1.0.0.7");
  // The renderer answers the machine's identity as the browser side knows it.
  EXPECT_EQ(PageReport(log, "machine"), GetMachineId());
  EXPECT_EQ(PageReport(log, "cookies"), R"({"userId":"student-42"})");

  EXPECT_EQ(school.seen(),
            "NaBridge:object Veltrax:object dcwNativeInterface:object ipcRenderer:object");
  EXPECT_EQ(stranger.seen(),
            "NaBridge:undefined Veltrax:undefined dcwNativeInterface:undefined "
            "ipcRenderer:undefined");

  const std::optional<int> status = CloseAndWait(pid, window);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
}

}  // namespace
