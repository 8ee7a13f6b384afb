/*
 * Tests start_server and start_heart_beat on the fixture's settings: 0 for a start, 1 for a repeat
 * on the same server, -2 for a second server on the pipe, -1 when the dump folder cannot be made
 * or is not private, and nullptr from start_heart_beat whenever the start failed. Each outcome is
 * also checked by its exact log line.
 */
#include "crash_report/tests/server/server_fixture.h"
#include "platform/directory.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

using StartServerTest = ServerTest;

TEST_F(StartServerTest, AnExistingDumpFolderIsUsedUnchanged) {
  ASSERT_EQ(platform::CreateDirectory(dumps()), 0);
  testing_support::WriteWholeFile(dumps() + "/old.dmp", "old");
  // An existing folder with a file in it is accepted and the file left as is.
  EXPECT_EQ(server().start_server(dumps(), "http://collector/upload"), 0);
  EXPECT_EQ(testing_support::ReadWholeFile(dumps() + "/old.dmp"), "old");
  EXPECT_EQ(server().dump_folder(), dumps());
  EXPECT_EQ(server().upload_url(), "http://collector/upload");
}

TEST_F(StartServerTest, ANewDumpFolderIsPrivate) {
  EXPECT_EQ(server().start_server(dumps(), ""), 0);
  struct stat st {};
  ASSERT_EQ(::stat(dumps().c_str(), &st), 0);
  // Only the permission bits are compared: a new folder must be owner-only, 0700.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(StartServerTest, ADumpFolderThatCannotBeMadeStopsTheStart) {
  struct Case {
    const char* name;
    std::string folder;
  } cases[] = {{"a file in its place", folder_ / "file"},
               {"no parent", folder_ / "no/such"},
               {"a folder others can write into", folder_ / "open"},
               {"a link to a private folder", folder_ / "link"}};
  // A plain file where the folder should go.
  testing_support::WriteWholeFile(folder_ / "file", "x");
  // Dumps hold process memory: a folder whose files others may have placed
  // or may replace is not used.
  ASSERT_EQ(::mkdir((folder_ / "open").c_str(), 0700), 0);
  // chmod after mkdir, since the umask reduces mkdir's mode and would not reliably give 0777.
  ASSERT_EQ(::chmod((folder_ / "open").c_str(), 0777), 0);
  ASSERT_EQ(::mkdir((folder_ / "private").c_str(), 0700), 0);
  // A link to a 0700 folder is still refused, so the link itself is judged, not its target.
  ASSERT_EQ(::symlink((folder_ / "private").c_str(), (folder_ / "link").c_str()), 0);
  for (const Case& c : cases) {
    CrashReportServer server(settings_);
    EXPECT_EQ(server.start_server(c.folder, ""), -1) << c.name;
    EXPECT_EQ(server.start_heart_beat(), nullptr) << c.name;
  }
  // One line of each kind per failed case, four in all.
  EXPECT_EQ(log_.Count("Update:Unable to create dump directory\n"), 4u);
  EXPECT_EQ(log_.Count("Update:error, server not init yet!\n"), 4u);
}

TEST_F(StartServerTest, OnlyTheFirstServerOfAPipeStarts) {
  ASSERT_EQ(server().start_server(dumps(), ""), 0);
  // A second call on the same server returns 1 and logs that it exists.
  EXPECT_EQ(server().start_server(dumps(), ""), 1);
  EXPECT_EQ(log_.Count("Update:server exist already!\n"), 1u);

  CrashReportServer second(settings_);
  EXPECT_EQ(second.start_server(dumps(), ""), -2);
  EXPECT_EQ(log_.Count("Update:Unable to start server\xEF\xBC\x81\n"), 1u);
  EXPECT_EQ(second.start_heart_beat(), nullptr);
}

TEST_F(StartServerTest, TheHeartBeatStartsOnce) {
  // The first tick is an hour away, so no tick adds to the counts.
  settings_.heart_beat_due = std::chrono::hours(1);
  ASSERT_EQ(server().start_server(dumps(), ""), 0);
  ManualResetEvent* stop = server().start_heart_beat();
  ASSERT_NE(stop, nullptr);
  // A repeat call returns the same event and logs that the heart beat already started.
  EXPECT_EQ(server().start_heart_beat(), stop);
  EXPECT_EQ(log_.Count("Update:start heart beat success!\n"), 1u);
  EXPECT_EQ(log_.Count("Update:already started heart beat!\n"), 1u);
}

TEST_F(StartServerTest, TheUploadRequestOfAClientIsLogged) {
  ASSERT_EQ(server().start_server(dumps(), ""), 0);
  auto client = StartClient({"upload", "7"});
  EXPECT_TRUE(log_.WaitForPrefix("Update:OnClientUploadRequestCallback--> crash_id:7\n"));
  // The request is logged but queues no upload.
  EXPECT_EQ(server().pending_uploads(), 0);
}

TEST_F(StartServerTest, ATickWithoutServerStopsTheWait) {
  settings_.heart_beat_due = std::chrono::hours(1);
  ASSERT_EQ(server().start_server(dumps(), ""), 0);
  ManualResetEvent* stop = server().start_heart_beat();
  // Called directly with a null parameter, TimerRoutine sets the stop event and logs the null
  // case.
  server().TimerRoutine(nullptr);
  EXPECT_TRUE(stop->IsSet());
  EXPECT_EQ(log_.Count("Update:TimerRoutine lpParam is NULL\n"), 1u);
}

}  // namespace
