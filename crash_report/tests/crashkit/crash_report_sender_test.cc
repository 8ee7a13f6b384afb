#include "crash_report/crashkit/crash_report_sender.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <future>
#include <memory>

#include "crash_report/crashkit/http_upload.h"
#include "testing/support/full_disk.h"
#include "testing/support/loopback_http_server.h"
#include "testing/support/refusing_port.h"
#include "testing/support/report_collector.h"
#include "testing/support/scoped_env.h"
#include "testing/support/temp_folder.h"
#include "testing/support/whole_file.h"

namespace crashkit {
namespace {

// 2024-03-10 23:30:00 UTC; in UTC+14 it is already 2024-03-11.
constexpr time_t kLateEvening = 1710113400;

class CrashReportSenderTest : public ::testing::Test {
 protected:
  std::string Checkpoint(int date, int count) {
    return "GBP1\n" + std::to_string(date) + "\n" + std::to_string(count) + "\n";
  }
  ReportResult Send(CrashReportSender* sender, const std::string& url,
                    std::string* code = nullptr) {
    return sender->SendCrashReport(url, {{"uuid", "abc"}}, {{"upload_file_minidump", dump_}}, code);
  }
  void SetUp() override { testing_support::WriteWholeFile(dump_, "MDMP-bytes\x01\x02"); }

  testing_support::TempFolder folder_;
  const std::string checkpoint_ = folder_ / "update_crash_reporter.cfg";
  const std::string dump_ = folder_ / "0f0e-11.dmp";
  CrashReportSender::Clock clock_ = [] { return kLateEvening; };
};

TEST_F(CrashReportSenderTest, TheFormCarriesItsFieldsAndTheFile) {
  testing_support::ReportCollector collector;
  std::string body;
  int status = 0;
  ASSERT_TRUE(HttpUpload::SendMultipartPostRequest(
      collector.Url(),
      {{"ProductName", "zumova_update"}, {"Version", "1.0.0"}, {"uuid", "0f0e-11"}},
      {{"upload_file_minidump", dump_}}, &body, &status));
  EXPECT_EQ(status, 200);
  EXPECT_EQ(body, "id-1");
  const auto form = collector.Reports().at(0).form;
  EXPECT_EQ(form.size(), 4u);
  EXPECT_EQ(form.find("ProductName")->second.content, "zumova_update");
  EXPECT_EQ(form.find("Version")->second.content, "1.0.0");
  EXPECT_EQ(form.find("uuid")->second.content, "0f0e-11");
  const auto& file = form.find("upload_file_minidump")->second;
  EXPECT_EQ(file.content, "MDMP-bytes\x01\x02");
  EXPECT_EQ(file.filename, "0f0e-11.dmp");
  EXPECT_EQ(file.content_type, "application/octet-stream");
}

// A link or a FIFO where the dump should be: nothing is sent (a link would
// send the file it points at) and nothing waits for a writer.
TEST_F(CrashReportSenderTest, ADumpThatIsALinkOrAFifoIsNotSent) {
  const std::string secret = folder_ / "secret";
  testing_support::WriteWholeFile(secret, "SECRET");
  const std::string link = folder_ / "link.dmp";
  const std::string fifo = folder_ / "fifo.dmp";
  ASSERT_EQ(::symlink(secret.c_str(), link.c_str()), 0);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  testing_support::ReportCollector collector;
  for (const std::string& path : {link, fifo}) {
    int status = -1;
    EXPECT_FALSE(HttpUpload::SendMultipartPostRequest(
        collector.Url(), {}, {{"upload_file_minidump", path}}, nullptr, &status))
        << path;
    EXPECT_EQ(status, 0) << path;
  }
  EXPECT_EQ(collector.RequestCount(), 0u);
}

TEST_F(CrashReportSenderTest, OnlyHttpAndHttpsUrlsAreUsed) {
  for (const std::string& url :
       std::vector<std::string>{"", "file://" + dump_, "ftp://127.0.0.1/x", "not a url"}) {
    int status = -1;
    EXPECT_FALSE(HttpUpload::SendMultipartPostRequest(url, {}, {{"f", dump_}}, nullptr, &status))
        << url;
    EXPECT_EQ(status, 0) << url;
  }
}

// The sender reads each answer by its policy: only a taken report keeps its
// count and hands back the answer's body.
TEST_F(CrashReportSenderTest, AnswersMapToResultsByPolicy) {
  struct Case {
    int status;
    ReportResult server;
    ReportResult uploader;
  } cases[] = {
      {200, RESULT_SUCCEEDED, RESULT_SUCCEEDED},    {201, RESULT_FAILED, RESULT_SUCCEEDED},
      {404, RESULT_REJECTED, RESULT_FAILED},        {400, RESULT_REJECTED, RESULT_REJECTED},
      {429, RESULT_REJECTED, RESULT_FAILED},        {302, RESULT_FAILED, RESULT_FAILED},
      {500, RESULT_FAILED, RESULT_COLLECTOR_FAILED}};
  for (const Case& c : cases) {
    for (const bool server : {true, false}) {
      SCOPED_TRACE(std::to_string(c.status) + (server ? " server" : " uploader"));
      const ReportResult expected = server ? c.server : c.uploader;
      testing_support::ReportCollector collector({c.status});
      std::remove(checkpoint_.c_str());
      CrashReportSender sender(checkpoint_, clock_);
      if (!server) sender.set_answer_policy(DumpUploaderPolicy);
      std::string code = "unchanged";
      EXPECT_EQ(Send(&sender, collector.Url(), &code), expected);
      EXPECT_EQ(sender.last_status(), c.status);
      const bool taken = expected == RESULT_SUCCEEDED;
      EXPECT_EQ(code, taken ? "id-1" : "unchanged");
      EXPECT_EQ(testing_support::ReadWholeFile(checkpoint_), Checkpoint(20240310, taken ? 1 : 0));
    }
  }
  // Nobody listening.
  testing_support::RefusingPort nobody;
  for (const AnswerPolicy policy : {CrashReportServerPolicy, DumpUploaderPolicy}) {
    CrashReportSender sender(checkpoint_, clock_);
    sender.set_answer_policy(policy);
    EXPECT_EQ(Send(&sender, nobody.Origin() + "/upload"), RESULT_FAILED);
    EXPECT_EQ(sender.last_status(), 0);
  }
}

TEST_F(CrashReportSenderTest, TheCheckpointKeepsTheDailyCountByUtcDate) {
  testing_support::ScopedTimeZone ahead("UTC-14");  // local date a day ahead of the UTC date
  const int today = 20240310;
  struct Case {
    const char* name;
    std::string before;  // "" = no file
    bool sends;
    std::string after;
  } cases[] = {
      {"no file", "", true, Checkpoint(today, 1)},
      {"garbage", "hello\n", true, Checkpoint(today, 1)},
      {"wrong signature", "GBP2\n20240310\n0\n", true, Checkpoint(today, 1)},
      {"trailing text", Checkpoint(today, 1) + "x\n", true, Checkpoint(today, 1)},
      {"four today", Checkpoint(today, 4), true, Checkpoint(today, 5)},
      {"five today", Checkpoint(today, 5), false, Checkpoint(today, 5)},
      {"five yesterday", Checkpoint(20240309, 5), true, Checkpoint(today, 1)},
      {"five on the local date", Checkpoint(20240311, 5), true, Checkpoint(today, 1)},
  };
  for (const Case& c : cases) {
    testing_support::ReportCollector collector;
    std::remove(checkpoint_.c_str());
    if (!c.before.empty()) testing_support::WriteWholeFile(checkpoint_, c.before);
    CrashReportSender sender(checkpoint_, clock_);
    sender.set_max_reports_per_day(5);
    EXPECT_EQ(Send(&sender, collector.Url()), c.sends ? RESULT_SUCCEEDED : RESULT_THROTTLED)
        << c.name;
    EXPECT_EQ(collector.RequestCount(), c.sends ? 1u : 0u) << c.name;
    EXPECT_EQ(testing_support::ReadWholeFile(checkpoint_), c.after) << c.name;
  }
}

TEST_F(CrashReportSenderTest, AFailedSendLeavesTheCheckpointAlone) {
  testing_support::ReportCollector collector({500});
  testing_support::WriteWholeFile(checkpoint_, Checkpoint(20240310, 2));
  CrashReportSender sender(checkpoint_, clock_);
  sender.set_max_reports_per_day(5);
  EXPECT_EQ(Send(&sender, collector.Url()), RESULT_FAILED);
  EXPECT_EQ(testing_support::ReadWholeFile(checkpoint_), Checkpoint(20240310, 2));
}

// A link or a FIFO in the place of the checkpoint is neither followed nor
// waited on: the link's target keeps its content (a full day there
// throttles nothing) and the count lands in a regular checkpoint file.
TEST_F(CrashReportSenderTest, TheCheckpointIsNeverReadNorWrittenThroughALinkOrAFifo) {
  const std::string target = folder_ / "elsewhere";
  const std::string full_day = Checkpoint(20240310, 5);
  struct Case {
    std::string path;
    bool link;
  };
  for (const Case& c : {Case{checkpoint_, true}, Case{checkpoint_, false}}) {
    SCOPED_TRACE(c.path + (c.link ? " link" : " fifo"));
    std::remove(checkpoint_.c_str());
    testing_support::WriteWholeFile(target, full_day);
    ASSERT_EQ(c.link ? ::symlink(target.c_str(), c.path.c_str()) : ::mkfifo(c.path.c_str(), 0600),
              0);
    testing_support::ReportCollector collector;
    CrashReportSender sender(checkpoint_, clock_);
    sender.set_max_reports_per_day(5);
    EXPECT_EQ(Send(&sender, collector.Url()), RESULT_SUCCEEDED);
    EXPECT_EQ(testing_support::ReadWholeFile(target), full_day);
    struct stat st {};
    ASSERT_EQ(::lstat(checkpoint_.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(testing_support::ReadWholeFile(checkpoint_), Checkpoint(20240310, 1));
  }
}

// A process that sends while the checkpoint file cannot grow (a full disk)
// and then ends: the count on disk must still hold every report the
// collector got, so the day's limit holds once space returns.
TEST_F(CrashReportSenderTest, AReportTheCheckpointCannotCountIsNotSent) {
  testing_support::ReportCollector collector;
  testing_support::WriteWholeFile(checkpoint_, Checkpoint(20240310, 4));
  const pid_t child = ::fork();
  if (child == 0) {
    if (!testing_support::ActAsOnAFullDisk(0)) ::_exit(3);
    CrashReportSender sender(checkpoint_, clock_);
    sender.set_max_reports_per_day(5);
    const ReportResult first = Send(&sender, collector.Url());
    const ReportResult second = Send(&sender, collector.Url());
    ::_exit(first == RESULT_UNCOUNTED && second == RESULT_UNCOUNTED ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(collector.RequestCount(), 0u);
  EXPECT_EQ(testing_support::ReadWholeFile(checkpoint_), Checkpoint(20240310, 4));

  // Space is back: one more report today, and no more.
  CrashReportSender later(checkpoint_, clock_);
  later.set_max_reports_per_day(5);
  EXPECT_EQ(Send(&later, collector.Url()), RESULT_SUCCEEDED);
  EXPECT_EQ(Send(&later, collector.Url()), RESULT_THROTTLED);
  EXPECT_EQ(collector.RequestCount(), 1u);
  EXPECT_EQ(testing_support::ReadWholeFile(checkpoint_), Checkpoint(20240310, 5));
}

// A sender that may send what the checkpoint file cannot count (its sent
// reports free the disk) marks the day beside the file: every other sender,
// of this process or a later one, finds the day's count unknown and sends
// nothing more that day. A report given back after a failed send leaves the
// file's count whole, and no mark.
TEST_F(CrashReportSenderTest, ReportsSentUncountedLeaveTheDayFullForEveryOtherSender) {
  testing_support::ReportCollector collector({403, 200});
  testing_support::WriteWholeFile(checkpoint_, Checkpoint(20240310, 1));
  const std::string mark = checkpoint_ + kUncountedSuffix;
  auto sender_of = [this](CrashReportSender::Clock clock) {
    auto sender = std::make_unique<CrashReportSender>(checkpoint_, std::move(clock));
    sender->set_max_reports_per_day(5);
    sender->set_answer_policy(DumpUploaderPolicy);
    sender->set_send_when_uncountable(true);
    return sender;
  };
  // Runs `body` in a child process whose files cannot grow; its exit code.
  auto on_a_full_disk = [](const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(testing_support::ActAsOnAFullDisk(0) ? body() : 9);
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };

  EXPECT_EQ(on_a_full_disk([&] {
              auto sender = sender_of(clock_);
              return Send(sender.get(), collector.Url()) == RESULT_FAILED ? 0 : 1;
            }),
            0);
  EXPECT_FALSE(std::filesystem::exists(mark));

  EXPECT_EQ(on_a_full_disk([&] {
              auto sender = sender_of(clock_);
              if (Send(sender.get(), collector.Url()) != RESULT_SUCCEEDED) return 1;
              if (!sender->count_unsaved()) return 2;
              auto other = sender_of(clock_);
              if (Send(other.get(), collector.Url()) != RESULT_THROTTLED) return 3;
              if (!other->count_unknown()) return 4;
              // The marking sender itself goes on by the count it holds.
              return Send(sender.get(), collector.Url()) == RESULT_SUCCEEDED ? 0 : 5;
            }),
            0);
  EXPECT_TRUE(std::filesystem::exists(mark));
  EXPECT_EQ(collector.RequestCount(), 3u);
  EXPECT_EQ(testing_support::ReadWholeFile(checkpoint_), Checkpoint(20240310, 1));

  // Room is back: a later sender takes the day as full and the file says so.
  auto later = sender_of(clock_);
  EXPECT_EQ(Send(later.get(), collector.Url()), RESULT_THROTTLED);
  EXPECT_TRUE(later->count_unknown());
  EXPECT_EQ(testing_support::ReadWholeFile(checkpoint_), Checkpoint(20240310, 5));
  EXPECT_FALSE(std::filesystem::exists(mark));
  auto next_day = sender_of([] { return kLateEvening + 24 * 60 * 60; });
  EXPECT_EQ(Send(next_day.get(), collector.Url()), RESULT_SUCCEEDED);
  EXPECT_EQ(collector.RequestCount(), 4u);
}

// A collector whose answer has no end: only the first 64 KiB are read, the
// transfer ends there, and the answer's status still counts.
TEST_F(CrashReportSenderTest, OnlyTheStartOfAHugeAnswerIsRead) {
  constexpr size_t kHuge = size_t{256} << 20;
  std::atomic<size_t> served{0};
  testing_support::LoopbackHttpServer collector;
  collector.server().Post("/upload", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(kHuge, "text/plain",
                             [&](size_t offset, size_t length, httplib::DataSink& sink) {
                               const std::string chunk(std::min<size_t>(length, 64 * 1024), 'x');
                               if (!sink.write(chunk.data(), chunk.size())) return false;
                               served += chunk.size();
                               return offset + chunk.size() <= kHuge;
                             });
  });
  ASSERT_TRUE(collector.Start());
  CrashReportSender sender(checkpoint_, clock_);
  std::string code;
  EXPECT_EQ(Send(&sender, collector.Url("/upload"), &code), RESULT_SUCCEEDED);
  EXPECT_EQ(code, std::string(kMaxAnswerBodyBytes, 'x'));
  // What the socket buffers took before the end, and not the rest.
  EXPECT_LT(served.load(), kHuge / 8);
}

TEST_F(CrashReportSenderTest, ConcurrentSendersNeitherExceedTheLimitNorLoseACount) {
  testing_support::ReportCollector collector;
  collector.Hold();
  testing_support::WriteWholeFile(checkpoint_, Checkpoint(20240310, 3));
  CrashReportSender first(checkpoint_, clock_), second(checkpoint_, clock_),
      third(checkpoint_, clock_);
  for (auto* s : {&first, &second, &third}) s->set_max_reports_per_day(5);

  auto a = std::async(std::launch::async, [&] { return Send(&first, collector.Url()); });
  ASSERT_TRUE(collector.WaitForRequests(1));
  auto b = std::async(std::launch::async, [&] { return Send(&second, collector.Url()); });
  ASSERT_TRUE(collector.WaitForRequests(2));
  // Three counted or on their way plus two in flight: the day is full.
  EXPECT_EQ(Send(&third, collector.Url()), RESULT_THROTTLED);
  collector.Release();
  EXPECT_EQ(a.get(), RESULT_SUCCEEDED);
  EXPECT_EQ(b.get(), RESULT_SUCCEEDED);
  EXPECT_EQ(testing_support::ReadWholeFile(checkpoint_), Checkpoint(20240310, 5));
}

}  // namespace
}  // namespace crashkit
