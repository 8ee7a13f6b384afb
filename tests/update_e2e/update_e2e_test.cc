// The update road as the page drives it: NaBridge in the main program's
// page, the message hub and the update client in the browser process, the
// update library and the stand-in updater started from its work folder.

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

#include "testing/support/loopback_http_server.h"
#include "testing/xvfb/xvfb_server.h"
#include "tests/main_program/program_runner.h"

namespace {

namespace fs = std::filesystem;

// The page checks for an update, then downloads; every answer it gets is
// posted back as one line, numbered in the order the page got them. The
// posts are synchronous: the install that ends the program is asked for
// right after the last answer's callback returns, and a post still queued
// then would be lost with the program.
constexpr char kPage[] = R"(<html><body><script>
var count = 0;
function report(line) {
  var x = new XMLHttpRequest();
  x.open('POST', '/answer?n=' + count++, false);
  x.send(line);
}
function text(v) { return typeof v === 'string' ? v : JSON.stringify(v); }
function start() {
  if (!window.NaBridge) { setTimeout(start, 50); return; }
  NaBridge.checkUpdate(function (result) {
    report('check ' + text(result));
    NaBridge.startUpdate('http://127.0.0.1:9/package.zip',
        function (percent, speed, total, now) { report('progress ' + percent + ' ' + total); },
        function (result) { report('result ' + text(result)); });
  });
}
start();
</script></body></html>)";

// The page's server: the page itself and the answers it posts.
class PageServer {
 public:
  PageServer() {
    server_.server().Get("/update-page", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(kPage, "text/html");
    });
    server_.server().Post("/answer", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard<std::mutex> lock(mutex_);
      answers_[std::stoi(req.get_param_value("n"))] = req.body;
      res.set_content("", "text/plain");
    });
    server_.Start();
  }
  std::string host() const { return server_.Origin(); }
  // In the page's order.
  std::vector<std::string> answers() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> in_order;
    for (const auto& answer : answers_) in_order.push_back(answer.second);
    return in_order;
  }

 private:
  std::mutex mutex_;
  std::map<int, std::string> answers_;
  // Last: stops before what its handlers use goes away.
  testing_support::LoopbackHttpServer server_;
};

TEST(UpdateRoadE2eTest, PageChecksDownloadsAndTheInstallEndsTheProgram) {
  zumova_testing::XvfbServer xvfb(1280, 800);
  ASSERT_TRUE(xvfb.ok()) << "Xvfb did not start";
  PageServer page;
  ProgramSandbox sandbox(xvfb.display());
  // The update library copies the updater and itself from the program's folder.
  for (const char* file : {UPDATER_STANDIN, RENOVIX_LIBRARY}) {
    fs::copy_file(file, sandbox.program_dir() + "/" + fs::path(file).filename().string());
  }
  const std::string identity = "upde2e" + std::to_string(getpid());
  sandbox.WriteConfig("{\"version\": \"1.0.0.7\", \"ChannelID\": \"ch9\", \"app\": \"" + identity +
                      "\", \"url\": \"" + page.host() + "/update-page\", \"UpdateHost\": \"" +
                      page.host() + "\"}");

  const pid_t pid = sandbox.Start();
  ASSERT_TRUE(WaitFor([&] { return page.answers().size() >= 4; }, 60000)) << sandbox.OutputOf(pid);
  const std::vector<std::string> answers = page.answers();
  // The stand-in answers the check with the request it got: the update
  // service's address with the version code of three parts (1.0.0).
  const std::string check_start =
      "check {\"url\":\"" + page.host() + "/api/app/version/getNewVersion?uid=";
  EXPECT_EQ(answers[0].rfind(check_start, 0), 0u) << answers[0];
  EXPECT_NE(answers[0].find("&app=" + identity + "&tn=ch9&vn=1.0.0.7&vc=16777216&os=win32&ovn="),
            std::string::npos)
      << answers[0];
  EXPECT_EQ(
      std::vector<std::string>(answers.begin() + 1, answers.begin() + 4),
      (std::vector<std::string>{"progress 50 100", "progress 100 100", "result {\"success\":1}"}));

  // A successful download makes the renderer ask for the install; the
  // updater then asks the program to quit (and would end it 2 s later if it
  // ran on): the program shuts down by itself.
  const std::optional<int> status = WaitForExit(pid, 60000);
  ASSERT_TRUE(status.has_value()) << "the program did not end\n" << sandbox.OutputOf(pid);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
  // The library's log: the install went out and the quit request came back.
  const std::string output = sandbox.OutputOf(pid);
  EXPECT_NE(output.find("app:client send msg id:6"), std::string::npos) << output;
  EXPECT_NE(output.find("app:client onrecive msg id:1 msg:install"), std::string::npos) << output;
}

}  // namespace
