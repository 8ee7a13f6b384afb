// Homework downloads of a page in the running program, from mirrors the
// test serves on loopback: what failed attempts and dead jobs leave behind,
// and a mirror that answers with other bytes.

#include <sys/wait.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

#include "common/util/md5_util.h"
#include "subprocess/homework/homework_mirrors.h"
#include "subprocess/homework/tests/zip_builder.h"
#include "testing/support/handler_gate.h"
#include "testing/support/loopback_http_server.h"
#include "tests/main_program/program_fixture.h"
#include "tests/main_program/test_pages.h"

namespace fs = std::filesystem;

namespace {

// How a mirror answers for one file.
enum class Way {
  kWhole,  // 200 and the bytes
  kPortal,  // 200 and a page, as a captive portal does
  kCut,  // the bytes' length announced, half of them sent, then closed
  kHeld,  // nothing until the gate opens, then the bytes
};

const char kPortalPage[] = "<html><body>Sign in to use this network</body></html>";

// Three mirrors, "/m1", "/m2" and "/m3" of one loopback server, each
// answering "hw/<file>" as the test said, and 404 for anything else.
class Mirrors {
 public:
  Mirrors() {
    server_.server().Get(
        R"(/m(\d)/hw/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
          std::pair<Way, std::string> answer;
          {
            std::lock_guard<std::mutex> lock(mutex_);
            requests_.push_back(req.path);
            auto it = answers_.find({std::stoi(req.matches[1]), req.matches[2]});
            if (it == answers_.end()) {
              res.status = 404;
              return;
            }
            answer = it->second;
          }
          const std::string bytes = answer.second;
          switch (answer.first) {
            case Way::kHeld:
              held_.Wait();
              [[fallthrough]];
            case Way::kWhole:
              res.set_content(bytes, "application/zip");
              break;
            case Way::kPortal:
              res.set_content(kPortalPage, "text/html");
              break;
            case Way::kCut:
              res.set_content_provider(bytes.size(), "application/zip",
                                       [bytes](size_t offset, size_t, httplib::DataSink& sink) {
                                         if (offset > 0) return false;
                                         sink.write(bytes.data(), bytes.size() / 2);
                                         return true;
                                       });
              break;
          }
        });
    server_.Start();
  }
  // A held answer must not keep the server from stopping.
  ~Mirrors() { held_.Open(); }

  // Mirror `mirror` (1 to 3) answers "hw/<file>" the way `way`.
  void Serve(int mirror, const std::string& file, Way way, const std::string& bytes = "") {
    std::lock_guard<std::mutex> lock(mutex_);
    answers_[{mirror, file}] = {way, bytes};
  }
  std::string Bases() const {
    return server_.Url("/m1") + "," + server_.Url("/m2") + "," + server_.Url("/m3");
  }
  std::vector<std::string> Requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }
  testing_support::Gate& held() { return held_; }

 private:
  std::mutex mutex_;
  std::map<std::pair<int, std::string>, std::pair<Way, std::string>> answers_;
  std::vector<std::string> requests_;
  testing_support::Gate held_;
  // Last: it stops before what its handlers use goes.
  testing_support::LoopbackHttpServer server_;
};

struct Job {
  std::string key;
  std::string id;
  std::string file;
  bool overlap = false;
};

std::string JobsJson(const std::vector<Job>& jobs) {
  std::string json = "[";
  for (const Job& job : jobs) {
    if (json.size() > 1) json += ",";
    json += "{\"key\":\"" + job.key + "\",\"id\":\"" + job.id +
            "\",\"url\":\"https://school.example/hw/" + job.file +
            "\",\"overlap\":" + (job.overlap ? "true" : "false") + "}";
  }
  return json + "]";
}

std::set<std::string> Names(const std::string& folder) {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec))
    names.insert(entry.path().filename().string());
  return names;
}

std::vector<std::string> DownloadFiles(const std::string& folder) {
  std::vector<std::string> names;
  for (const std::string& name : Names(folder)) {
    if (name.find(".downloading") != std::string::npos) names.push_back(name);
  }
  return names;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class HomeworkPageTest : public PageProgramTest {
 protected:
  void SetUp() override {
    PageProgramTest::SetUp();
    homework_ = sandbox_->cache_dir() + "/homework";
    log_ = sandbox_->cache_dir() + "/debug.log";
    good_ = Archive("good");
  }

  // A homework archive whose story names `tag`.
  std::string Archive(const std::string& tag, const std::string& padding = "") {
    return BuildZip({Deflated("story.html", "<html><body>" + tag + "</body></html>"),
                     Deflated("js/app.js", "var homework = '" + tag + "';"),
                     Stored("media/padding.bin", padding)});
  }
  // The id of an archive: its MD5 digest.
  std::string IdOf(const std::string& bytes) {
    const std::string path = sandbox_->root() + "/digest";
    std::ofstream(path, std::ios::binary) << bytes;
    return FileMd5Hex(path);
  }

  // Starts the program (or `program`, which execs it) on the homework page
  // with `jobs` and the test's mirrors; answers its pid once its window shows.
  pid_t Start(const std::vector<Job>& jobs, const std::string& program = "") {
    const std::string render = sandbox_->UsePrivateRenderFolder();
    sandbox_->WriteConfig(
        PageConfig(InstallPage(render, "homework.html", {{"JOBS", JobsJson(jobs)}})));
    sandbox_->SetEnv(kHomeworkMirrorsVariable, mirrors_.Bases());
    const pid_t pid = sandbox_->Start(program);
    window_ = WaitForWindowOf(pid);
    return pid;
  }
  bool WaitForReport(const std::string& key) {
    return WaitFor([&] { return PageReport(log_, key).has_value(); }, 60000);
  }
  void CloseCleanly(pid_t pid) {
    const std::optional<int> status = CloseAndWait(pid, window_);
    ASSERT_TRUE(status.has_value()) << Diagnostics(pid);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << Diagnostics(pid);
  }

  Mirrors mirrors_;
  std::string homework_, log_, good_;
  platform::X11WindowId window_ = 0;
};

TEST_F(HomeworkPageTest, AWrongOrCutShortMirrorLeavesNothingBehind) {
  const std::string good_id = IdOf(good_);
  const std::string other = Archive("other");
  // The first mirror is a captive portal; the second has the archive.
  mirrors_.Serve(1, "portal.zip", Way::kPortal);
  mirrors_.Serve(2, "portal.zip", Way::kWhole, good_);
  mirrors_.Serve(3, "portal.zip", Way::kWhole, good_);
  for (int mirror : {1, 2, 3}) mirrors_.Serve(mirror, "cut.zip", Way::kCut, other);

  const pid_t pid = Start({{"portal", good_id, "portal.zip"}, {"cut", IdOf(other), "cut.zip"}});
  ASSERT_NE(window_, 0u) << Diagnostics(pid);
  ASSERT_TRUE(WaitForReport("cut")) << Diagnostics(pid);

  EXPECT_EQ(PageReport(log_, "portal"), "done");
  EXPECT_EQ(PageReport(log_, "cut"), "fail");
  EXPECT_EQ(mirrors_.Requests(),
            (std::vector<std::string>{"/m1/hw/portal.zip", "/m2/hw/portal.zip", "/m1/hw/cut.zip",
                                      "/m2/hw/cut.zip", "/m3/hw/cut.zip"}));
  // The portal's page is gone with the three cut attempts' files: only the
  // homework and its archive are left.
  EXPECT_EQ(Names(homework_), (std::set<std::string>{good_id, good_id + ".zip"}));
  EXPECT_EQ(ReadAll(homework_ + "/" + good_id + "/story.html"), "<html><body>good</body></html>");
  EXPECT_EQ(ReadAll(homework_ + "/" + good_id + ".zip"), good_);
  CloseCleanly(pid);
}

TEST_F(HomeworkPageTest, WhatAnEarlierRunLeftGoesAndALiveDownloadKeepsItsFile) {
  const std::string good_id = IdOf(good_);
  const std::string live = Archive("live");
  const std::string live_id = IdOf(live);
  // What a run killed during a download and during an unpack left, named
  // as the program names them; the killed unpack's folder holds a link out.
  fs::create_directories(homework_);
  const std::string earlier = std::to_string(std::time(nullptr) - 3600);
  const std::string staging_name = ".." + std::string(24, '_') + "Q7x2Lm";
  const std::set<std::string> dead = {live_id + ".zip" + earlier + ".downloading",
                                      good_id + ".zip" + earlier + "-1.downloading", staging_name};
  std::ofstream(homework_ + "/" + live_id + ".zip" + earlier + ".downloading") << "partial";
  std::ofstream(homework_ + "/" + good_id + ".zip" + earlier + "-1.downloading") << "partial";
  const std::string staging = homework_ + "/" + staging_name;
  fs::create_directories(staging + "/js");
  std::ofstream(staging + "/js/app.js") << "var half;";
  const std::string outside = sandbox_->root() + "/outside";
  fs::create_directories(outside);
  std::ofstream(outside + "/keep.txt") << "keep";
  fs::create_directory_symlink(outside, staging + "/escape");
  std::ofstream(homework_ + "/notes.txt") << "mine";

  mirrors_.Serve(1, "live.zip", Way::kHeld, live);
  mirrors_.Serve(1, "good.zip", Way::kWhole, good_);
  testing_support::OpenOnExit open_held{&mirrors_.held()};
  // The live download holds its mirror; the second job starts once it runs.
  const pid_t pid = Start({{"live", live_id, "live.zip", true}, {"fresh", good_id, "good.zip"}});
  ASSERT_NE(window_, 0u) << Diagnostics(pid);
  ASSERT_TRUE(WaitForReport("fresh")) << Diagnostics(pid);

  EXPECT_EQ(PageReport(log_, "fresh"), "done");
  EXPECT_EQ(mirrors_.held().waiting(), 1);
  EXPECT_FALSE(PageReport(log_, "live").has_value());
  const std::set<std::string> names = Names(homework_);
  for (const std::string& name : dead) EXPECT_EQ(names.count(name), 0u) << name;
  EXPECT_EQ(ReadAll(outside + "/keep.txt"), "keep");
  EXPECT_EQ(ReadAll(homework_ + "/notes.txt"), "mine");
  const std::vector<std::string> partial = DownloadFiles(homework_);
  ASSERT_EQ(partial.size(), 1u);
  EXPECT_TRUE(std::regex_match(partial[0], std::regex(live_id + R"(\.zip\d+\.downloading)")))
      << partial[0];

  mirrors_.held().Open();
  ASSERT_TRUE(WaitForReport("live")) << Diagnostics(pid);
  EXPECT_EQ(PageReport(log_, "live"), "done");
  EXPECT_EQ(ReadAll(homework_ + "/" + live_id + "/story.html"), "<html><body>live</body></html>");
  EXPECT_EQ(Names(homework_), (std::set<std::string>{good_id, good_id + ".zip", live_id,
                                                     live_id + ".zip", "notes.txt"}));
  CloseCleanly(pid);
}

// A homework whose archive names one file twice, in two spellings (a Windows
// path and a Unix one; a Chinese Windows name and its flagged UTF-8 twin):
// the page gets the homework, the first entry's file and every other entry,
// and the program's log says what was refused.
TEST_F(HomeworkPageTest, TwoSpellingsOfOneFileStillDeliverTheHomework) {
  TestEntry utf8 = Stored("中文.txt", "utf-8");
  utf8.utf8_name = true;
  const std::string twice =
      BuildZip({Deflated("story.html", "<html><body>twice</body></html>"),
                Stored("a/b.txt", "slash"), Stored("a\\b.txt", "backslash"),
                Stored("\xD6\xD0\xCE\xC4.txt", "gbk"), utf8, Stored("after.txt", "after")});
  const std::string id = IdOf(twice);
  mirrors_.Serve(1, "twice.zip", Way::kWhole, twice);

  const pid_t pid = Start({{"twice", id, "twice.zip"}});
  ASSERT_NE(window_, 0u) << Diagnostics(pid);
  ASSERT_TRUE(WaitForReport("twice")) << Diagnostics(pid);

  EXPECT_EQ(PageReport(log_, "twice"), "done") << Diagnostics(pid);
  const std::string folder = homework_ + "/" + id;
  const std::optional<std::string> state = PageReport(log_, "twice.state");
  ASSERT_TRUE(state.has_value());
  EXPECT_EQ(fs::path(*state).lexically_normal(), fs::path(folder).lexically_normal());
  EXPECT_EQ(ReadAll(folder + "/story.html"), "<html><body>twice</body></html>");
  EXPECT_EQ(ReadAll(folder + "/a/b.txt"), "slash");
  EXPECT_EQ(ReadAll(folder + "/中文.txt"), "gbk");
  EXPECT_EQ(ReadAll(folder + "/after.txt"), "after");
  size_t files = 0;
  for (const auto& f : fs::recursive_directory_iterator(folder)) files += f.is_regular_file();
  EXPECT_EQ(files, 4u);
  const std::string log = ReadAll(log_);
  EXPECT_NE(log.find("unzip refuses an entry naming an earlier entry's file: a/b.txt"),
            std::string::npos)
      << Diagnostics(pid);
  EXPECT_NE(log.find("unzip refuses an entry naming an earlier entry's file: 中文.txt"),
            std::string::npos)
      << Diagnostics(pid);
  CloseCleanly(pid);
}

// The homework folder on a 1 MiB tmpfs of the program's own: a homework
// larger than the disk fails on every mirror, yet leaves the room it took.
TEST_F(HomeworkPageTest, OnAFullDiskAFailedHomeworkLeavesRoomForTheNext) {
  const std::string probe = sandbox_->root() + "/probe";
  fs::create_directories(probe);
  const std::string mount_small_disk = "mount -t tmpfs -o size=1m zumova-homework";
  if (std::system(("unshare --mount sh -c '" + mount_small_disk + " " + probe + "' >/dev/null 2>&1")
                      .c_str()) != 0) {
    GTEST_SKIP() << "no tmpfs can be mounted here (needs unshare and the right to mount)";
  }
  fs::create_directories(homework_);
  const std::string start = sandbox_->root() + "/start-on-a-small-disk";
  std::ofstream(start) << "#!/bin/sh\nexec unshare --mount sh -c '" << mount_small_disk
                       << " \"$0\" && exec \"$1\"' " << homework_ << " " << sandbox_->program_dir()
                       << "/zumova-pages\n";
  fs::permissions(start, fs::perms::owner_all);

  std::string noise(1536 * 1024, '\0');
  std::mt19937 random(29);
  for (char& c : noise) c = static_cast<char>(random());
  const std::string big = Archive("big", noise);
  const std::string big_id = IdOf(big);
  const std::string small_id = IdOf(good_);
  for (int mirror : {1, 2, 3}) mirrors_.Serve(mirror, "big.zip", Way::kWhole, big);
  mirrors_.Serve(1, "small.zip", Way::kWhole, good_);

  const pid_t pid = Start({{"big", big_id, "big.zip"},
                           {"small", small_id, "small.zip"},
                           {"big-again", big_id, "big.zip"}},
                          start);
  ASSERT_NE(window_, 0u) << Diagnostics(pid);
  ASSERT_TRUE(WaitForReport("big-again")) << Diagnostics(pid);

  EXPECT_EQ(PageReport(log_, "big"), "fail");
  EXPECT_EQ(PageReport(log_, "small"), "done");
  EXPECT_EQ(PageReport(log_, "big-again"), "fail");
  // The program's view of its homework folder: on its own tmpfs.
  const std::string seen = "/proc/" + std::to_string(pid) + "/root" + homework_;
  EXPECT_EQ(Names(seen), (std::set<std::string>{small_id, small_id + ".zip"}));
  EXPECT_EQ(ReadAll(seen + "/" + small_id + "/story.html"), "<html><body>good</body></html>");
  EXPECT_TRUE(Names(homework_).empty());  // nothing reached the real disk
  CloseCleanly(pid);
}

}  // namespace
