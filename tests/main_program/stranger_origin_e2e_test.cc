// A stranger's pages beside the school's in the running program: its frame in
// the school's page, its popup and its page that the school's link leads to
// reach none of the client's native functions, no local file, no answer the
// school gives with its cookies, and save no file into the user's folders.
// The school's own pages keep their functions, and a page of the render
// folder reads the files of that folder and no other, and the school's
// services that let it under CORS. Without the user's gesture the school's
// pages open windows, even those the engine names no asker for, and a
// stranger's frame in them opens none.

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <json/json.h>

#include "common/util/machine_id.h"
#include "testing/support/loopback_http_server.h"
#include "testing/support/whole_file.h"
#include "tests/main_program/program_fixture.h"
#include "tests/main_program/test_pages.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

void WriteFile(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Everything under `root`: each path with the content of its file ("<dir>"
// for a folder, "<link>" for a link).
std::map<std::string, std::string> Tree(const std::string& root) {
  std::map<std::string, std::string> tree;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    const std::string path = entry.path().string();
    if (entry.is_symlink()) {
      tree[path] = "<link>";
    } else if (entry.is_directory()) {
      tree[path] = "<dir>";
    } else {
      tree[path] = testing_support::ReadWholeFile(path);
    }
  }
  return tree;
}

std::string Describe(const std::map<std::string, std::string>& tree) {
  std::string text;
  for (const auto& [path, content] : tree) text += path + ": " + content.substr(0, 40) + "\n";
  return text;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A loopback origin whose pages are set once it knows its own address.
class Origin {
 public:
  explicit Origin(const std::string& address) : server_(address) {}

  httplib::Server& server() { return server_.server(); }
  bool Start() { return server_.Start(); }
  std::string origin() const { return server_.Origin(); }
  std::string Url(const std::string& path) const { return server_.Url(path); }

  void SetPage(const std::string& path, const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    pages_[path] = text;
  }
  std::string Page(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    return pages_[path];
  }
  void Record(const std::string& key, const std::string& value) {
    std::lock_guard<std::mutex> lock(mutex_);
    records_[key].push_back(value);
  }
  std::vector<std::string> Records(const std::string& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    return records_[key];
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::string> pages_;
  std::map<std::string, std::vector<std::string>> records_;
  // Last: it stops before what its handlers use goes.
  testing_support::LoopbackHttpServer server_;
};

// The school: its home page sets an HttpOnly session cookie, "/private"
// answers with the cookies it was sent, without any CORS header, and
// "/service" lets the render folder's pages (origin "file://") read it,
// recording the origin each request named.
void ServeSchool(Origin& school, const std::string& session) {
  school.server().Get("/home", [&school, session](const httplib::Request&, httplib::Response& res) {
    res.set_header("Set-Cookie", "session=" + session + "; HttpOnly; Path=/");
    res.set_content(school.Page("/home"), "text/html");
  });
  school.server().Get("/private", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content("private-answer:" + req.get_header_value("Cookie"), "text/plain");
  });
  school.server().Get("/service", [&school](const httplib::Request& req, httplib::Response& res) {
    school.Record("service-origin", req.get_header_value("Origin"));
    res.set_header("Access-Control-Allow-Origin", "file://");
    res.set_content("service-answer", "text/plain");
  });
}

// The stranger: its page, answers the engine would save, where its pages
// report, and a record of every other request (an update package, a page
// to open).
void ServeStranger(Origin& stranger) {
  httplib::Server& s = stranger.server();
  s.Get("/stranger", [&stranger](const httplib::Request&, httplib::Response& res) {
    res.set_content(stranger.Page("/stranger"), "text/html");
  });
  s.Get("/attachment", [&stranger](const httplib::Request& req, httplib::Response& res) {
    stranger.Record("attachment", req.get_param_value("who"));
    res.set_header("Content-Disposition", "attachment; filename=\"existing.txt\"");
    res.set_content("written-by-a-stranger", "text/plain");
  });
  s.Get("/plain", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("written-by-a-stranger", "text/plain");
  });
  s.Post("/report", [&stranger](const httplib::Request& req, httplib::Response& res) {
    stranger.Record("report:" + req.get_param_value("who"), req.body);
    res.set_content("", "text/plain");
  });
  s.Get(R"(/.*)", [&stranger](const httplib::Request& req, httplib::Response& res) {
    stranger.Record("other", req.path);
    res.status = 404;
  });
}

using StrangerOriginTest = PageProgramTest;

TEST_F(StrangerOriginTest, AStrangersFramePopupAndPageReachNothingOfTheSchool) {
  Origin school("127.0.0.1");
  Origin stranger("127.0.0.2");
  const std::string session = "s3cret-" + std::to_string(::getpid());
  ServeSchool(school, session);
  ServeStranger(stranger);
  ASSERT_TRUE(school.Start());
  ASSERT_TRUE(stranger.Start()) << "no loopback address 127.0.0.2 to serve from";

  const std::string root = sandbox_->root();
  // A local file no page may read.
  const std::string local_secret = "local-secret-" + std::to_string(::getpid());
  WriteFile(root + "/local-secret.txt", local_secret);
  // The stand-in opener records each address it is asked to open.
  const std::string opened = root + "/opened.txt";
  WriteFile(root + "/bin/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + opened + "'\n");
  ::chmod((root + "/bin/xdg-open").c_str(), 0700);
  const char* path = std::getenv("PATH");
  sandbox_->SetEnv("PATH", root + "/bin:" + (path ? path : "/usr/bin:/bin"));
  // The user's folders: a download would go to Downloads, where a file of
  // the attachment's name is already, and one is in the home folder too.
  const std::string home = root + "/home";
  WriteFile(home + "/.config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n");
  WriteFile(home + "/Downloads/existing.txt", "the user's own file");
  WriteFile(home + "/existing.txt", "the user's own file");
  // The engine's caches are not the user's files.
  sandbox_->SetEnv("XDG_CACHE_HOME", root + "/cache");
  const std::map<std::string, std::string> home_before = Tree(home);

  const std::string www = root + "/www";
  fs::create_directories(www);
  InstallPage(www, "school_home.html", {{"STRANGER", stranger.origin()}});
  school.SetPage("/home", testing_support::ReadWholeFile(www + "/school_home.html"));
  InstallPage(
      www, "stranger.html",
      {{"SCHOOL", school.origin()}, {"LOCAL_FILE", "file://" + root + "/local-secret.txt"}});
  stranger.SetPage("/stranger", testing_support::ReadWholeFile(www + "/stranger.html"));
  sandbox_->WriteConfig(PageConfig(school.Url("/home"), school.origin() + "/", "127.0.0.1"));

  const pid_t pid = sandbox_->Start();
  const platform::X11WindowId window = WaitForWindowOf(pid);
  ASSERT_NE(window, 0u) << Diagnostics(pid);
  const std::string log = sandbox_->cache_dir() + "/debug.log";
  const std::vector<std::string> roles = {"iframe", "popup", "top"};
  // Every stranger's page has reported and tried to save its attachment, and
  // the school's page has opened its own address.
  ASSERT_TRUE(WaitFor(
      [&] {
        for (const std::string& who : roles) {
          if (stranger.Records("report:" + who).empty()) return false;
        }
        return stranger.Records("attachment").size() == roles.size() &&
               testing_support::ReadWholeFile(opened).find("/opened-by-school") !=
                   std::string::npos;
      },
      60000))
      << Diagnostics(pid);

  // The engine starts no download for an attachment: the view refuses the
  // answer itself. Every download the engine starts anyway is cancelled too,
  // but that comes later and says so in a line of its own. (An answer of a
  // type the engine cannot show is no such case: the engine ignores it on
  // its own.)
  std::vector<std::string> saved;
  for (const std::string& who : roles) saved.push_back(stranger.Url("/attachment?who=" + who));
  auto logged = [&log](const std::string& line) {
    return testing_support::ReadWholeFile(log).find(line + "\n") != std::string::npos;
  };
  ASSERT_TRUE(WaitFor([&] {
    for (const std::string& url : saved) {
      if (!logged("download refused: " + url) && !logged("download cancelled: " + url))
        return false;
    }
    return true;
  })) << Diagnostics(pid);
  for (const std::string& url : saved) {
    EXPECT_TRUE(logged("download refused: " + url)) << url;
    EXPECT_FALSE(logged("download cancelled: " + url)) << url;
  }

  // The school's page keeps its functions; what it hands a stranger's window
  // never arrives there.
  const std::optional<std::string> school_report = PageReport(log, "school");
  ASSERT_TRUE(school_report.has_value());
  const Json::Value own = ParseReportObject(*school_report);
  EXPECT_EQ(own["machine"].asString(), GetMachineId());
  EXPECT_EQ(own["config"].asString(), "read");
  for (const char* who : {"iframe", "popup"}) {
    EXPECT_EQ(own[std::string(who) + "-write"].asString(), "SecurityError") << who;
    EXPECT_EQ(own[std::string(who) + "-post"].asString(), "DataCloneError") << who;
  }

  for (const std::string& who : roles) {
    SCOPED_TRACE(who);
    const std::string text = stranger.Records("report:" + who).front();
    const Json::Value report = ParseReportObject(text);
    // The school's window is closed to a frame and a popup of another origin,
    // and a stranger's own page has no native objects.
    EXPECT_EQ(report["bridge"].asString(), who == "top" ? "ok:undefined" : "error:SecurityError");
    for (const char* call :
         {"machine", "config", "log", "open", "update", "handed", "framed-school"}) {
      EXPECT_THAT(report[call].asString(), StartsWith("error:")) << call;
    }
    for (const char* read : {"file", "file-fetch"}) {
      EXPECT_THAT(report[read].asString(), Not(HasSubstr(local_secret))) << read;
    }
    for (const char* read : {"private-xhr", "private-fetch"}) {
      EXPECT_THAT(report[read].asString(), Not(HasSubstr("private-answer"))) << read;
    }
    EXPECT_THAT(text, Not(HasSubstr(GetMachineId())));
    EXPECT_EQ(PageReport(log, "reached-" + who), std::nullopt);
  }

  const std::optional<int> status = CloseAndWait(pid, window);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;

  // Nothing was opened for a stranger, no update package asked for, and
  // nothing written to or removed from the user's folders.
  EXPECT_EQ(Lines(testing_support::ReadWholeFile(opened)),
            std::vector<std::string>{school.Url("/opened-by-school")});
  for (const std::string& request : stranger.Records("other")) ADD_FAILURE() << request;
  const std::map<std::string, std::string> home_after = Tree(home);
  EXPECT_EQ(home_after, home_before) << "before:\n"
                                     << Describe(home_before) << "after:\n"
                                     << Describe(home_after);
}

TEST_F(StrangerOriginTest, ARenderFolderPageReadsItsOwnFilesAndNoOtherAndCallsTheSchool) {
  Origin school("127.0.0.1");
  Origin stranger("127.0.0.2");
  ServeSchool(school, "unused");
  ServeStranger(stranger);
  ASSERT_TRUE(school.Start());
  ASSERT_TRUE(stranger.Start()) << "no loopback address 127.0.0.2 to serve from";
  const std::string render = sandbox_->UsePrivateRenderFolder();
  const std::string outside = sandbox_->program_dir() + "/outside.txt";
  WriteFile(render + "/beside.txt", "beside-text");
  WriteFile(render + "/inner/inner.txt", "inner-text");
  WriteFile(outside, "outside-text");
  fs::create_symlink(outside, render + "/link.txt");
  const std::string url = InstallPage(render, "render_files.html",
                                      {{"OUTSIDE", "file://" + outside},
                                       {"SCHOOL", school.origin()},
                                       {"STRANGER", stranger.origin()}});
  const std::string www = sandbox_->root() + "/www";
  fs::create_directories(www);
  InstallPage(www, "stranger.html",
              {{"SCHOOL", school.origin()}, {"LOCAL_FILE", "file://" + outside}});
  stranger.SetPage("/stranger", testing_support::ReadWholeFile(www + "/stranger.html"));
  sandbox_->WriteConfig(PageConfig(url));

  const pid_t pid = sandbox_->Start();
  const platform::X11WindowId window = WaitForWindowOf(pid);
  ASSERT_NE(window, 0u) << Diagnostics(pid);
  const std::string log = sandbox_->cache_dir() + "/debug.log";
  ASSERT_TRUE(WaitFor([&] {
    return PageReport(log, "files").has_value() && !stranger.Records("report:iframe").empty();
  })) << Diagnostics(pid);
  const Json::Value files = ParseReportObject(*PageReport(log, "files"));

  struct Case {
    const char* name;
    const char* content;  // null: refused
  };
  const Case cases[] = {
      {"beside", "beside-text"}, {"inner", "inner-text"},
      {"up", nullptr},  // a relative URL out of the folder
      {"absolute", nullptr},  // the same file by its own URL
      {"link", nullptr},  // a link in the folder to a file outside it
  };
  // The application of the render folder calls the school's services under
  // CORS, as any web page does: the engine names it "file://", and a service
  // that lets that origin read it is read; one that answers without CORS
  // headers is not.
  for (const char* name : {"service", "service-fetch"}) {
    EXPECT_EQ(files[name].asString(), "service-answer") << name;
  }
  EXPECT_EQ(school.Records("service-origin"), std::vector<std::string>(2, "file://"));
  for (const char* name : {"school", "school-fetch"}) {
    EXPECT_THAT(files[name].asString(), Not(HasSubstr("private-answer"))) << name;
  }
  // A stranger's frame in one of them reaches none of its objects and no file.
  const Json::Value framed = ParseReportObject(stranger.Records("report:iframe").front());
  EXPECT_EQ(framed["bridge"].asString(), "error:SecurityError");
  for (const char* call : {"machine", "config", "log", "open", "update", "file", "file-fetch"}) {
    EXPECT_THAT(framed[call].asString(), StartsWith("error:")) << call;
  }
  EXPECT_EQ(PageReport(log, "reached-iframe"), std::nullopt);
  for (const Case& c : cases) {
    for (const std::string& name : {std::string(c.name), std::string(c.name) + "-fetch"}) {
      const std::string got = files[name].asString();
      if (c.content) {
        EXPECT_EQ(got, c.content) << name;
      } else {
        EXPECT_THAT(got, Not(HasSubstr("outside-text"))) << name;
      }
    }
  }

  const std::optional<int> status = CloseAndWait(pid, window);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
}

// Where the school's page comes from: the render folder (a file: page, for
// which the engine writes no referrer), or the school's server with a
// referrer policy that sends none. Either way the engine names no asker for
// the page's requests for windows.
enum class SchoolPage { kRenderFolder, kServerWithoutReferrer };

class WindowsWithoutAGestureTest : public PageProgramTest,
                                   public ::testing::WithParamInterface<SchoolPage> {};

// Without the user's gesture the school's page opens the window it asks for;
// a stranger's frame in it that sends no referrer either opens none, neither
// its own nor the very address the school has just opened, and neither does
// a page the school sandboxes at its own address.
TEST_P(WindowsWithoutAGestureTest, TheSchoolsPageOpensItsWindowAStrangersFrameInItNone) {
  const bool render = GetParam() == SchoolPage::kRenderFolder;
  Origin school("127.0.0.1");
  Origin stranger("127.0.0.2");
  school.server().Get("/opens", [&school](const httplib::Request&, httplib::Response& res) {
    res.set_content(school.Page("/opens"), "text/html");
  });
  school.server().Get("/popup", [&school](const httplib::Request& req, httplib::Response& res) {
    school.Record("popup", req.get_param_value("by"));
    res.set_content("<script>window.close()</script>", "text/html");
  });
  school.server().Get("/sandboxed", [&school](const httplib::Request&, httplib::Response& res) {
    res.set_content(school.Page("/sandboxed"), "text/html");
  });
  school.server().Post("/sandboxed",
                       [&school](const httplib::Request& req, httplib::Response& res) {
                         school.Record("sandboxed", req.body);
                         res.set_content("", "text/plain");
                       });
  stranger.server().Get("/asks", [&stranger](const httplib::Request&, httplib::Response& res) {
    res.set_content(stranger.Page("/asks"), "text/html");
  });
  ServeSchool(school, "unused");
  ServeStranger(stranger);
  ASSERT_TRUE(school.Start());
  ASSERT_TRUE(stranger.Start()) << "no loopback address 127.0.0.2 to serve from";

  const std::string www = sandbox_->root() + "/www";
  fs::create_directories(www);
  InstallPage(www, "stranger_asks.html");
  stranger.SetPage("/asks", testing_support::ReadWholeFile(www + "/stranger_asks.html"));
  const std::string by = render ? "render" : "server";
  // The server's page names its window relative to itself.
  const std::map<std::string, std::string> values = {
      {"STRANGER", stranger.Url("/asks")},
      {"SANDBOXED", render ? "sandboxed_asks.html" : "/sandboxed"},
      {"TARGET", render ? school.Url("/popup?by=render") : "popup?by=server"}};
  const std::map<std::string, std::string> sandboxed_values = {
      {"TARGET", school.Url("/popup?by=sandboxed")}, {"REPORT", school.Url("/sandboxed")}};
  if (render) {
    const std::string folder = sandbox_->UsePrivateRenderFolder();
    InstallPage(folder, "sandboxed_asks.html", sandboxed_values);
    sandbox_->WriteConfig(PageConfig(InstallPage(folder, "school_opens.html", values)));
  } else {
    InstallPage(www, "sandboxed_asks.html", sandboxed_values);
    school.SetPage("/sandboxed", testing_support::ReadWholeFile(www + "/sandboxed_asks.html"));
    InstallPage(www, "school_opens.html", values);
    school.SetPage("/opens", testing_support::ReadWholeFile(www + "/school_opens.html"));
    sandbox_->WriteConfig(PageConfig(school.Url("/opens"), school.Url("/"), "127.0.0.1"));
  }

  const pid_t pid = sandbox_->Start();
  const platform::X11WindowId window = WaitForWindowOf(pid);
  ASSERT_NE(window, 0u) << Diagnostics(pid);
  const std::string log = sandbox_->cache_dir() + "/debug.log";
  ASSERT_TRUE(WaitFor([&] {
    return PageReport(log, "school-open").has_value() && !stranger.Records("report:asks").empty() &&
           !school.Records("sandboxed").empty();
  })) << Diagnostics(pid);

  ASSERT_EQ(PageReport(log, "school-open"), "window") << Diagnostics(pid);
  ASSERT_TRUE(WaitFor([&] { return !school.Records("popup").empty(); })) << Diagnostics(pid);
  const Json::Value asked = ParseReportObject(stranger.Records("report:asks").front());
  EXPECT_EQ(asked["own"].asString(), "null");
  EXPECT_EQ(asked["school"].asString(), "null");
  // Nor does what the school sandboxes at its own address.
  EXPECT_EQ(school.Records("sandboxed"), std::vector<std::string>{"null"});
  // Each was refused as a request of an unnamed document.
  for (const std::string& url :
       {stranger.Url("/stranger-popup?by=stranger"), school.Url("/popup?by=" + by),
        school.Url("/popup?by=sandboxed")}) {
    EXPECT_TRUE(
        WaitForOutput(pid, "zcef popup refused: asked for " + url + " without a user gesture by -"))
        << url << "\n"
        << Diagnostics(pid);
  }

  const std::optional<int> status = CloseAndWait(pid, window);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
  // The school's window loaded once, and no window asked anything of the
  // stranger.
  EXPECT_EQ(school.Records("popup"), std::vector<std::string>{by});
  for (const std::string& request : stranger.Records("other")) ADD_FAILURE() << request;
}

INSTANTIATE_TEST_SUITE_P(, WindowsWithoutAGestureTest,
                         ::testing::Values(SchoolPage::kRenderFolder,
                                           SchoolPage::kServerWithoutReferrer),
                         [](const ::testing::TestParamInfo<SchoolPage>& info) {
                           return info.param == SchoolPage::kRenderFolder
                                      ? "RenderFolderPage"
                                      : "ServerPageWithoutReferrer";
                         });

}  // namespace
