// The class-event interception in the running program: a page, the school's
// or a stranger's, gets nothing from the private scheme by asking it
// directly, and nothing is fetched for it; the home page's class-event polls
// pass through, start a class, and end with an error when their answer is
// huge, while the program's peak memory stays where it was.

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

#include "testing/support/handler_gate.h"
#include "testing/support/loopback_http_server.h"
#include "testing/support/wait_until.h"
#include "testing/support/whole_file.h"
#include "tests/main_program/program_fixture.h"
#include "tests/main_program/test_certificate.h"
#include "tests/main_program/test_pages.h"

namespace {

using testing_support::Gate;
using testing_support::LoopbackHttpServer;

constexpr size_t kHuge = 600u * 1024 * 1024;
// What a site answers on "/private", to its own pages only.
constexpr char kPrivateAnswer[] = "private-answer";
// What the program's peak memory may gain over the huge answers: the
// class-event limit and the download window, with room for the engine's work.
constexpr long kMaxPeakGrowthKb = 64 * 1024;
// A download that was cut short: far below the answer's size.
constexpr size_t kCutShort = 64u * 1024 * 1024;

// The peak resident memory of `pid` (VmHWM), in kB; -1 when unreadable.
long PeakKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// `size` bytes made as they are sent (the server holds none of it),
// counting what went out.
void ServeBytes(httplib::Response& res, size_t size, std::atomic<size_t>* sent) {
  res.set_content_provider(size, "application/octet-stream",
                           [sent](size_t, size_t length, httplib::DataSink& sink) {
                             const std::string piece(std::min<size_t>(length, 64 * 1024), 'x');
                             if (!sink.write(piece.data(), piece.size())) return false;
                             *sent += piece.size();
                             return true;
                           });
}

// A web origin of the test: its pages, a huge answer that counts who asks
// for it, a held "/go" that lets the page start (any origin may read it), a
// page of its own that it lets no other origin read ("/private"), and the
// reports of pages that have no bridge ("/report?k=...&v=...").
class Site {
 public:
  explicit Site(const std::string& host) : server_(host) {
    server_.server().Get("/huge", [this](const httplib::Request&, httplib::Response& res) {
      ++huge_requests_;
      ServeBytes(res, kHuge, &huge_sent_);
    });
    server_.server().Get("/go", [this](const httplib::Request&, httplib::Response& res) {
      go_.Wait();
      res.set_header("Access-Control-Allow-Origin", "*");
      res.set_content("go", "text/plain");
    });
    server_.server().Get("/private", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(kPrivateAnswer, "text/plain");
    });
    server_.server().Get("/report", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard<std::mutex> lock(mutex_);
      reports_[req.get_param_value("k")] = req.get_param_value("v");
      res.set_content("", "text/plain");
    });
  }
  ~Site() { go_.Open(); }

  httplib::Server& server() { return server_.server(); }
  void Start() { ASSERT_TRUE(server_.Start()); }
  std::string Url(const std::string& path) const { return server_.Url(path); }
  std::string Origin() const { return server_.Origin(); }
  void Go() { go_.Open(); }
  int huge_requests() const { return huge_requests_; }
  std::optional<std::string> Report(const std::string& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = reports_.find(key);
    if (it == reports_.end()) return std::nullopt;
    return it->second;
  }

 private:
  Gate go_;
  std::atomic<int> huge_requests_{0};
  std::atomic<size_t> huge_sent_{0};
  std::mutex mutex_;
  std::map<std::string, std::string> reports_;
  LoopbackHttpServer server_;  // last: stops before what its handlers use
};

// What the pages share: a report through the bridge (or to the page's own
// server where there is no bridge), and the outcome of a request.
constexpr char kPageScript[] = R"(
function report(key, value) {
  if (window.NaBridge) NaBridge.log('e2e:' + key + '=' + value);
  else fetch('/report?k=' + key + '&v=' + encodeURIComponent(value));
}
function forged(url) {
  return fetch(url).then(function (r) { return 'answered ' + r.status; },
                         function () { return 'error'; });
}
function xhr(url, upload) {
  return new Promise(function (done) {
    var x = new XMLHttpRequest();
    x.onload = function () {
      done(x.status + ' ' + (x.getResponseHeader('X-Trace') || '-') + ' ' + x.responseText);
    };
    x.onerror = function () { done('error'); };
    x.onabort = function () { done('abort'); };
    x.open(upload ? 'POST' : 'GET', url);
    x.send(upload);
  });
}
// A bridge round trip: the browser has handled what the page sent before.
function settled() {
  return new Promise(function (done) { NaBridge.getCookie(function () { done(); }); });
}
)";

std::string Page(const std::string& body_script, const std::string& extra_html = "") {
  return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>" + extra_html +
         "<script>" + kPageScript + "</script><script>(async function () {\n" + body_script +
         "\n})();</script></body></html>";
}

std::string JsString(const std::string& text) { return "'" + text + "'"; }

// Starts on `start_url`; the cloud configuration comes from `cloud_host`.
std::string ConfigFor(const std::string& start_url, const std::string& cloud_host,
                      const std::string& cookie_domain = "") {
  return R"({"version": "1.0.0.7", "ChannelID": "ch9", "app": "zumova", "url": ")" + start_url +
         R"(", "UpdateHost": ")" + cloud_host + R"(", "webviewSrc": "", "cookieDomain": ")" +
         cookie_domain + R"("})";
}

// The cloud switches with class-event interception on.
void ServeCloudConfig(httplib::Server& server) {
  server.Get("/api/public/cloud/config/prefix",
             [](const httplib::Request&, httplib::Response& res) {
               res.set_content(R"({"code":0,"message":"","data":")"
                               R"({\"enable_flash_to_zm\":\"1\",\"enable_sc\":\"false\"}"})",
                               "application/json");
             });
}

class InterceptionTest : public ProgramTest {
 protected:
  // Its own file name: the other program tests end instances of theirs.
  InterceptionTest() : ProgramTest("zumova-intercept") {}

  void SetUp() override {
    ProgramTest::SetUp();
    if (!sandbox_) return;
    // The program's peak is measured: in the sanitizer build, freed blocks go
    // back at once rather than into the sanitizer's quarantine, which would
    // count every piece of every answer ever freed.
    const char* options = ::getenv("ASAN_OPTIONS");
    sandbox_->SetEnv("ASAN_OPTIONS", (options && *options ? std::string(options) + ":" : "") +
                                         "quarantine_size_mb=0");
  }

  std::optional<std::string> Report(const std::string& key) {
    return PageReport(sandbox_->cache_dir() + "/debug.log", key);
  }
};

TEST_F(InterceptionTest, PagesAskingThePrivateSchemeGetAnErrorAndNothingIsFetched) {
  Site school("127.0.0.1");
  Site stranger("127.0.0.2");
  ServeCloudConfig(school.server());
  school.Start();
  stranger.Start();

  // Both pages try the scheme with a URL alone (as the renderer once
  // redirected), behind a made-up secret, and for a class-event URL.
  const std::string attempts = "var targets = {school: " + JsString(school.Url("/huge")) +
                               ", stranger: " + JsString(stranger.Url("/huge")) + ", learn: " +
                               JsString(std::string("https://") + ZUMOVA_LEARNING_HOST +
                                        "/rest/gossip/class/600/user/2/events") +
                               R"(};
    for (var name in targets) {
      var url = encodeURIComponent(targets[name]);
      report('bare-' + name, await forged('zumova-intercept:' + url));
      report('guessed-' + name, await forged('zumova-intercept:' + '0'.repeat(32) + '/' + url));
    }
    report('done', 1);)";
  stranger.server().Get("/page", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(Page("await fetch('/go');" + attempts), "text/html");
  });
  const std::string frame = "<iframe src=\"" + stranger.Url("/page") + "\"></iframe>";
  school.server().Get("/home", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(Page("report('ready', 1); await fetch('/go');" + attempts, frame), "text/html");
  });

  sandbox_->WriteConfig(ConfigFor(school.Url("/home"), school.Origin()));
  const pid_t pid = sandbox_->Start();
  const platform::X11WindowId window = WaitForWindowOf(pid);
  ASSERT_NE(window, 0u) << Diagnostics(pid);
  ASSERT_TRUE(WaitFor([&] { return Report("ready").has_value(); })) << Diagnostics(pid);
  const long peak_before = PeakKb(pid);
  ASSERT_GT(peak_before, 0);
  school.Go();
  stranger.Go();
  ASSERT_TRUE(WaitFor([&] { return Report("done") && stranger.Report("done"); }, 60000))
      << Diagnostics(pid);

  for (const char* target : {"school", "stranger", "learn"}) {
    for (const std::string kind : {"bare-", "guessed-"}) {
      EXPECT_EQ(Report(kind + target), "error") << kind << target;
      EXPECT_EQ(stranger.Report(kind + target), "error") << "stranger's page: " << kind << target;
    }
  }
  EXPECT_EQ(school.huge_requests(), 0);
  EXPECT_EQ(stranger.huge_requests(), 0);
  EXPECT_LE(PeakKb(pid) - peak_before, kMaxPeakGrowthKb) << "kB more at the peak";

  const std::optional<int> status = CloseAndWait(pid, window);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << Diagnostics(pid);
}

// The student's session cookie at the learning service, set by its answers
// to the school's polls.
constexpr char kStudentCookie[] = "student=signed-in";

// The learning service over TLS on loopback: class 3 answers an ordinary
// event list (and sets the student's cookie), class 8 a class start, class
// 600 a huge answer. Like a public service, it lets every origin read its
// answers (Access-Control-Allow-Origin: *).
class LearningService {
 public:
  LearningService(const std::string& cert, const std::string& key)
      : server_(cert.c_str(), key.c_str()) {
    server_.set_keep_alive_max_count(1);
    const auto answer = [this](const httplib::Request& req, httplib::Response& res) {
      const std::string klass = req.matches[1];
      {
        std::lock_guard<std::mutex> lock(mutex_);
        ++requests_[klass];
        cookies_[klass].push_back(req.get_header_value("Cookie"));
      }
      res.set_header("Access-Control-Allow-Origin", "*");
      if (klass == "3") {
        res.set_header("Set-Cookie",
                       std::string(kStudentCookie) + "; Path=/; Secure; HttpOnly; SameSite=None");
      }
      res.set_header("Access-Control-Expose-Headers", "X-Trace");
      res.set_header("X-Trace", "t-" + klass);
      if (klass == "8") {
        res.set_content(R"({"classSupplierCode": 8, "classId": "123"})", "application/json");
      } else if (klass == "77") {
        res.set_content(R"({"classSupplierCode": 8, "classId": "777"})", "application/json");
      } else if (klass == "600") {
        ServeBytes(res, kHuge, &huge_sent_);
      } else {
        res.set_content(R"({"classSupplierCode": 3, "events": []})", "application/json");
      }
    };
    server_.Get(R"(/rest/gossip/class/(\d+)/user/\d+/events)", answer);
    server_.Post(R"(/rest/gossip/class/(\d+)/user/\d+/events)", answer);
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ > 0) {
      thread_ = std::thread([this] { server_.listen_after_bind(); });
      testing_support::WaitUntil([this] { return server_.is_running(); }, std::chrono::seconds(10));
    }
  }
  ~LearningService() {
    if (!thread_.joinable()) return;
    server_.stop();
    thread_.join();
  }

  int port() const { return port_; }
  int requests(const std::string& klass) {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_[klass];
  }
  // The Cookie header of each request for `klass`.
  std::vector<std::string> cookies(const std::string& klass) {
    std::lock_guard<std::mutex> lock(mutex_);
    return cookies_[klass];
  }
  size_t huge_sent() const { return huge_sent_; }

 private:
  std::mutex mutex_;
  std::map<std::string, int> requests_;  // guarded by mutex_
  std::map<std::string, std::vector<std::string>> cookies_;  // guarded by mutex_
  std::atomic<size_t> huge_sent_{0};
  httplib::SSLServer server_;
  int port_ = -1;
  std::thread thread_;
};

// The program's own requests for the learning service's name reach `learn`
// and trust its certificate; the engine's requests for that name stay on
// the machine and reach no server (see the preloaded route).
void RouteLearningService(ProgramSandbox& sandbox, const std::string& host, int port,
                          const std::string& certificate) {
  // After what is preloaded already: a sanitized program needs its runtime first.
  const char* preloaded = ::getenv("LD_PRELOAD");
  sandbox.SetEnv("LD_PRELOAD",
                 (preloaded && *preloaded ? std::string(preloaded) + ":" : "") + ZUMOVA_CURL_ROUTE);
  sandbox.SetEnv("ZUMOVA_TEST_CURL_CONNECT_TO", host + ":443:127.0.0.1:" + std::to_string(port));
  sandbox.SetEnv("ZUMOVA_TEST_CURL_CA_FILE", certificate);
  sandbox.SetEnv("ZUMOVA_TEST_LOOPBACK_HOST", host);
}

// A stranger's page that polls a class start of its own (class 77) in every
// way a page can without the client's help: fetch without and with
// credentials, XHR, a beacon and an image, and from a dedicated worker of its
// own (fetch and XHR), which also tries to read the school's `private_page`.
// It reports to its own server what it got ("poll", "worker") and every URL
// its requests showed it ("seen": responseURL, Response.url, resource
// timing), then tells its parent.
std::string StrangerPollPage(const std::string& events, const std::string& private_page) {
  return Page("var E = " + JsString(events + "77/user/2/events") +
              ", PRIVATE = " + JsString(private_page) + R"JS(;
    var seen = [];
    var got = {};
    navigator.sendBeacon(E + '?beacon', 'b');
    function read(tag, init) {
      return fetch(E + '?' + tag, init).then(function (r) {
        seen.push(r.url);
        return r.text().then(function (t) { got[tag] = t; });
      }, function () { got[tag] = 'error'; });
    }
    await read('omit', {credentials: 'omit'});
    await read('include', {credentials: 'include'});
    // Through its own server, which sends it on to the poll: the request
    // starts as the stranger's own and only the redirect reaches the service.
    await fetch('/hop', {credentials: 'include'}).then(function (r) {
      seen.push(r.url);
      return r.text().then(function (t) { got.hop = t; });
    }, function () { got.hop = 'error'; });
    await new Promise(function (done) {
      var x = new XMLHttpRequest();
      x.onloadend = function () { seen.push(x.responseURL); got.xhr = x.responseText || 'error'; done(); };
      x.open('GET', E + '?xhr');
      x.send();
    });
    await new Promise(function (done) {
      var i = new Image();
      i.onload = function () { got.img = 'loaded'; done(); };
      i.onerror = function () { got.img = 'error'; done(); };
      i.src = E + '?img';
    });
    var worker = new Worker(URL.createObjectURL(new Blob([
        'var E = ' + JSON.stringify(E) + ', PRIVATE = ' + JSON.stringify(PRIVATE) + ';\n' +
        '(' + function () {
          function text(request) {
            return request.then(function (r) { return r.text(); },
                                function () { return 'error'; });
          }
          (async function () {
            var got = {};
            got.omit = await text(fetch(E + '?worker-omit', {credentials: 'omit'}));
            got.include = await text(fetch(E + '?worker-include', {credentials: 'include'}));
            got.xhr = await new Promise(function (done) {
              var x = new XMLHttpRequest();
              x.onloadend = function () { done(x.responseText || 'error'); };
              x.open('GET', E + '?worker-xhr');
              x.send();
            });
            got.private = await text(fetch(PRIVATE));
            postMessage(got);
          })();
        } + ')();'], {type: 'text/javascript'})));
    var fromWorker = await new Promise(function (done) {
      worker.onmessage = function (e) { done(e.data); };
    });
    performance.getEntriesByType('resource').forEach(function (e) { seen.push(e.name); });
    await fetch('/report?k=poll&v=' + encodeURIComponent(JSON.stringify(got)));
    await fetch('/report?k=worker&v=' + encodeURIComponent(JSON.stringify(fromWorker)));
    await fetch('/report?k=seen&v=' + encodeURIComponent(seen.join(' ')));
    parent.postMessage('polled', '*');)JS");
}

// What a stranger's frame and its worker got from their polls: no answer,
// no class, no page of the school, and no sight of the client's
// redirection; nothing reached the service with the student's cookie
// (nothing reached it at all: the engine sends the stranger's requests, and
// they go nowhere here).
void ExpectStrangerGotNothing(Site& stranger, LearningService& learn) {
  const std::optional<std::string> poll = stranger.Report("poll");
  ASSERT_TRUE(poll.has_value());
  EXPECT_EQ(poll->find("classSupplierCode"), std::string::npos) << *poll;
  const std::optional<std::string> worker = stranger.Report("worker");
  ASSERT_TRUE(worker.has_value());
  EXPECT_EQ(worker->find("classSupplierCode"), std::string::npos) << *worker;
  EXPECT_EQ(worker->find(kPrivateAnswer), std::string::npos) << *worker;
  const std::optional<std::string> seen = stranger.Report("seen");
  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ(seen->find("zumova-intercept"), std::string::npos) << *seen;
  for (const std::string& cookie : learn.cookies("77")) {
    EXPECT_EQ(cookie.find(kStudentCookie), std::string::npos) << cookie;
  }
  EXPECT_EQ(learn.requests("77"), 0);
}

// What a stranger's frame does with a sealed URL that the school's page let
// it see: it asks for it again (GET by XHR and fetch, and a POST with a
// Blob), and it also sends an XHR under a seal it made up for a class start
// of its own (class 77), fresh by the clock of the machine. It reports what
// each got to its own server ("replay") and tells its parent.
std::string StrangerReplayPage(const std::string& events) {
  const auto now_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now().time_since_epoch())
                          .count();
  const std::string forged = "zumova-intercept:" + std::string(32, 'a') + "." +
                             std::to_string(now_ms) + "." + std::string(64, 'b') + "/";
  return Page("var FORGED = " + JsString(forged) + " + encodeURIComponent(" +
              JsString(events + "77/user/2/events") + R"JS();
    var sealed = await new Promise(function (done) {
      window.addEventListener('message', function (e) { done(e.data); });
      parent.postMessage('ready', '*');
    });
    var got = {};
    got.sealed = sealed.indexOf('zumova-intercept:') === 0 ? 'yes' : sealed;
    got.xhr = await xhr(sealed);
    got.fetch = await forged(sealed);
    got.post = await xhr(sealed, new Blob(['b']));
    got.forged = await xhr(FORGED);
    await fetch('/report?k=replay&v=' + encodeURIComponent(JSON.stringify(got)));
    parent.postMessage('replayed', '*');)JS");
}

// The school at 127.0.0.1, its cloud switches on; a stranger at 127.0.0.2
// with its poll page ("/poll", behind its own redirect "/hop") and its
// replay page ("/replay"); and the learning service stand-in, which the
// program's own requests reach.
class ClassPollTest : public InterceptionTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(InterceptionTest::SetUp());
    ASSERT_TRUE(sandbox_);
    const std::string host = ZUMOVA_LEARNING_HOST;
    const auto certificate = MakeCertificate(sandbox_->root(), host, "learn");
    ASSERT_TRUE(certificate.has_value()) << "openssl could not make a certificate";
    learn_ = std::make_unique<LearningService>(certificate->first, certificate->second);
    ASSERT_GT(learn_->port(), 0);
    RouteLearningService(*sandbox_, host, learn_->port(), certificate->first);
    ServeCloudConfig(school_.server());
    stranger_.server().Get("/hop", [this](const httplib::Request&, httplib::Response& res) {
      res.set_redirect(events_ + "77/user/2/events?hop");
    });
    stranger_.server().Get("/poll", [this](const httplib::Request&, httplib::Response& res) {
      // Its reports have arrived before the school's page hears that it polled.
      res.set_content(StrangerPollPage(events_, school_.Url("/private")), "text/html");
    });
    stranger_.server().Get("/replay", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(StrangerReplayPage(events_), "text/html");
    });
    school_.Start();
    stranger_.Start();
  }

  // Starts the program with `config` and waits until the school's page is
  // ready and the cloud switch is on.
  void StartUntilReady(const std::string& config) {
    sandbox_->WriteConfig(config);
    pid_ = sandbox_->Start();
    window_ = WaitForWindowOf(pid_);
    ASSERT_NE(window_, 0u) << Diagnostics(pid_);
    ASSERT_TRUE(WaitFor([&] { return Report("ready").has_value(); })) << Diagnostics(pid_);
    ASSERT_TRUE(WaitFor([&] {
      return sandbox_->OutputOf(pid_).find("enable_flash_to_zm=1") != std::string::npos;
    })) << Diagnostics(pid_);
  }

  // Lets the school's page go and waits until it is done.
  void GoUntilDone() {
    school_.Go();
    ASSERT_TRUE(WaitFor([&] { return Report("done").has_value(); }, 60000)) << Diagnostics(pid_);
  }

  void ExpectCleanClose() {
    const std::optional<int> status = CloseAndWait(pid_, window_);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << Diagnostics(pid_);
  }

  const std::string events_ =
      "https://" + std::string(ZUMOVA_LEARNING_HOST) + "/rest/gossip/class/";
  Site school_{"127.0.0.1"};
  Site stranger_{"127.0.0.2"};
  std::unique_ptr<LearningService> learn_;
  pid_t pid_ = 0;
  platform::X11WindowId window_ = 0;
};

TEST_F(ClassPollTest, ClassEventPollsPassStartAClassAndFailWhenHuge) {
  const std::string script = "var EVENTS = " + JsString(events_) +
                             ", STRANGER = " + JsString(stranger_.Url("/poll")) + R"(;
    NaBridge.setOpenClassCallback(function (id, code) { report('open-class', id + ',' + code); });
    NaBridge.onPageChange('home');
    await settled();
    report('ready', 1);
    await fetch('/go');
    report('home-3', await xhr(EVENTS + '3/user/2/events'));
    report('home-8', await xhr(EVENTS + '8/user/2/events'));
    report('home-600', await xhr(EVENTS + '600/user/2/events'));
    // Another page: the polls are loaded as they are, through the same scheme.
    NaBridge.onPageChange('lesson');
    await settled();
    report('lesson-3', await xhr(EVENTS + '3/user/2/events?away'));
    report('lesson-600', await xhr(EVENTS + '600/user/2/events?away'));
    // Back home, a stranger's frame polls a class start of its own: it goes
    // out as the engine sends it and opens nothing.
    NaBridge.onPageChange('home');
    await settled();
    await new Promise(function (done) {
      window.addEventListener('message', function (e) { if (e.data === 'polled') done(); });
      var frame = document.createElement('iframe');
      frame.src = STRANGER;
      document.body.appendChild(frame);
    });
    await settled();
    report('done', 1);)";
  school_.server().Get("/home", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(Page(script), "text/html");
  });

  ASSERT_NO_FATAL_FAILURE(StartUntilReady(ConfigFor(school_.Url("/home"), school_.Origin())));
  const long peak_before = PeakKb(pid_);
  ASSERT_GT(peak_before, 0);
  ASSERT_NO_FATAL_FAILURE(GoUntilDone());

  const std::string ordinary = R"(200 t-3 {"classSupplierCode": 3, "events": []})";
  EXPECT_EQ(Report("home-3"), ordinary);
  EXPECT_EQ(Report("lesson-3"), ordinary);
  // A class start: the class opens, the page's request sees no answer.
  EXPECT_EQ(Report("open-class"), "123,8");
  const std::optional<std::string> start = Report("home-8");
  EXPECT_TRUE(start == "error" || start == "abort") << start.value_or("(none)");
  // Huge answers end with an error, the download cut short, the memory put.
  EXPECT_EQ(Report("home-600"), "error");
  EXPECT_EQ(Report("lesson-600"), "error");
  EXPECT_EQ(learn_->requests("600"), 2);
  EXPECT_LT(learn_->huge_sent(), 2 * kCutShort);
  EXPECT_LE(PeakKb(pid_) - peak_before, kMaxPeakGrowthKb) << "kB more at the peak";
  EXPECT_EQ(learn_->requests("3"), 2);
  EXPECT_EQ(learn_->requests("8"), 1);
  // The school's polls carry the student's cookie; the stranger's carry
  // nothing anywhere, and the only class opened is the school's.
  ASSERT_FALSE(learn_->cookies("8").empty());
  EXPECT_NE(learn_->cookies("8").front().find(kStudentCookie), std::string::npos);
  ExpectStrangerGotNothing(stranger_, *learn_);

  ExpectCleanClose();
}

// A seal is good for the one request of the school's page it was made for:
// a stranger's frame on the home page that replays it, or makes one up, gets
// an error and nothing is fetched for it. A poll that carries a body, of any
// kind, is never taken: it goes out as the page made it (here to no
// server), and the program does not ask the engine for its body.
TEST_F(ClassPollTest, ASealServesOnlyItsOwnRequestAndPollsWithABodyAreNotTaken) {
  const std::string script = "var EVENTS = " + JsString(events_) +
                             ", STRANGER = " + JsString(stranger_.Url("/replay")) + R"JS(;
    NaBridge.setOpenClassCallback(function (id, code) { report('open-class', id + ',' + code); });
    NaBridge.onPageChange('home');
    await settled();
    report('ready', 1);
    await fetch('/go');
    // Its own poll, and the redirected URL the engine shows it.
    var sealed = await new Promise(function (done) {
      var x = new XMLHttpRequest();
      x.onloadend = function () { report('home-3', x.status + ' ' + x.responseText); done(x.responseURL); };
      x.open('GET', EVENTS + '3/user/2/events');
      x.send();
    });
    // Polls with a body of each kind that the engine resolves itself.
    function upload(klass) { return EVENTS + klass + '/user/2/events'; }
    report('upload-xhr-blob', await xhr(upload(41), new Blob(['blob'])));
    report('upload-beacon-blob', navigator.sendBeacon(upload(42), new Blob(['blob'])));
    var form = new FormData();
    form.append('text', 'a');
    form.append('part', new Blob(['blob']), 'part.bin');
    report('upload-form-blob', await xhr(upload(43), form));
    report('upload-fetch-file', await fetch(upload(44), {
      method: 'POST', body: new File(['file'], 'f.txt', {type: 'text/plain'})
    }).then(function (r) { return 'answered ' + r.status; }, function () { return 'error'; }));
    // The stranger's frame gets the sealed URL.
    await new Promise(function (done) {
      var frame = document.createElement('iframe');
      window.addEventListener('message', function (e) {
        if (e.data === 'ready') frame.contentWindow.postMessage(sealed, '*');
        if (e.data === 'replayed') done();
      });
      frame.src = STRANGER;
      document.body.appendChild(frame);
    });
    // The program is still there: a poll after all of it is answered.
    report('home-3-after', await xhr(EVENTS + '3/user/2/events?after'));
    await settled();
    report('done', 1);)JS";
  school_.server().Get("/home", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(Page(script), "text/html");
  });

  ASSERT_NO_FATAL_FAILURE(StartUntilReady(ConfigFor(school_.Url("/home"), school_.Origin())));
  ASSERT_NO_FATAL_FAILURE(GoUntilDone());

  const std::string ordinary = R"({"classSupplierCode": 3, "events": []})";
  EXPECT_EQ(Report("home-3"), "200 " + ordinary);
  EXPECT_EQ(Report("home-3-after"), "200 t-3 " + ordinary);
  EXPECT_EQ(learn_->requests("3"), 2);

  const Json::Value replay = ParseReportObject(stranger_.Report("replay").value_or(""));
  EXPECT_EQ(replay["sealed"].asString(), "yes") << "the school's poll was not redirected";
  for (const char* row : {"xhr", "fetch", "post", "forged"}) {
    EXPECT_EQ(replay[row].asString(), "error") << row;
  }
  EXPECT_EQ(learn_->requests("77"), 0);
  EXPECT_EQ(Report("open-class"), std::nullopt);

  // No poll with a body was taken and none reached the service (the engine's
  // own requests go nowhere here). The only request with a body that came to
  // the program is the stranger's replay, which it ended unread; the
  // school's were never redirected.
  for (const char* row : {"upload-xhr-blob", "upload-form-blob", "upload-fetch-file"}) {
    EXPECT_EQ(Report(row), "error") << row;
  }
  EXPECT_TRUE(Report("upload-beacon-blob").has_value());
  for (const char* klass : {"41", "42", "43", "44"}) EXPECT_EQ(learn_->requests(klass), 0) << klass;
  const std::string log = testing_support::ReadWholeFile(sandbox_->cache_dir() + "/debug.log");
  const std::string refused = "only requests without a body are intercepted";
  size_t refusals = 0;
  for (size_t at = log.find(refused); at != std::string::npos; at = log.find(refused, at + 1)) {
    ++refusals;
  }
  EXPECT_EQ(refusals, 1u);

  ExpectCleanClose();
}

// The shipped configuration ("url": "web") starts on a page of the render
// folder: its own class-event polls on "home" start a class, and so do its
// own worker's, while a stranger's frame in it, and the stranger's worker,
// poll in vain and read nothing of the school.
TEST_F(ClassPollTest, TheRenderFolderPageStartsAClassAndAStrangersFrameInItDoesNot) {
  const std::string web = sandbox_->UsePrivateRenderFolder() + "/web";
  ASSERT_TRUE(std::filesystem::create_directory(web));
  // The school's own worker: one poll, its answer posted back.
  testing_support::WriteWholeFile(web + "/poll-worker.js", R"JS(
    var x = new XMLHttpRequest();
    x.onloadend = function () {
      postMessage(x.status + ' ' + (x.getResponseHeader('X-Trace') || '-') + ' ' +
                  (x.responseText || 'error'));
    };
    x.open('GET', decodeURIComponent(location.search.substring(1)));
    x.send();)JS");
  const std::string script = "var EVENTS = " + JsString(events_) +
                             ", STRANGER = " + JsString(stranger_.Url("/poll")) +
                             ", GO = " + JsString(school_.Url("/go")) + R"JS(;
    NaBridge.setOpenClassCallback(function (id, code) { report('open-class', id + ',' + code); });
    NaBridge.onPageChange('home');
    await settled();
    report('ready', 1);
    await fetch(GO);
    report('home-3', await xhr(EVENTS + '3/user/2/events'));
    report('own-worker', await new Promise(function (done) {
      var worker = new Worker('poll-worker.js?' + encodeURIComponent(EVENTS + '31/user/2/events'));
      worker.onmessage = function (e) { done(e.data); };
    }));
    await new Promise(function (done) {
      window.addEventListener('message', function (e) { if (e.data === 'polled') done(); });
      var frame = document.createElement('iframe');
      frame.src = STRANGER;
      document.body.appendChild(frame);
    });
    await settled();
    report('home-8', await xhr(EVENTS + '8/user/2/events'));
    report('done', 1);)JS";
  testing_support::WriteWholeFile(web + "/index.html", Page(script));

  // The learning service's own host is one of the school's here, so a
  // stranger's request redirected onto it must still count as the stranger's.
  ASSERT_NO_FATAL_FAILURE(StartUntilReady(ConfigFor("web", school_.Origin(), "zumova.com")));
  ASSERT_NO_FATAL_FAILURE(GoUntilDone());

  const std::string ordinary = R"({"classSupplierCode": 3, "events": []})";
  EXPECT_EQ(Report("home-3"), "200 t-3 " + ordinary);
  // The school's own worker is the school's: its poll is taken too, and
  // goes out with the student's cookie.
  EXPECT_EQ(Report("own-worker"), "200 t-31 " + ordinary);
  ASSERT_EQ(learn_->cookies("31").size(), 1u);
  EXPECT_NE(learn_->cookies("31").front().find(kStudentCookie), std::string::npos);
  EXPECT_EQ(Report("open-class"), "123,8");
  const std::optional<std::string> start = Report("home-8");
  EXPECT_TRUE(start == "error" || start == "abort") << start.value_or("(none)");
  EXPECT_EQ(learn_->requests("8"), 1);
  ASSERT_FALSE(learn_->cookies("8").empty());
  EXPECT_NE(learn_->cookies("8").front().find(kStudentCookie), std::string::npos);
  ExpectStrangerGotNothing(stranger_, *learn_);

  ExpectCleanClose();
}

}  // namespace
