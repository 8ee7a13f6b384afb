// The courseware bridge in the running program: the outside provider's
// container at its own origin in the school's class page, and the provider's
// pages inside it, signal the class through the media library and take the
// class's calls. A copy of the container anywhere else (at another scheme or
// port, sandboxed, under a stranger's frame, in a stranger's popup, as a
// popup of its own) and a stranger's frame find no courseware object, send
// nothing and take no call; a container in the school's own popup serves
// that popup only. A sandboxed frame of the school's own address gets no
// native object either.

#include <glib.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <json/json.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include "testing/support/loopback_http_server.h"
#include "testing/support/whole_file.h"
#include "tests/main_program/program_fixture.h"
#include "tests/main_program/test_certificate.h"
#include "tests/main_program/test_pages.h"

namespace {

using ::testing::IsEmpty;

std::string Escaped(const std::string& text) {
  gchar* escaped = g_uri_escape_string(text.c_str(), nullptr, FALSE);
  std::string out = escaped;
  g_free(escaped);
  return out;
}

// A loopback server of courseware frames: every other GET answers the frame
// page; "/report" keeps what each frame reported and "/called" each call the
// host made into it, by the frame's name.
template <class Server>
class FrameServer {
 public:
  template <class... Args>
  explicit FrameServer(const std::string& page, Args&&... server_args)
      : server_(std::forward<Args>(server_args)...) {
    httplib::Server& s = server_.server();
    s.Post("/report", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard<std::mutex> lock(mutex_);
      reports_[req.get_param_value("who")] = req.body;
      res.set_content("", "text/plain");
    });
    s.Post("/called", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard<std::mutex> lock(mutex_);
      called_[req.get_param_value("who")].push_back(req.body);
      res.set_content("", "text/plain");
    });
    s.Get("/step", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard<std::mutex> lock(mutex_);
      res.set_content(std::to_string(step_), "text/plain");
    });
    s.Get(R"(/.*)", [this, page](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard<std::mutex> lock(mutex_);
      res.set_content(pages_.count(req.path) ? pages_[req.path] : page, "text/html");
    });
  }
  // Serves `text` at `path` in place of the frame page.
  void SetPage(const std::string& path, const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    pages_[path] = text;
  }
  bool Start() { return server_.Start(); }
  int port() const { return server_.port(); }
  std::string Url(const std::string& path) const { return server_.Url(path); }
  std::string UrlAt(const std::string& host, const std::string& path) const {
    return server_.UrlAt(host, path);
  }
  // The report of the frame `who`, or an empty text while there is none.
  std::string Report(const std::string& who) {
    std::lock_guard<std::mutex> lock(mutex_);
    return reports_[who];
  }
  std::vector<std::string> Called(const std::string& who) {
    std::lock_guard<std::mutex> lock(mutex_);
    return called_[who];
  }
  // What "/step" answers: how far the class page may go.
  void SetStep(int step) {
    std::lock_guard<std::mutex> lock(mutex_);
    step_ = step;
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::string> reports_;
  std::map<std::string, std::vector<std::string>> called_;
  int step_ = 0;
  std::map<std::string, std::string> pages_;
  // Last: it stops before what its handlers use goes.
  Server server_;
};

using PlainFrames = FrameServer<testing_support::LoopbackHttpServer>;
using TlsFrames = FrameServer<testing_support::LoopbackHttpsServer>;

// The media library's signal messages in its record, one text each.
std::vector<std::string> SignalsSent(const std::string& record) {
  std::vector<std::string> signals;
  std::istringstream in(testing_support::ReadWholeFile(record));
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("sendSignalMessage(", 0) == 0) signals.push_back(line);
  }
  return signals;
}

std::string FramesArray(const std::vector<std::pair<std::string, bool>>& frames) {
  std::string out = "[";
  for (const auto& [url, sandboxed] : frames) {
    out += std::string(out.size() > 1 ? "," : "") + "{url: '" + url +
           "', sandboxed: " + (sandboxed ? "true" : "false") + "}";
  }
  return out + "]";
}

class CoursewarePageTest : public PageProgramTest {
 protected:
  // A click of the user's at the middle of `window`.
  void ClickMiddleOf(platform::X11WindowId window) {
    XWindowAttributes a{};
    ASSERT_TRUE(XGetWindowAttributes(display_, window, &a));
    XTestFakeMotionEvent(display_, -1, a.x + a.width / 2, a.y + a.height / 2, CurrentTime);
    XTestFakeButtonEvent(display_, 1, True, CurrentTime);
    XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    XSync(display_, False);
  }
};

TEST_F(CoursewarePageTest, OnlyTheSchoolsContainerAndItsOwnPagesSignalAndTakeCalls) {
  const std::string root = sandbox_->root();
  const std::string www = root + "/www";
  std::filesystem::create_directories(www);
  InstallPage(www, "courseware_frame.html");
  const std::string frame_page = testing_support::ReadWholeFile(www + "/courseware_frame.html");
  // The provider answers at the container's own origin (https, port 443 of
  // the container's host name, which the program's processes resolve to
  // 127.0.0.2 and lead to the provider's port); copies of its pages are
  // served by the same host name over plain http and over https at another
  // port. The stranger has an address of its own (over https too, so that
  // the container may hold its page), the school another.
  const std::string host = ZUMOVA_COURSEWARE_HOST;
  const auto certificate = MakeCertificate(root, host, "dcw", {"127.0.0.2"});
  ASSERT_TRUE(certificate.has_value()) << "openssl could not make a certificate";
  const std::string& cert = certificate->first;
  const std::string& key = certificate->second;
  TlsFrames provider(frame_page, "127.0.0.2", cert, key);
  TlsFrames other_port(frame_page, "127.0.0.2", cert, key);
  PlainFrames plain(frame_page, "127.0.0.2");
  PlainFrames stranger(frame_page, "127.0.0.2");
  TlsFrames tls_stranger(frame_page, "127.0.0.2", cert, key);
  PlainFrames school(frame_page, "127.0.0.1");
  ASSERT_TRUE(provider.Start()) << "no loopback address 127.0.0.2 to serve from";
  ASSERT_TRUE(other_port.Start() && plain.Start() && stranger.Start() && tls_stranger.Start() &&
              school.Start());

  auto dcw = [&host](const std::string& path) { return "https://" + host + path; };
  auto container = [&dcw](const std::string& who, const std::vector<std::string>& inner = {}) {
    std::string url = dcw("/dcw/app/container?who=" + who);
    for (const std::string& i : inner) url += "&inner=" + Escaped(i);
    return url;
  };
  const std::string class_container =
      container("class-dcw",
                {dcw("/dcw/app/slide?who=inner-same"), tls_stranger.Url("/frame?who=inner-foreign"),
                 other_port.UrlAt(host, "/dcw/app/slide?who=inner-port")});
  const std::string beside =
      stranger.Url("/frame?who=beside&inner=" + Escaped(container("stranger-copy")) + "&popup=" +
                   Escaped(stranger.Url("/frame?who=strangers-popup&inner=" +
                                        Escaped(container("popup-copy")))));
  const std::string frames = FramesArray({
      {class_container, false},
      {plain.UrlAt(host, "/dcw/app/container?who=http-copy"), false},
      {other_port.UrlAt(host, "/dcw/app/container?who=port-copy"), false},
      {container("sandboxed-copy"), true},
      {school.Url("/frame?who=sandboxed-school"), true},
  });
  const std::string popups =
      "['" + container("main-frame-copy") + "', '" +
      school.Url("/frame?who=school-popup&inner=" + Escaped(container("popup-dcw"))) + "']";
  InstallPage(www, "courseware_class.html",
              {{"STRANGER", beside}, {"FRAMES", frames}, {"POPUPS", popups}});
  school.SetPage("/class", testing_support::ReadWholeFile(www + "/courseware_class.html"));

  const std::string render = sandbox_->UsePrivateRenderFolder();
  std::filesystem::copy_file(ZUMOVA_VELTRAX_STANDIN, render + "/libveltrax.so");
  const std::string record = root + "/veltrax-calls.txt";
  sandbox_->SetEnv("VXTEST_RECORD_FILE", record);
  const char* preloaded = std::getenv("LD_PRELOAD");
  sandbox_->SetEnv("LD_PRELOAD", (preloaded && *preloaded ? std::string(preloaded) + ":" : "") +
                                     ZUMOVA_HOST_ROUTE);
  sandbox_->SetEnv("ZUMOVA_TEST_HOST_ROUTE", host + "=127.0.0.2");
  sandbox_->SetEnv("ZUMOVA_TEST_HTTPS_PORT", std::to_string(provider.port()));
  sandbox_->SetEnv("ZUMOVA_TEST_TLS_CA_FILE", certificate->first);
  sandbox_->WriteConfig(PageConfig(school.Url("/class"), school.Url("/"), "127.0.0.1"));

  const std::string courseware = "object,undefined,object,object";  // NaBridge: "sc" only
  const std::string inside = "undefined,undefined,object,object";
  const std::string school_page = "object,object,object,object";
  const std::string none = "undefined,undefined,undefined,undefined";
  struct Frame {
    const char* who;
    std::function<std::string(const std::string&)> report;
    std::string objects;  // NaBridge, Veltrax, dcwNativeInterface, ipcRenderer
  };
  auto from = [](auto& server) {
    return [&server](const std::string& who) { return server.Report(who); };
  };
  // Loaded with the class page, after the user's click, after the class
  // page's popups.
  const std::vector<Frame> at_start = {
      {"class-dcw", from(provider), courseware},
      {"inner-same", from(provider), inside},
      {"inner-foreign", from(tls_stranger), none},
      {"inner-port", from(other_port), none},
      {"http-copy", from(plain), none},
      {"port-copy", from(other_port), none},
      {"sandboxed-copy", from(provider), none},
      {"sandboxed-school", from(school), none},
      {"beside", from(stranger), none},
      {"stranger-copy", from(provider), none},
  };
  const std::vector<Frame> after_click = {
      {"strangers-popup", from(stranger), none},
      {"popup-copy", from(provider), none},
  };
  const std::vector<Frame> in_popups = {
      {"main-frame-copy", from(provider), none},
      {"school-popup", from(school), school_page},
      {"popup-dcw", from(provider), courseware},
  };
  // The frames of `frames` that have not reported yet, by name.
  auto missing = [](const std::vector<Frame>& frames) {
    std::string names;
    for (const Frame& f : frames) {
      if (f.report(f.who).empty()) names += std::string(names.empty() ? "" : ", ") + f.who;
    }
    return names;
  };
  auto all_reported = [&missing](const std::vector<Frame>& frames) {
    return [&missing, &frames] { return missing(frames).empty(); };
  };

  const pid_t pid = sandbox_->Start();
  const platform::X11WindowId window = WaitForWindowOf(pid);
  ASSERT_NE(window, 0u) << Diagnostics(pid);
  const std::string log = sandbox_->cache_dir() + "/debug.log";
  ASSERT_TRUE(WaitFor(all_reported(at_start), 60000)) << missing(at_start) << Diagnostics(pid);
  // The stranger's frame lies over the class page: the click is its gesture
  // to open its popup.
  ClickMiddleOf(window);
  ASSERT_TRUE(WaitFor(all_reported(after_click), 60000))
      << missing(after_click) << Diagnostics(pid);
  school.SetStep(1);
  ASSERT_TRUE(WaitFor(all_reported(in_popups), 60000)) << missing(in_popups) << Diagnostics(pid);
  // Every container has started; the class orders its calls.
  school.SetStep(2);
  auto has = [](const std::vector<std::string>& calls, const std::string& prefix) {
    return std::any_of(calls.begin(), calls.end(),
                       [&prefix](const std::string& c) { return c.rfind(prefix, 0) == 0; });
  };
  EXPECT_TRUE(WaitFor([&] {
    const std::vector<std::string> calls = provider.Called("class-dcw");
    return has(calls, "statusSet") && has(calls, "openDynamicSlide");
  })) << Diagnostics(pid);
  EXPECT_TRUE(WaitFor([&] {
    return PageReport(log, "step") == "2" && PageReport(log, "ready") == "4" &&
           has(provider.Called("popup-dcw"), "setWebviewReady");
  })) << PageReport(log, "ready").value_or("no ready signal");

  const std::vector<std::string> signals = SignalsSent(record);
  auto sent = [&signals](const std::string& part, const std::string& who) {
    for (const std::string& signal : signals) {
      if (signal.find(part) != std::string::npos && signal.find(who) != std::string::npos)
        return true;
    }
    return false;
  };
  std::vector<Frame> frames_all = at_start;
  frames_all.insert(frames_all.end(), after_click.begin(), after_click.end());
  frames_all.insert(frames_all.end(), in_popups.begin(), in_popups.end());
  for (const Frame& f : frames_all) {
    SCOPED_TRACE(f.who);
    const Json::Value report = ParseReportObject(f.report(f.who));
    EXPECT_EQ(report["objects"].asString(), f.objects);
    const bool reaches = f.objects != none;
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

  // The class's calls and ready answers went to its own container; the
  // school's popup's container had its own ready answer and nothing else.
  std::vector<std::string> class_calls = provider.Called("class-dcw");
  std::sort(class_calls.begin(), class_calls.end());
  EXPECT_EQ(
      class_calls,
      (std::vector<std::string>{
          R"(openDynamicSlide["doc-1","https://c.example/p",2,true,"1v1",["u-7"]])",
          "setWebviewReady:electron", "setWebviewReady:electron", R"(statusSet[{"page":3}])"}));
  for (const std::string& call : provider.Called("popup-dcw"))
    EXPECT_EQ(call, "setWebviewReady:electron");
  for (const char* who : {"stranger-copy", "popup-copy", "main-frame-copy", "sandboxed-copy"})
    EXPECT_THAT(provider.Called(who), IsEmpty()) << who;
  EXPECT_THAT(plain.Called("http-copy"), IsEmpty());
  EXPECT_THAT(other_port.Called("port-copy"), IsEmpty());

  const std::optional<int> status = CloseAndWait(pid, window);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
  // No stranger's copy ever said it was ready.
  EXPECT_EQ(PageReport(log, "ready"), "4");
}

}  // namespace
