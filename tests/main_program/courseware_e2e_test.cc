// The courseware bridge in the running program: the outside provider's
// container in the school's class page, and the provider's own pages inside
// it, signal the class through the media library; a stranger's frame beside
// the container or inside it finds no courseware object and sends nothing.

#include <glib.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>
#include <json/json.h>

#include "testing/support/loopback_http_server.h"
#include "testing/support/whole_file.h"
#include "tests/main_program/program_fixture.h"
#include "tests/main_program/test_pages.h"

namespace {

std::string Escaped(const std::string& text) {
  gchar* escaped = g_uri_escape_string(text.c_str(), nullptr, FALSE);
  std::string out = escaped;
  g_free(escaped);
  return out;
}

// A loopback server of courseware frames: every GET answers the frame page,
// and "/report" keeps what each frame reported, by its name.
class FrameServer {
 public:
  FrameServer(const std::string& address, const std::string& page) : server_(address) {
    server_.server().Post("/report", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard<std::mutex> lock(mutex_);
      reports_[req.get_param_value("who")] = req.body;
      res.set_content("", "text/plain");
    });
    server_.server().Get(R"(/.*)", [page](const httplib::Request&, httplib::Response& res) {
      res.set_content(page, "text/html");
    });
  }
  bool Start() { return server_.Start(); }
  std::string Url(const std::string& path) const { return server_.Url(path); }
  std::string UrlAt(const std::string& host, const std::string& path) const {
    return server_.UrlAt(host, path);
  }
  // The report of the frame `who`, or an empty text while there is none.
  std::string Report(const std::string& who) {
    std::lock_guard<std::mutex> lock(mutex_);
    return reports_[who];
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::string> reports_;
  // Last: it stops before what its handlers use goes.
  testing_support::LoopbackHttpServer server_;
};

// The media library's signal messages in its record, one text each.
std::vector<std::string> SignalsSent(const std::string& record) {
  std::vector<std::string> signals;
  std::istringstream in(testing_support::ReadWholeFile(record));
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("sendSignalMessage(", 0) == 0) signals.push_back(line);
  }
  return signals;
}

using CoursewarePageTest = PageProgramTest;

TEST_F(CoursewarePageTest, OnlyTheContainerAndItsOwnPagesInsideItSignalTheClass) {
  const std::string root = sandbox_->root();
  const std::string www = root + "/www";
  std::filesystem::create_directories(www);
  InstallPage(www, "courseware_frame.html");
  const std::string frame_page = testing_support::ReadWholeFile(www + "/courseware_frame.html");
  // The provider and the stranger share an address; the provider is reached
  // by the container's host name, which the program's processes resolve to
  // it, and the stranger by its address (or that name with its own port).
  const std::string host = ZUMOVA_COURSEWARE_HOST;
  FrameServer provider("127.0.0.2", frame_page);
  FrameServer stranger("127.0.0.2", frame_page);
  ASSERT_TRUE(provider.Start()) << "no loopback address 127.0.0.2 to serve from";
  ASSERT_TRUE(stranger.Start());

  const std::string container =
      provider.UrlAt(host, "/dcw/app/container?who=container") +
      "&inner=" + Escaped(provider.UrlAt(host, "/dcw/app/slide?who=inner-same")) +
      "&inner=" + Escaped(stranger.Url("/frame?who=inner-foreign")) +
      "&inner=" + Escaped(stranger.UrlAt(host, "/frame?who=inner-port"));
  const std::string beside = stranger.Url("/frame?who=stranger");
  InstallPage(www, "courseware_class.html",
              {{"FRAMES", "['" + beside + "', '" + container + "']"}});
  const std::string class_page = testing_support::ReadWholeFile(www + "/courseware_class.html");
  testing_support::LoopbackHttpServer school("127.0.0.1");
  school.server().Get("/class", [&class_page](const httplib::Request&, httplib::Response& res) {
    res.set_content(class_page, "text/html");
  });
  ASSERT_TRUE(school.Start());

  const std::string render = sandbox_->UsePrivateRenderFolder();
  std::filesystem::copy_file(ZUMOVA_VELTRAX_STANDIN, render + "/libveltrax.so");
  const std::string record = root + "/veltrax-calls.txt";
  sandbox_->SetEnv("VXTEST_RECORD_FILE", record);
  const char* preloaded = std::getenv("LD_PRELOAD");
  sandbox_->SetEnv("LD_PRELOAD", (preloaded && *preloaded ? std::string(preloaded) + ":" : "") +
                                     ZUMOVA_HOST_ROUTE);
  sandbox_->SetEnv("ZUMOVA_TEST_HOST_ROUTE", host + "=127.0.0.2");
  sandbox_->WriteConfig(PageConfig(school.Url("/class"), school.Origin() + "/", "127.0.0.1"));

  struct Frame {
    const char* who;
    FrameServer* server;
    const char* objects;  // NaBridge, Veltrax, dcwNativeInterface, ipcRenderer
  };
  const Frame frames[] = {
      {"container", &provider, "object,undefined,object,object"},  // NaBridge: "sc" only
      {"inner-same", &provider, "undefined,undefined,object,object"},
      {"stranger", &stranger, "undefined,undefined,undefined,undefined"},
      {"inner-foreign", &stranger, "undefined,undefined,undefined,undefined"},
      {"inner-port", &stranger, "undefined,undefined,undefined,undefined"},
  };

  const pid_t pid = sandbox_->Start();
  const platform::X11WindowId window = WaitForWindowOf(pid);
  ASSERT_NE(window, 0u) << Diagnostics(pid);
  const std::string log = sandbox_->cache_dir() + "/debug.log";
  // Every frame has made its calls.
  ASSERT_TRUE(WaitFor(
      [&] {
        for (const Frame& f : frames) {
          if (f.server->Report(f.who).empty()) return false;
        }
        return true;
      },
      60000))
      << Diagnostics(pid);

  const std::vector<std::string> signals = SignalsSent(record);
  auto sent = [&signals](const std::string& part, const std::string& who) {
    for (const std::string& signal : signals) {
      if (signal.find(part) != std::string::npos && signal.find(who) != std::string::npos)
        return true;
    }
    return false;
  };
  for (const Frame& f : frames) {
    SCOPED_TRACE(f.who);
    const Json::Value report = ParseReportObject(f.server->Report(f.who));
    EXPECT_EQ(report["objects"].asString(), f.objects);
    const bool reaches = f.server == &provider;
    for (const char* call : {"statusSet", "broadcastEvent", "retrieveStatus", "ready"}) {
      EXPECT_EQ(report[call].asString(), reaches ? "ok" : "error:ReferenceError") << call;
    }
    if (reaches) {
      EXPECT_TRUE(sent("SEND_STATUS_SET", f.who));
      EXPECT_TRUE(sent("SEND_BROAD_CAST_EVENT", f.who));
      EXPECT_TRUE(sent("SEND_RETRIEVE_STATUS", f.who));
    } else {
      EXPECT_FALSE(sent("", f.who));
    }
  }

  // The class has the ready signals of the provider's two pages...
  ASSERT_TRUE(WaitFor([&] {
    const std::optional<std::string> ready = PageReport(log, "ready");
    return ready && std::atoi(ready->c_str()) >= 2;
  })) << PageReport(log, "ready").value_or("no ready signal");

  const std::optional<int> status = CloseAndWait(pid, window);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
  // ...and none of a stranger's.
  EXPECT_EQ(PageReport(log, "ready"), "2");
}

}  // namespace
