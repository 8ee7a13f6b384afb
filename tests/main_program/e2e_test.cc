// The main program as the user runs it, on a private Xvfb server (1920x1040,
// no window manager) with loopback stand-ins for the school's services.

#include <algorithm>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "common/util/analytics/tests/loopback_collector.h"
#include "common/util/system_info.h"
#include "platform/x11_windows.h"
#include "testing/xvfb/xvfb_server.h"
#include "tests/main_program/program_runner.h"

namespace {

namespace fs = std::filesystem;

zumova_testing::XvfbServer* g_server = nullptr;

// A loopback web server: the cloud-configuration service and a page whose
// requests are recorded.
class LoopbackServices {
 public:
  LoopbackServices() {
    server_.Get("/api/public/cloud/config/prefix", [this](const httplib::Request& req,
                                                          httplib::Response& res) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        cloud_queries_.push_back(req.params);
      }
      res.set_content(R"({"code":0,"message":"","data":"{\"enable_sc\":\"true\"}"})",
                      "application/json");
    });
    server_.Get("/page", [this](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        user_agents_.push_back(req.get_header_value("User-Agent"));
      }
      res.set_content("<html><body>page</body></html>", "text/html");
    });
    server_.set_keep_alive_max_count(1);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~LoopbackServices() {
    server_.stop();
    thread_.join();
  }
  std::string host() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::vector<std::multimap<std::string, std::string>> cloud_queries() {
    std::lock_guard<std::mutex> lock(mutex_);
    return cloud_queries_;
  }
  std::vector<std::string> user_agents() {
    std::lock_guard<std::mutex> lock(mutex_);
    return user_agents_;
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::multimap<std::string, std::string>> cloud_queries_;
  std::vector<std::string> user_agents_;
};

std::string Config(const std::string& url, const std::string& update_host = "",
                   int remote_debug_port = 0) {
  return "{\"version\": \"1.0.0.7\", \"ChannelID\": \"ch9\", \"app\": \"zumova\", \"url\": \"" +
         url + "\", \"UpdateHost\": \"" + update_host +
         "\", \"remoteDebugPort\": " + std::to_string(remote_debug_port) + "}";
}

bool Answers(int port) {
  httplib::Client client("127.0.0.1", port);
  client.set_connection_timeout(2);
  return static_cast<bool>(client.Get("/"));
}

int FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
  socklen_t len = sizeof(a);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

class MainProgramTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { g_server = new zumova_testing::XvfbServer(1920, 1040); }
  static void TearDownTestSuite() {
    delete g_server;
    g_server = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(g_server->ok()) << "Xvfb did not start";
    ::setenv("DISPLAY", g_server->display().c_str(), 1);
    display_ = XOpenDisplay(nullptr);
    ASSERT_NE(display_, nullptr);
    sandbox_ = std::make_unique<ProgramSandbox>(g_server->display());
    title_ = LoadAppTitle();
  }
  void TearDown() override {
    sandbox_.reset();
    if (display_) XCloseDisplay(display_);
  }

  platform::X11WindowId WaitForWindow() {
    platform::X11WindowId window = 0;
    WaitFor([&] { return (window = platform::FindTopLevelWindowByTitle(title_)) != 0; });
    return window;
  }
  bool WaitForOutput(pid_t pid, const std::string& text) {
    return WaitFor([&] { return sandbox_->OutputOf(pid).find(text) != std::string::npos; });
  }
  int CountWindowsTitled() {
    Window root_return, parent_return;
    Window* children = nullptr;
    unsigned int n = 0;
    XQueryTree(display_, DefaultRootWindow(display_), &root_return, &parent_return, &children,
               &n);
    int count = 0;
    for (unsigned int i = 0; i < n; ++i) {
      if (platform::WindowTitle(children[i]) == title_) ++count;
    }
    if (children) XFree(children);
    return count;
  }
  // What the window manager's close button sends.
  void RequestClose(Window window) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, window, False, NoEventMask, &e);
    XFlush(display_);
  }
  // Closes the program's window and answers its exit status.
  std::optional<int> CloseAndWait(pid_t pid, platform::X11WindowId window) {
    RequestClose(window);
    return WaitForExit(pid);
  }

  Display* display_ = nullptr;
  std::unique_ptr<ProgramSandbox> sandbox_;
  std::string title_;
};

TEST_F(MainProgramTest, OpensAtTheWorkAreaOnTheSamplePageAndClosesCleanly) {
  analytics_test::LoopbackCollector collector;
  LoopbackServices services;
  sandbox_->WriteConfig(Config("web", services.host()));
  sandbox_->SetEnv("ZUMOVA_ANALYTICS_URL", collector.url());

  const pid_t pid = sandbox_->Start();
  const platform::X11WindowId window = WaitForWindow();
  ASSERT_NE(window, 0u) << sandbox_->OutputOf(pid);
  EXPECT_EQ(platform::WindowProcessId(window), pid);
  XWindowAttributes attributes{};
  ASSERT_TRUE(XGetWindowAttributes(display_, window, &attributes));
  EXPECT_EQ(attributes.x, 0);
  EXPECT_EQ(attributes.y, 0);
  EXPECT_EQ(attributes.width, 1920);
  EXPECT_EQ(attributes.height, 1040);
  const std::string page =
      "onLoadEnd file://" + sandbox_->program_dir() + "/render/web/index.html";
  EXPECT_TRUE(WaitForOutput(pid, page)) << sandbox_->OutputOf(pid);

  // Both cloud entries are fetched once the browser exists.
  ASSERT_TRUE(WaitFor([&] { return services.cloud_queries().size() >= 2; }));
  std::vector<std::string> prefixes;
  for (const auto& query : services.cloud_queries()) {
    for (const char* key : {"keyPrefix", "uid", "tn", "vn", "app", "os", "vc", "ovn"}) {
      EXPECT_EQ(query.count(key), 1u) << key;
    }
    prefixes.push_back(query.find("keyPrefix")->second);
    EXPECT_EQ(query.find("tn")->second, "ch9");
    EXPECT_EQ(query.find("vn")->second, "1.0.0.7");
    EXPECT_EQ(query.find("app")->second, "zumova");
    EXPECT_EQ(query.find("os")->second, "win32");
    EXPECT_EQ(query.find("vc")->second, std::to_string((1 << 24) + 7));
  }
  // Both fetches run at once, so the server may see them in either order.
  std::sort(prefixes.begin(), prefixes.end());
  EXPECT_EQ(prefixes, (std::vector<std::string>{"student_common", "student_veltrax"}));
  EXPECT_TRUE(WaitForOutput(pid, "cloud_config sync to render"));

  const std::optional<int> status = CloseAndWait(pid, window);
  ASSERT_TRUE(status.has_value()) << "the program did not end";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;

  std::string all_batches;
  for (const std::string& b : collector.batches()) all_batches += b;
  const size_t start = all_batches.find("app_start_onlineclassroom");
  const size_t end = all_batches.find("app_end_onlineclassroom");
  EXPECT_NE(start, std::string::npos);
  EXPECT_NE(end, std::string::npos) << "the last event is sent before the program ends";
  EXPECT_NE(all_batches.find("machine_info"), std::string::npos);

  // The lock went with the process: an immediate restart is the new instance.
  const pid_t again = sandbox_->Start();
  const platform::X11WindowId second_window = WaitForWindow();
  ASSERT_NE(second_window, 0u) << sandbox_->OutputOf(again);
  EXPECT_EQ(platform::WindowProcessId(second_window), again);
  const std::optional<int> second_status = CloseAndWait(again, second_window);
  ASSERT_TRUE(second_status.has_value());
  EXPECT_TRUE(WIFEXITED(*second_status) && WEXITSTATUS(*second_status) == 0);
}

TEST_F(MainProgramTest, SecondStartRaisesTheFirstAndEnds) {
  sandbox_->WriteConfig(Config("web"));
  const pid_t first = sandbox_->Start();
  const platform::X11WindowId window = WaitForWindow();
  ASSERT_NE(window, 0u) << sandbox_->OutputOf(first);
  // Focus elsewhere, so the raise is seen.
  XSetInputFocus(display_, PointerRoot, RevertToPointerRoot, CurrentTime);
  XSync(display_, False);

  const pid_t second = sandbox_->Start();
  const std::optional<int> status = WaitForExit(second);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  EXPECT_EQ(CountWindowsTitled(), 1);
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(display_, &focus, &revert);
  EXPECT_EQ(focus, window);
  EXPECT_EQ(::kill(first, 0), 0) << "the first instance runs on";

  const std::optional<int> first_status = CloseAndWait(first, window);
  ASSERT_TRUE(first_status.has_value());
  EXPECT_TRUE(WIFEXITED(*first_status) && WEXITSTATUS(*first_status) == 0);
}

TEST_F(MainProgramTest, AnInstanceWithoutWindowIsEndedAndReplaced) {
  // A program of the same file name in another folder holds the lock.
  const std::string other = sandbox_->root() + "/other";
  fs::create_directories(other);
  fs::copy_file(ZUMOVA_LOCK_HOLDER, other + "/zumova");
  const pid_t holder = sandbox_->Start(other + "/zumova");
  ASSERT_TRUE(WaitForOutput(holder, "locked"));

  sandbox_->WriteConfig(Config("web"));
  const pid_t pid = sandbox_->Start();
  const std::optional<int> holder_status = WaitForExit(holder);
  ASSERT_TRUE(holder_status.has_value()) << "the lock holder was not ended";
  EXPECT_TRUE(WIFSIGNALED(*holder_status));
  const platform::X11WindowId window = WaitForWindow();
  ASSERT_NE(window, 0u) << sandbox_->OutputOf(pid);
  EXPECT_EQ(platform::WindowProcessId(window), pid);

  // The new instance holds the lock now: another start only raises it.
  const pid_t third = sandbox_->Start();
  const std::optional<int> third_status = WaitForExit(third);
  ASSERT_TRUE(third_status.has_value());
  EXPECT_TRUE(WIFEXITED(*third_status) && WEXITSTATUS(*third_status) == 0);
  EXPECT_EQ(::kill(pid, 0), 0);

  const std::optional<int> status = CloseAndWait(pid, window);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
}

TEST_F(MainProgramTest, UserAgentAndRemoteDebuggingPort) {
  LoopbackServices services;
  struct Case {
    int configured;
    int probed;  // the port that must answer or stay silent
    bool answers;
  } cases[] = {{FreePort(), 0, true}, {1000, 1000, false}, {70000, 70000 - 65536, false}};
  for (Case& c : cases) {
    if (c.answers) c.probed = c.configured;
    sandbox_->WriteConfig(Config(services.host() + "/page", "", c.configured));
    const size_t seen = services.user_agents().size();
    const pid_t pid = sandbox_->Start();
    const platform::X11WindowId window = WaitForWindow();
    ASSERT_NE(window, 0u) << sandbox_->OutputOf(pid);
    ASSERT_TRUE(WaitFor([&] { return services.user_agents().size() > seen; }));
    const std::string agent = services.user_agents().back();
    EXPECT_EQ(agent.rfind("Mozilla/5.0 (Windows NT ", 0), 0u) << agent;
    EXPECT_NE(agent.find("; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/63.0.3239.132 "
                         "Safari/537.36 Cef/3.0.0 ZUMOVA/1.0.0.7 PCStudent"),
              std::string::npos)
        << agent;
    EXPECT_EQ(Answers(c.probed), c.answers) << "configured port " << c.configured;
    const std::optional<int> status = CloseAndWait(pid, window);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  }
}

TEST_F(MainProgramTest, BadInputEndsClearlyOrRunsOn) {
  {
    // No display: a clear line and a failure code, at once.
    sandbox_->WriteConfig(Config("web"));
    sandbox_->SetEnv("DISPLAY", "");
    const pid_t pid = sandbox_->Start();
    const std::optional<int> status = WaitForExit(pid);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) != 0);
    EXPECT_NE(sandbox_->OutputOf(pid).find("did not start"), std::string::npos)
        << sandbox_->OutputOf(pid);
    sandbox_->SetEnv("DISPLAY", g_server->display());
  }
  struct Case {
    const char* what;
    std::string config;
    bool data_folder_is_a_file;
  } cases[] = {
      {"unparsable config.json", "{\"url\": \"web\",,", false},
      {"start URL that does not load", Config("http://127.0.0.1:1/"), false},
      {"cache folder that cannot be made", Config("web"), true},
  };
  for (const Case& c : cases) {
    sandbox_->WriteConfig(c.config);
    if (c.data_folder_is_a_file) {
      const std::string file = sandbox_->root() + "/data-file";
      std::ofstream(file) << "x";
      sandbox_->SetEnv("XDG_DATA_HOME", file);
    }
    const pid_t pid = sandbox_->Start();
    const platform::X11WindowId window = WaitForWindow();
    ASSERT_NE(window, 0u) << c.what << ": " << sandbox_->OutputOf(pid);
    const std::optional<int> status = CloseAndWait(pid, window);
    ASSERT_TRUE(status.has_value()) << c.what;
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << c.what;
  }
}

}  // namespace
