/*
 * Tests HttpDownloader::Download against a loopback HTTP server set up in SetUp, with one route
 * for each kind of answer: a good body, error statuses, redirects, a body cut short, oversized
 * headers and a body of unannounced length. Each download is checked on three things: the code
 * returned (0, -1, or a libcurl CURLcode), whether the target then holds the whole body, and
 * whether any ".downloading" temporary file is left in the folder. Other tests cover how
 * DownloadTargetOf parses temporary names, the lock held on the temporary file during a transfer,
 * the progress callback's totals, and the byte cap kept by AppendResponseHeader.
 */
#include "subprocess/homework/http_downloader.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "platform/file_lock.h"
#include "subprocess/homework/response_headers.h"
#include "testing/support/full_disk.h"
#include "testing/support/loopback_http_server.h"
#include "testing/support/temp_folder.h"
#include "testing/support/whole_file.h"

namespace {

// Every route that sends a body sends these bytes, so a good download is checked against this one
// value. At 100000 bytes, /cut stops after 50000 of them and the full-disk child's quota of a
// quarter (25000 bytes) is used up before the body ends.
const std::string kBody(100000, 'z');

// The names in `folder` that end in ".downloading".
std::vector<std::string> Leftovers(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    // ".downloading" is 12 characters long, so the strict comparison leaves out a name made of the
    // suffix alone.
    if (name.size() > 12 && name.substr(name.size() - 12) == ".downloading") names.push_back(name);
  }
  return names;
}

// Routes must be registered before loopback_.Start(), which is why they are all added in SetUp and
// Start is its last step.
class HttpDownloaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& s = loopback_.server();
    s.Get("/ok", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(kBody, "application/zip");
    });
    s.Get("/missing", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
    s.Get("/empty", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
    s.Get("/moved",
          [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/ok", 302); });
    s.Get("/loop",
          [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop", 302); });
    s.Get("/elsewhere", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("file:///etc/passwd", 302);
    });
    // Announces the whole body, sends half of it and hangs up.
    s.Get("/cut", [](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(kBody.size(), "application/zip",
                               [](size_t offset, size_t, httplib::DataSink& sink) {
                                 // The provider is called again with offset equal to the bytes
                                 // already sent. Refusing any second call stops the response after
                                 // kBody.size() / 2 of the kBody.size() bytes it announced, so the
                                 // client sees a short body; the cases expect CURLE_PARTIAL_FILE.
                                 if (offset > 0) return false;
                                 sink.write(kBody.data(), kBody.size() / 2);
                                 return true;
                               });
    });
    // 80 header lines of 1000 bytes before a good body.
    s.Get("/long-headers", [](const httplib::Request&, httplib::Response& res) {
      // 80 headers of 1000 bytes add about 80000 header bytes. The cases expect the downloader to
      // stop at its header cap with CURLE_WRITE_ERROR and to write no target, even though a good
      // body follows.
      for (int i = 0; i < 80; ++i)
        res.set_header("X-Pad-" + std::to_string(i), std::string(1000, 'h'));
      res.set_content(kBody, "application/zip");
    });
    // A body of unannounced length.
    s.Get("/chunked", [](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/zip",
                                       [](size_t offset, httplib::DataSink& sink) {
                                         // offset is the total already written. With 10000-byte
                                         // pieces the provider writes 10 times and sees offset
                                         // 100000 on the eleventh call, where it ends the stream.
                                         // Since 10000 divides kBody.size(), no write runs past
                                         // the end of kBody.
                                         if (offset >= kBody.size()) {
                                           sink.done();
                                           return true;
                                         }
                                         sink.write(kBody.data() + offset, 10000);
                                         return true;
                                       });
    });
    loopback_.Start();
  }

  testing_support::TempFolder dir_;
  testing_support::LoopbackHttpServer loopback_;
};

// Whatever the answer, no temporary file stays: a failed one would be
// there for good and, on a full disk, fail every later download.
TEST_F(HttpDownloaderTest, Answers) {
  // result is 0 on success, -1 for HTTP statuses that bring no archive (404, 204), and otherwise
  // the CURLcode passed through. target_written says whether the target must end up holding kBody.
  const struct Case {
    const char* path;
    int result;
    bool target_written;
  } cases[] = {
      {"/ok", 0, true},
      {"/moved", 0, true},
      {"/missing", -1, false},
      {"/empty", -1, false},  // 204: no archive in it
      {"/loop", CURLE_TOO_MANY_REDIRECTS, false},
      {"/elsewhere", CURLE_UNSUPPORTED_PROTOCOL, false},
      {"/cut", CURLE_PARTIAL_FILE, false},
      {"/long-headers", CURLE_WRITE_ERROR, false},
  };
  // Each case gets a fresh folder and a fresh downloader, so Leftovers sees only what that one
  // download left behind.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    testing_support::TempFolder dir;
    const std::string target = dir / "id.zip";
    HttpDownloader downloader;
    // A null progress callback is accepted; the tests that care about progress pass their own.
    EXPECT_EQ(downloader.Download(loopback_.Url(c.path), target, nullptr), c.result);
    EXPECT_EQ(std::filesystem::exists(target), c.target_written);
    if (c.target_written) {
      EXPECT_EQ(testing_support::ReadWholeFile(target), kBody);
    }
    EXPECT_EQ(Leftovers(dir.path()), std::vector<std::string>{});
  }
}

// The bytes cannot be kept: the disk takes no more, or the target's name
// is taken by a folder that cannot be replaced.
TEST_F(HttpDownloaderTest, BytesThatCannotBeKeptLeaveNoTemporaryFile) {
  const std::string url = loopback_.Url("/ok");
  const std::string full = dir_ / "full.zip";
  // ActAsOnAFullDisk limits the process for the rest of its life, so the download runs in a forked
  // child. The child reports through its exit status: 3 if the limit could not be set, 1 for a
  // wrong result, 0 for CURLE_WRITE_ERROR. It leaves by _exit, so neither the copied TempFolder's
  // destructor nor gtest runs a second time in it.
  const pid_t child = ::fork();
  if (child == 0) {
    // The quota is kBody.size() / 4 = 25000 bytes, well short of the 100000 bytes the body needs.
    if (!testing_support::ActAsOnAFullDisk(kBody.size() / 4)) ::_exit(3);
    HttpDownloader downloader;
    ::_exit(downloader.Download(url, full, nullptr) == CURLE_WRITE_ERROR ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_FALSE(std::filesystem::exists(full));

  // In the second half the target's name is taken by a folder that is not empty, so the downloaded
  // file cannot take its place. The test expects -1, the folder and its contents untouched, and no
  // temporary file left.
  const std::string folder = dir_ / "folder.zip";
  std::filesystem::create_directories(folder + "/inside");
  HttpDownloader downloader;
  EXPECT_EQ(downloader.Download(url, folder, nullptr), -1);
  EXPECT_TRUE(std::filesystem::is_directory(folder + "/inside"));
  // This check runs on dir_, so it also covers any temporary file the forked child may have left
  // there.
  EXPECT_EQ(Leftovers(dir_.path()), std::vector<std::string>{});
}

// What a sweep may take for a temporary file.
TEST(DownloadTargetOfTest, OnlyTheNamesOfTemporaryFiles) {
  // In each expected mapping the target name is followed by digits, optionally "-" and more
  // digits, and then ".downloading" ends the name; anything else maps to "". For example
  // "id.zip1712345678-12.downloading" gives "id.zip", while "id.zip.downloading" has no digits and
  // "1712345678.downloading" has an empty target, so both give "". "a-1.zip7.downloading" shows
  // that a hyphen and digit inside the target do not cut it short.
  const std::pair<const char*, const char*> names[] = {
      {"id.zip1712345678.downloading", "id.zip"},
      {"id.zip1712345678-12.downloading", "id.zip"},
      {"a-1.zip7.downloading", "a-1.zip"},
      {"id.zip.downloading", ""},
      {"id.zip-3.downloading", ""},
      {"1712345678.downloading", ""},
      {"id.zip1712345678.downloading.bak", ""},
      {"id.zip1712345678x.downloading", ""},
      {"id.zip1712345678", ""},
  };
  for (const auto& [name, target] : names) EXPECT_EQ(DownloadTargetOf(name), target) << name;
}

// While the transfer runs, its temporary file bears a name the sweep knows
// and is locked against it.
TEST_F(HttpDownloaderTest, TheTemporaryFileIsKnownAndLockedWhileInUse) {
  const std::string target = dir_ / "id.zip";
  std::vector<std::string> names;
  std::vector<platform::FileLock::OpenFileLock> locks;
  HttpDownloader downloader;
  // The callback runs while the transfer is under way. Only its first call that finds a temporary
  // file records the names and tries to lock each one; while names stays empty, later calls try
  // again.
  ASSERT_EQ(
      downloader.Download(loopback_.Url("/ok"), target,
                          [&](double, double, double, double) {
                            if (!names.empty()) return;
                            names = Leftovers(dir_.path());
                            for (const std::string& name : names) {
                              const std::string path = dir_ / name;
                              // The file is opened write-only so that LockOpenFile can try for a
                              // lock. The descriptor is closed straight after, because only the
                              // recorded outcome matters.
                              const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
                              locks.push_back(platform::FileLock::LockOpenFile(fd, AT_FDCWD, path));
                              ::close(fd);
                            }
                          }),
      0);
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(DownloadTargetOf(names[0]), "id.zip") << names[0];
  // Exactly one lock attempt was made, and it came back kBusy because the downloader still held
  // its own lock on the file.
  EXPECT_EQ(locks, std::vector{platform::FileLock::OpenFileLock::kBusy});
  EXPECT_EQ(Leftovers(dir_.path()), std::vector<std::string>{});
}

TEST_F(HttpDownloaderTest, ReplacesAnEarlierFileAndKeepsNoTemporaryOne) {
  const std::string target = dir_ / "id.zip";
  // The target starts with different bytes, so the read below shows the download really replaced
  // it.
  testing_support::WriteWholeFile(target, "old bytes");
  HttpDownloader downloader;
  ASSERT_EQ(downloader.Download(loopback_.Url("/ok"), target, nullptr), 0);
  EXPECT_EQ(testing_support::ReadWholeFile(target), kBody);
  EXPECT_TRUE(Leftovers(dir_.path()).empty());
}

TEST_F(HttpDownloaderTest, AConnectionThatCannotBeMadeGivesCurlsCode) {
  HttpDownloader downloader;
  // The test expects nothing to be listening on port 1 of the loopback address. The connect
  // failure comes back as libcurl's own code and leaves no target.
  EXPECT_EQ(downloader.Download("http://127.0.0.1:1/x", dir_ / "id.zip", nullptr),
            CURLE_COULDNT_CONNECT);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "id.zip"));
}

TEST_F(HttpDownloaderTest, ProgressReportsAnnouncedAndUnannouncedSizes) {
  struct Seen {
    double to_download, downloaded;
  };
  for (const char* path : {"/ok", "/chunked"}) {
    SCOPED_TRACE(path);
    std::vector<Seen> seen;
    HttpDownloader downloader;
    ASSERT_EQ(downloader.Download(loopback_.Url(path), dir_ / "id.zip",
                                  [&](double total, double now, double, double) {
                                    seen.push_back({total, now});
                                  }),
              0);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().downloaded, static_cast<double>(kBody.size()));
    // /ok announces its length, so the final total is kBody.size(). /chunked announces none, so
    // the total is expected to stay 0 even though all 100000 bytes arrive.
    const double announced = std::string(path) == "/ok" ? kBody.size() : 0.0;
    EXPECT_EQ(seen.back().to_download, announced);
  }
}

TEST(ResponseHeadersTest, KeepsAtMostTheLimitInAll) {
  std::string headers;
  // kMaxResponseHeaderBytes - 2 bytes plus the 2-byte "\r\n" fill the limit exactly, and both
  // appends are accepted. One more byte is refused and leaves the string unchanged. An empty
  // append is still accepted, because it adds nothing.
  EXPECT_TRUE(AppendResponseHeader(&headers, std::string(kMaxResponseHeaderBytes - 2, 'a')));
  EXPECT_TRUE(AppendResponseHeader(&headers, "\r\n"));
  EXPECT_FALSE(AppendResponseHeader(&headers, "b"));
  EXPECT_EQ(headers, std::string(kMaxResponseHeaderBytes - 2, 'a') + "\r\n");
  EXPECT_TRUE(AppendResponseHeader(&headers, ""));
}

}  // namespace
