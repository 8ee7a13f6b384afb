#include "libcef/crash/reporter/dump_uploader.h"

#include <sys/stat.h>
#include <sys/time.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "cef/tests/crash/report_collector.h"

namespace cef_crash {
namespace {

namespace fs = std::filesystem;

constexpr time_t kDay = 24 * 60 * 60;
// 2026-03-10 12:00:00 UTC.
constexpr time_t kNoon = 1773144000;

class DumpUploaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "crash-reports-XXXXXX").string();
    ASSERT_TRUE(::mkdtemp(pattern.data()));
    folder_ = pattern;
  }
  void TearDown() override { fs::remove_all(folder_); }

  // A dump written `age` seconds before kNoon, finished (with its fields)
  // unless told otherwise.
  std::string AddDump(const std::string& id, time_t age, bool finished = true) {
    const std::string dump = folder_ + "/" + id + ".dmp";
    std::ofstream(dump, std::ios::binary) << "MDMP" << id;
    if (finished) {
      std::ofstream(folder_ + "/" + id + ".fields", std::ios::binary)
          << R"({"prod":"zumova","ver":"1.2.3","ptype":"renderer","studentId":")" << id << "\"}";
    }
    const timeval times[2] = {{kNoon - age, 0}, {kNoon - age, 0}};
    ::utimes(dump.c_str(), times);
    return dump;
  }

  std::vector<std::string> DumpIds() {
    std::vector<std::string> ids;
    for (const PendingDump& dump : ListDumps(folder_))
      ids.push_back(fs::path(dump.dump_path).stem().string());
    return ids;
  }

  std::string folder_;
  time_t now_ = kNoon;
  ReportCollector collector_;
};

TEST_F(DumpUploaderTest, SendsFiveADayOldestFirstWithTheirFieldsAndDeletesWhatWasSent) {
  for (int i = 0; i < 7; ++i) AddDump("d" + std::to_string(i), 100 - i);
  DumpUploader uploader(folder_, collector_.url(), [this] { return now_; });

  EXPECT_EQ(uploader.UploadPending(), 5);
  std::vector<ReportCollector::Report> reports = collector_.reports();
  ASSERT_EQ(reports.size(), 5u);
  EXPECT_EQ(reports[0].fields, (std::map<std::string, std::string>{
                                   {"prod", "zumova"},
                                   {"ver", "1.2.3"},
                                   {"ptype", "renderer"},
                                   {"studentId", "d0"}}));
  EXPECT_EQ(reports[0].dump, "MDMPd0");
  EXPECT_EQ(reports[4].fields["studentId"], "d4");
  EXPECT_EQ(DumpIds(), (std::vector<std::string>{"d5", "d6"}));

  // Later the same UTC day: nothing more.
  now_ = kNoon + 11 * 60 * 60;
  EXPECT_EQ(uploader.UploadPending(), 0);
  EXPECT_EQ(collector_.reports().size(), 5u);

  // The next UTC day starts a new count.
  now_ = kNoon + 12 * 60 * 60;
  EXPECT_EQ(uploader.UploadPending(), 2);
  EXPECT_EQ(collector_.reports().size(), 7u);
  EXPECT_TRUE(DumpIds().empty());
}

TEST_F(DumpUploaderTest, KeepsTheTwentyNewestWithinThirtyDaysAndNeverSendsAnUnfinishedDump) {
  // 24 dumps an hour apart, the oldest beyond the age limit.
  AddDump("expired", 30 * kDay + 1);
  AddDump("oldest-young", 30 * kDay - 1);
  for (int i = 0; i < 22; ++i) AddDump("h" + std::to_string(100 + i), (22 - i) * 3600);
  AddDump("unfinished", 0, /*finished=*/false);
  std::ofstream(folder_ + "/gone.fields") << "{}";
  std::ofstream(folder_ + "/cut.fields.tmp") << "{";
  collector_.set_status(503);
  DumpUploader uploader(folder_, collector_.url(), [this] { return now_; });

  EXPECT_EQ(uploader.UploadPending(), 0);
  const std::vector<std::string> ids = DumpIds();
  ASSERT_EQ(ids.size(), kMaxPendingDumps);
  EXPECT_EQ(ids.front(), "h103");
  EXPECT_EQ(ids.back(), "unfinished");
  for (const char* left : {"expired.fields", "gone.fields", "cut.fields.tmp"})
    EXPECT_FALSE(fs::exists(folder_ + "/" + left)) << left;

  // Sent, all but the one whose process never finished it.
  collector_.set_status(200);
  now_ += kDay;
  EXPECT_EQ(uploader.UploadPending(), kMaxUploadsPerDay);
  for (const ReportCollector::Report& report : collector_.reports())
    EXPECT_NE(report.fields.at("studentId"), "unfinished");
}

TEST_F(DumpUploaderTest, DropsADumpTheServerRefusesAndKeepsOneItCouldNotTake) {
  AddDump("a", 2);
  AddDump("b", 1);
  DumpUploader uploader(folder_, collector_.url(), [this] { return now_; });

  collector_.set_status(500);
  EXPECT_EQ(uploader.UploadPending(), 0);
  EXPECT_EQ(DumpIds(), (std::vector<std::string>{"a", "b"}));

  collector_.set_status(400);
  EXPECT_EQ(uploader.UploadPending(), 0);
  EXPECT_TRUE(DumpIds().empty());
}

}  // namespace
}  // namespace cef_crash
