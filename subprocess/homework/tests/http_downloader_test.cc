#include "subprocess/homework/http_downloader.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "common/util/tests/helpers/temp_dir.h"
#include "subprocess/homework/response_headers.h"
#include "testing/support/loopback_http_server.h"

namespace {

const std::string kBody(100000, 'z');

// The names in `folder` that end in ".downloading".
std::vector<std::string> Leftovers(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.size() > 12 && name.substr(name.size() - 12) == ".downloading") names.push_back(name);
  }
  return names;
}

class HttpDownloaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& s = loopback_.server();
    s.Get("/ok", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(kBody, "application/zip");
    });
    s.Get("/missing", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
    s.Get("/empty", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
    s.Get("/moved", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("/ok", 302);
    });
    s.Get("/loop", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("/loop", 302);
    });
    s.Get("/elsewhere", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("file:///etc/passwd", 302);
    });
    // Announces the whole body, sends half of it and hangs up.
    s.Get("/cut", [](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(kBody.size(), "application/zip",
                               [](size_t offset, size_t, httplib::DataSink& sink) {
                                 if (offset > 0) return false;
                                 sink.write(kBody.data(), kBody.size() / 2);
                                 return true;
                               });
    });
    // 80 header lines of 1000 bytes before a good body.
    s.Get("/long-headers", [](const httplib::Request&, httplib::Response& res) {
      for (int i = 0; i < 80; ++i) res.set_header("X-Pad-" + std::to_string(i), std::string(1000, 'h'));
      res.set_content(kBody, "application/zip");
    });
    // A body of unannounced length.
    s.Get("/chunked", [](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/zip", [](size_t offset, httplib::DataSink& sink) {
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

  TempDir dir_;
  testing_support::LoopbackHttpServer loopback_;
};

TEST_F(HttpDownloaderTest, Answers) {
  const struct Case {
    const char* path;
    int result;
    bool target_written;
    size_t leftovers;
  } cases[] = {
      {"/ok", 0, true, 0},
      {"/moved", 0, true, 0},
      {"/missing", -1, false, 1},
      {"/empty", -1, false, 1},  // 204: no archive in it
      {"/loop", CURLE_TOO_MANY_REDIRECTS, false, 1},
      {"/elsewhere", CURLE_UNSUPPORTED_PROTOCOL, false, 1},
      {"/cut", CURLE_PARTIAL_FILE, false, 1},
      {"/long-headers", CURLE_WRITE_ERROR, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    TempDir dir;
    const std::string target = dir / "id.zip";
    HttpDownloader downloader;
    EXPECT_EQ(downloader.Download(loopback_.Url(c.path), target, nullptr), c.result);
    EXPECT_EQ(std::filesystem::exists(target), c.target_written);
    if (c.target_written) {
      EXPECT_EQ(ReadBytes(target), kBody);
    }
    const std::vector<std::string> left = Leftovers(dir.path());
    ASSERT_EQ(left.size(), c.leftovers);
    // The temporary file: the target's name, the seconds since 1970, ".downloading".
    if (!left.empty()) {
      EXPECT_TRUE(std::regex_match(left[0], std::regex(R"(id\.zip\d{9,}\.downloading)")));
    }
  }
}

TEST_F(HttpDownloaderTest, ReplacesAnEarlierFileAndKeepsNoTemporaryOne) {
  const std::string target = dir_ / "id.zip";
  WriteFile(target, "old bytes");
  HttpDownloader downloader;
  ASSERT_EQ(downloader.Download(loopback_.Url("/ok"), target, nullptr), 0);
  EXPECT_EQ(ReadBytes(target), kBody);
  EXPECT_TRUE(Leftovers(dir_.path()).empty());
}

TEST_F(HttpDownloaderTest, AConnectionThatCannotBeMadeGivesCurlsCode) {
  HttpDownloader downloader;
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
    const double announced = std::string(path) == "/ok" ? kBody.size() : 0.0;
    EXPECT_EQ(seen.back().to_download, announced);
  }
}

TEST(ResponseHeadersTest, KeepsAtMostTheLimitInAll) {
  std::string headers;
  EXPECT_TRUE(AppendResponseHeader(&headers, std::string(kMaxResponseHeaderBytes - 2, 'a')));
  EXPECT_TRUE(AppendResponseHeader(&headers, "\r\n"));
  EXPECT_FALSE(AppendResponseHeader(&headers, "b"));
  EXPECT_EQ(headers, std::string(kMaxResponseHeaderBytes - 2, 'a') + "\r\n");
  EXPECT_TRUE(AppendResponseHeader(&headers, ""));
}

}  // namespace
