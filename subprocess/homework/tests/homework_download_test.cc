/*
 * Drives StartHomeworkDownload and GetHomeworkState end to end against one loopback HTTP server
 * that plays three mirrors, then checks which mirrors were asked, which page functions were called
 * and what the homework folder holds. SetUp builds a good and a damaged archive, takes their MD5s
 * as ids, and points the mirrors variable and XDG_DATA_HOME at the server and a temporary folder.
 * The server answers on its own threads, so each request target is recorded under a mutex and read
 * back through TakeRequests. Two gates can hold requests open. TearDown opens both gates and
 * restores the default transfer limits, so no parked handler or short limit outlives a test.
 */
#include "subprocess/homework/homework_download.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "common/util/md5_util.h"
#include "subprocess/homework/homework_mirrors.h"
#include "subprocess/homework/homework_paths.h"
#include "subprocess/homework/tests/renderer_fixture.h"
#include "subprocess/homework/tests/zip_builder.h"
#include "subprocess/my_v8_handler.h"
#include "testing/support/handler_gate.h"
#include "testing/support/loopback_http_server.h"
#include "testing/support/scoped_env.h"
#include "testing/support/temp_folder.h"
#include "testing/support/whole_file.h"

namespace fs = std::filesystem;

namespace {

using testing_support::ScopedEnv;

// A 200 answer with this HTML plays a captive portal: its bytes are not the archive of the id, so
// the download must pass over that mirror.
const char kPortalPage[] = "<html><body>Sign in to use this network</body></html>";

std::string Story() { return "<html><body>" + std::string(30000, 's') + "</body></html>"; }

TestEntry Entry(std::string name, std::string data) {
  TestEntry e;
  e.name = std::move(name);
  e.data = std::move(data);
  return e;
}

// Three loopback mirrors: "m1" and "m3" know nothing, but "m1" answers
// "hw/portal.zip" with a page; "m2" serves the archives of the test under
// "/m2/hw/".
class HomeworkDownloadTest : public RendererFixture {
 protected:
  void SetUp() override {
    RendererFixture::SetUp();
    good_ = BuildZip({Entry("story.html", Story()), Entry("js/app.js", "var a = 1;")});
    // Same entries as good_, but js/app.js carries a wrong CRC, so this archive has its own MD5
    // (damaged_id_) and fails only when unpacked.
    damaged_ = BuildZip({Entry("story.html", Story()), [] {
                           TestEntry e = Entry("js/app.js", "var a = 1;");
                           e.crc = 7;
                           return e;
                         }()});
    good_id_ = Md5Of(good_);
    damaged_id_ = Md5Of(damaged_);

    auto& s = loopback_.server();
    // Takes the request and never answers.
    s.Get(R"(/silent/.*)",
          [this](const httplib::Request&, httplib::Response&) { silent_gate_.Wait(); });
    // Records the full request target, query included, before choosing an answer, so tests can
    // check which mirrors were asked and in what order.
    s.Get(R"(/(m\d)/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
      const std::string mirror = req.matches[1];
      const std::string path = req.matches[2];
      {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(req.target);
      }
      // A captive portal: 200, and a page in place of the archive.
      if (path == "hw/portal.zip" && mirror == "m1") {
        res.set_content(kPortalPage, "text/html");
        return;
      }
      if (mirror != "m2") {
        res.status = 404;
        return;
      }
      // On m2, portal.zip serves the good archive, so the portal test passes only if the download
      // moves on from m1's page.
      if (path == "hw/good.zip" || path == "hw/portal.zip") {
        res.set_content(good_, "application/zip");
      } else if (path == "hw/damaged.zip") {
        res.set_content(damaged_, "application/zip");
      } else if (path == "hw/cut.zip") {
        // Announces the whole length but writes only the first half, and returns false for any
        // later offset, so the body ends short of its Content-Length.
        res.set_content_provider(good_.size(), "application/zip",
                                 [this](size_t offset, size_t, httplib::DataSink& sink) {
                                   if (offset > 0) return false;
                                   sink.write(good_.data(), good_.size() / 2);
                                   return true;
                                 });
      } else if (path == "hw/wrong.zip") {
        res.set_content(kPortalPage, "text/html");
      } else if (path == "hw/slow.zip") {
        // Blocks until the test opens slow_gate_, which keeps a job running while a second
        // download of the same id is tried.
        slow_gate_.Wait();
        res.set_content(good_, "application/zip");
      } else {
        res.status = 404;
      }
    });
    loopback_.Start();
    // Mirrors are tried in this order: m1, m2, m3.
    mirrors_.emplace(kHomeworkMirrorsVariable, loopback_.Url("/m1") + "," + loopback_.Url("/m2") +
                                                   "," + loopback_.Url("/m3"));
    // Moves the data folder into data_dir_; homework_ is where the code under test is expected to
    // build its homework folder.
    data_.emplace("XDG_DATA_HOME", data_dir_.path());
    homework_ = data_dir_.path() + "/ZUMOVA/Partitions/zumova/homework";
  }

  void TearDown() override {
    // Opening the gates first lets handlers that are still parked return before the server and the
    // renderer fixture shut down.
    slow_gate_.Open();
    silent_gate_.Open();
    // The limits are set by a global setter, and restoring the defaults keeps one test's short
    // stall limit from reaching the next test.
    SetHomeworkTransferLimitsForTesting(TransferLimits());
    RendererFixture::TearDown();
  }

  // FileMd5Hex reads a file, so the bytes are first written to scratch_.
  std::string Md5Of(const std::string& bytes) {
    const std::string path = scratch_ / "archive";
    testing_support::WriteWholeFile(path, bytes);
    return FileMd5Hex(path);
  }

  // Starts a download with recording page functions named `tag` +
  // "progress", "done" and "fail", and runs until it has answered.
  void Download(const std::string& id, const std::string& url, const std::string& tag = "",
                CefRefPtr<CefV8Value> done = nullptr) {
    // A non-null `done` replaces the recording function, which lets a case pass undefined in its
    // place.
    StartHomeworkDownload(id, url, PageFunction(tag + "progress"),
                          done ? done : PageFunction(tag + "done"), PageFunction(tag + "fail"),
                          context_);
  }
  // The wait ends on the first done or fail call with this tag; progress calls alone never end it.
  bool RunUntilAnswered(const std::string& tag = "") {
    return RunUntil([&] { return CountOf(tag + "done") + CountOf(tag + "fail") > 0; });
  }

  std::vector<std::string> TakeRequests() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Returns the log and clears it, so each check sees only the requests made since the previous
    // call.
    return std::exchange(requests_, {});
  }
  std::set<std::string> HomeworkFolderNames() {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(homework_))
      names.insert(entry.path().filename().string());
    return names;
  }

  std::string good_, damaged_, good_id_, damaged_id_;
  testing_support::TempFolder data_dir_, scratch_;
  std::string homework_;
  std::optional<ScopedEnv> mirrors_, data_;
  std::mutex mutex_;
  std::vector<std::string> requests_;
  // Holds requests for "hw/slow.zip", and every request to "/silent".
  testing_support::Gate slow_gate_, silent_gate_;
  testing_support::LoopbackHttpServer loopback_;
};

TEST_F(HomeworkDownloadTest, TheFirstMirrorMissingTheSecondServes) {
  Download(good_id_, "https://page.example/hw/good.zip?v=2");
  ASSERT_TRUE(RunUntilAnswered());

  EXPECT_EQ(CountOf("done"), 1u);
  EXPECT_EQ(CountOf("fail"), 0u);
  ASSERT_GT(CountOf("progress"), 0u);
  // Progress values may never fall and must end at exactly 100, and done must be the very last
  // call.
  int last = 0;
  for (const auto& call : calls()) {
    EXPECT_TRUE(call.on_renderer_thread) << call.function;
    if (call.function != "progress") continue;
    ASSERT_EQ(call.ints.size(), 1u);
    EXPECT_GE(call.ints[0], last);
    last = call.ints[0];
  }
  EXPECT_EQ(last, 100);
  EXPECT_EQ(calls().back().function, "done");
  // Only the URL's path reaches the mirrors, the query with it.
  EXPECT_EQ(TakeRequests(),
            (std::vector<std::string>{"/m1/hw/good.zip?v=2", "/m2/hw/good.zip?v=2"}));

  // A finished download leaves the unpacked folder named by the id, with the archive kept beside
  // it as <id>.zip.
  const std::string folder = homework_ + "/" + good_id_;
  EXPECT_EQ(GetHomeworkState(good_id_), folder);
  EXPECT_EQ(testing_support::ReadWholeFile(folder + "/story.html"), Story());
  EXPECT_EQ(testing_support::ReadWholeFile(folder + "/js/app.js"), "var a = 1;");
  EXPECT_EQ(testing_support::ReadWholeFile(folder + ".zip"), good_);
  // Neither the first mirror's temporary file nor the unpacking folder stays.
  EXPECT_EQ(HomeworkFolderNames(), (std::set<std::string>{good_id_, good_id_ + ".zip"}));
}

TEST_F(HomeworkDownloadTest, AMirrorAnsweringWithOtherBytesIsPassedOver) {
  // What a killed job of an earlier run left goes at the next job's start.
  fs::create_directories(homework_ + "/..a1B2c3/js");
  testing_support::WriteWholeFile(homework_ + "/..a1B2c3/js/app.js", "var a;");
  testing_support::WriteWholeFile(homework_ + "/" + damaged_id_ + ".zip1712345678.downloading",
                                  "partial");

  Download(good_id_, "https://page.example/hw/portal.zip");
  ASSERT_TRUE(RunUntilAnswered());
  EXPECT_EQ(CountOf("done"), 1u);
  EXPECT_EQ(CountOf("fail"), 0u);
  EXPECT_EQ(TakeRequests(), (std::vector<std::string>{"/m1/hw/portal.zip", "/m2/hw/portal.zip"}));
  const std::string folder = homework_ + "/" + good_id_;
  EXPECT_EQ(testing_support::ReadWholeFile(folder + "/story.html"), Story());
  EXPECT_EQ(testing_support::ReadWholeFile(folder + ".zip"), good_);
  EXPECT_EQ(HomeworkFolderNames(), (std::set<std::string>{good_id_, good_id_ + ".zip"}));
}

TEST_F(HomeworkDownloadTest, Failures) {
  // Each case must end in exactly one fail call; archive_kept and folder_made say whether <id>.zip
  // and the <id> folder still exist afterward.
  const struct Case {
    const char* label;
    std::string id;
    std::string url;
    bool done_undefined;
    bool archive_kept;
    bool folder_made;
  } cases[] = {
      {"an upper-case digest never matches",
       [&] {
         std::string id = good_id_;
         std::transform(id.begin(), id.end(), id.begin(), ::toupper);
         return id;
       }(),
       "https://p/hw/good.zip", false, false, false},
      {"every mirror fails", "none", "https://p/hw/none.zip", false, false, false},
      {"transfers cut short", "cut", "https://p/hw/cut.zip", false, false, false},
      {"no mirror gives the archive of the id", good_id_, "https://p/hw/wrong.zip", false, false,
       false},
      {"an archive with its digest but a damaged entry", damaged_id_, "https://p/hw/damaged.zip",
       false, true, false},
      {"a done argument that is undefined", good_id_, "https://p/hw/good.zip", true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ClearCalls();
    Download(c.id, c.url, "", c.done_undefined ? CefV8Value::CreateUndefined() : nullptr);
    // The wait is for fail alone, and the count checks below then catch any done call.
    ASSERT_TRUE(RunUntil([&] { return CountOf("fail") > 0; }));
    EXPECT_EQ(CountOf("fail"), 1u);
    EXPECT_EQ(CountOf("done"), 0u);
    const std::string folder = homework_ + "/" + c.id;
    EXPECT_EQ(fs::exists(folder + ".zip"), c.archive_kept);
    EXPECT_EQ(fs::exists(folder), c.folder_made);
    // No temporary file and no unpacking folder stays.
    for (const std::string& name : HomeworkFolderNames()) {
      EXPECT_EQ(name.find(".downloading"), std::string::npos) << name;
      // rfind at position 0 only tests whether the name starts with "..".
      EXPECT_NE(name.rfind("..", 0), 0u) << name;
    }
  }
}

TEST_F(HomeworkDownloadTest, RefusedIdsFailWithoutATransfer) {
  // A zero byte would cut the file names short of the id.
  using namespace std::string_literals;
  // These ids escape or nest paths (".", "..", slashes), hold a colon, are empty, or embed a zero
  // byte; the s suffix keeps that zero byte inside the string.
  for (const std::string& id : {"."s, ".."s, "a/b"s, "a\\b"s, "c:d"s, ""s, "c\0d"s}) {
    SCOPED_TRACE(id);
    ClearCalls();
    Download(id, "https://p/hw/good.zip");
    ASSERT_TRUE(RunUntil([&] { return CountOf("fail") > 0; }));
    EXPECT_EQ(CountOf("done"), 0u);
  }
  // Each job answered only after deciding, so no request can still come.
  EXPECT_TRUE(TakeRequests().empty());
}

TEST_F(HomeworkDownloadTest, ASecondDownloadOfARunningIdFails) {
  Download(good_id_, "https://p/hw/slow.zip", "first-");
  // Waiting until the first job's request is parked in the slow handler makes sure the id is taken
  // before the second call comes.
  ASSERT_TRUE(RunUntil([&] { return slow_gate_.waiting() > 0; }));
  Download(good_id_, "https://p/hw/good.zip", "second-");
  ASSERT_TRUE(RunUntilAnswered("second-"));
  EXPECT_EQ(CountOf("second-fail"), 1u);

  slow_gate_.Open();
  ASSERT_TRUE(RunUntilAnswered("first-"));
  EXPECT_EQ(CountOf("first-done"), 1u);
  EXPECT_EQ(CountOf("first-fail"), 0u);
  EXPECT_EQ(GetHomeworkState(good_id_), homework_ + "/" + good_id_);
  // The second call never asked a mirror.
  for (const std::string& request : TakeRequests())
    EXPECT_EQ(request.find("good.zip"), std::string::npos) << request;
}

TEST_F(HomeworkDownloadTest, AMirrorThatNeverAnswersFailsAndFreesTheId) {
  // Not a byte for 2 s fails a transfer.
  SetHomeworkTransferLimitsForTesting({10000, 1, 2});
  {
    // With the silent endpoint as the only mirror, the first job can fail only by stalling.
    ScopedEnv only_silent(kHomeworkMirrorsVariable, loopback_.Url("/silent"));
    Download(good_id_, "https://p/hw/good.zip", "first-");
    ASSERT_TRUE(RunUntilAnswered("first-"));
    EXPECT_EQ(CountOf("first-fail"), 1u);
  }
  // The stalled job let go of the id, and a stall moves on to the next mirror.
  ScopedEnv silent_first(kHomeworkMirrorsVariable,
                         loopback_.Url("/silent") + "," + loopback_.Url("/m2"));
  Download(good_id_, "https://p/hw/good.zip", "second-");
  ASSERT_TRUE(RunUntilAnswered("second-"));
  EXPECT_EQ(CountOf("second-done"), 1u);
  // Two parked requests, one from each job, show that the second job did try the silent mirror
  // before it got the archive from m2.
  EXPECT_TRUE(RunUntil([&] { return silent_gate_.waiting() == 2; }));
  EXPECT_EQ(GetHomeworkState(good_id_), homework_ + "/" + good_id_);
}

TEST_F(HomeworkDownloadTest, StateOfAFolder) {
  const std::string cache = data_dir_.path() + "/ZUMOVA/Partitions/zumova";
  // An absent id answers "", and the call leaves the homework folder existing and empty.
  EXPECT_EQ(GetHomeworkState("absent"), "");
  EXPECT_TRUE(fs::is_directory(homework_));
  EXPECT_TRUE(HomeworkFolderNames().empty());

  fs::create_directories(homework_ + "/ready");
  testing_support::WriteWholeFile(homework_ + "/ready/story.html", "s");
  EXPECT_EQ(GetHomeworkState("ready"), homework_ + "/ready");

  fs::create_directories(homework_ + "/half/js");
  testing_support::WriteWholeFile(homework_ + "/half/js/app.js", "a");
  testing_support::WriteWholeFile(homework_ + "/half.zip", "z");
  // A folder with its <id>.zip beside it and no story.html is treated as unfinished: the state is
  // "", the folder is removed and the archive is kept.
  EXPECT_EQ(GetHomeworkState("half"), "");
  EXPECT_FALSE(fs::exists(homework_ + "/half"));
  EXPECT_TRUE(fs::exists(homework_ + "/half.zip"));

  // Refused ids touch nothing, not even what they would name; nor does an
  // id that names an archive or a link rather than a folder of its own.
  fs::create_directories(homework_ + "/a/b");
  testing_support::WriteWholeFile(cache + "/kept.txt", "k");
  fs::create_directories(cache + "/elsewhere");
  testing_support::WriteWholeFile(cache + "/elsewhere/kept.txt", "k");
  // A link inside the homework folder points out into the cache; asking its state must neither
  // follow the link nor remove it.
  fs::create_directory_symlink(cache + "/elsewhere", homework_ + "/link");
  using namespace std::string_literals;
  for (const std::string& id :
       {"."s, ".."s, "a/b"s, "a\\b"s, "a:b"s, ""s, "a\0story"s, "half.zip"s, "link"s}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(GetHomeworkState(id), "");
  }
  EXPECT_TRUE(fs::exists(homework_ + "/a/b"));
  EXPECT_TRUE(fs::exists(homework_ + "/ready/story.html"));
  EXPECT_TRUE(fs::exists(homework_ + "/half.zip"));
  EXPECT_TRUE(fs::is_symlink(homework_ + "/link"));
  EXPECT_TRUE(fs::exists(cache + "/elsewhere/kept.txt"));
  EXPECT_TRUE(fs::exists(cache + "/kept.txt"));
}

TEST_F(HomeworkDownloadTest, ThePageReachesItThroughTheBridge) {
  CefRefPtr<MyV8Handler> handler =
      new MyV8Handler(nullptr, context_, "1.0.0.1", "channel", "{}", false, "{}");
  ASSERT_TRUE(context_->Enter());
  // Binds both names as globals on the test context through one handler, so every call below goes
  // through the page-facing bridge.
  for (const char* name : {"downloadHomework", "getHomeworkState"}) {
    context_->GetGlobal()->SetValue(name, CefV8Value::CreateFunction(name, handler),
                                    V8_PROPERTY_ATTRIBUTE_NONE);
  }
  context_->Exit();
  const std::string id = "'" + good_id_ + "'";
  auto text = [this](const std::string& code) {
    return Eval("String(" + code + ")")->GetStringValue().ToString();
  };

  // Called without an id, the getter answers undefined rather than a string.
  EXPECT_EQ(text("getHomeworkState()"), "undefined");
  EXPECT_EQ(text("getHomeworkState(" + id + ")"), "");
  // Null callbacks are accepted, and the call still answers undefined.
  EXPECT_EQ(text("downloadHomework(" + id + ", 'https://p/hw/good.zip', null, null)"), "undefined");
  Eval("var log = [];");
  EXPECT_EQ(text("downloadHomework(" + id +
                 ", 'https://p/hw/good.zip',"
                 " function(p) { log.push(p); }, function() { log.push('done'); },"
                 " function() { log.push('fail'); })"),
            "undefined");
  // indexOf gives -1 for each absent entry, so the sum moves off -2 as soon as done or fail is
  // logged.
  ASSERT_TRUE(RunUntil([&] { return text("log.indexOf('done') + log.indexOf('fail')") != "-2"; }));
  EXPECT_EQ(text("log[log.length - 1]"), "done");
  EXPECT_EQ(text("log.indexOf(100) >= 0"), "true");
  // The second argument plays no part in the answer.
  EXPECT_EQ(text("getHomeworkState(" + id + ", 'ignored')"), homework_ + "/" + good_id_);
}

TEST(HomeworkMirrorsTest, UrlPathAndMirrorSetting) {
  const std::pair<const char*, const char*> paths[] = {
      {"https://h/a/b.zip", "a/b.zip"},
      {"https://h/a/b.zip?x=1&y=/2", "a/b.zip?x=1&y=/2"},
      {"https://h//a///b.zip", "a/b.zip"},
      {"https://h", ""},
      {"b.zip", ""},
  };
  // Each URL maps to its path without the leading slash, with runs of slashes collapsed and the
  // query kept; a URL without a path or without a scheme gives "".
  for (const auto& [url, path] : paths) EXPECT_EQ(HomeworkUrlPath(url), path) << url;

  {
    // Entries are trimmed, empty ones are dropped, and a trailing slash is removed.
    ScopedEnv env(kHomeworkMirrorsVariable, " http://one/ ,, http://two");
    EXPECT_EQ(HomeworkMirrors(), (std::vector<std::string>{"http://one", "http://two"}));
  }
  {
    ScopedEnv env(kHomeworkMirrorsVariable, " , ");
    const std::vector<std::string> defaults = HomeworkMirrors();
    ASSERT_EQ(defaults.size(), 3u);
    for (const std::string& base : defaults) EXPECT_EQ(base.rfind("https://", 0), 0u) << base;
  }
}

}  // namespace
