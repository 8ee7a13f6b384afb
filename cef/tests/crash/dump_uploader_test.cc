#include "libcef/crash/reporter/dump_uploader.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <string_view>

#include "include/base/cef_logging.h"
#include "testing/support/hang_up_server.h"
#include "testing/support/refusing_port.h"
#include "testing/support/report_collector.h"
#include "testing/support/silent_port.h"
#include "testing/support/small_disk.h"
#include "testing/support/temp_folder.h"

namespace cef_crash {
namespace {

namespace fs = std::filesystem;
using testing_support::ReportCollector;

constexpr time_t kDay = 24 * 60 * 60;
// 2026-03-10 12:00:00 UTC.
constexpr time_t kNoon = 1773144000;

// Keeps the log lines written while it lives.
class LogLines {
 public:
  LogLines() {
    previous_ = cef_logging::SetLogSink([this](std::string_view line) {
      std::lock_guard<std::mutex> hold(lock_);
      text_.append(line);
    });
  }
  ~LogLines() { cef_logging::SetLogSink(previous_); }
  bool Has(const std::string& part) {
    std::lock_guard<std::mutex> hold(lock_);
    return text_.find(part) != std::string::npos;
  }

 private:
  std::mutex lock_;
  std::string text_;
  cef_logging::LogSink previous_;
};

// Settings that end a stalled transfer within a second or two.
UploadSettings QuickSettings() {
  UploadSettings settings;
  settings.transfer.connect_seconds = 5;
  settings.transfer.low_speed_seconds = 1;
  settings.transfer.total_seconds = 10;
  return settings;
}

class DumpUploaderTest : public ::testing::Test {
 protected:
  // A dump written `age` seconds before kNoon, finished (with its fields)
  // unless told otherwise.
  std::string AddDump(const std::string& id, time_t age, bool finished = true) {
    return AddDumpTo(folder_, id, age, finished);
  }
  static std::string AddDumpTo(const std::string& folder, const std::string& id, time_t age,
                               bool finished = true) {
    const std::string dump = folder + "/" + id + ".dmp";
    std::ofstream(dump, std::ios::binary) << "MDMP" << id;
    if (finished) {
      std::ofstream(folder + "/" + id + ".fields", std::ios::binary)
          << R"({"prod":"zumova","ver":"1.2.3","ptype":"renderer","studentId":")" << id << "\"}";
    }
    const timeval times[2] = {{kNoon - age, 0}, {kNoon - age, 0}};
    ::utimes(dump.c_str(), times);
    return dump;
  }

  std::vector<std::string> DumpIds() { return DumpIdsIn(folder_); }
  static std::vector<std::string> DumpIdsIn(const std::string& folder) {
    std::vector<std::string> ids;
    for (const PendingDump& dump : ListDumps(folder))
      ids.push_back(fs::path(dump.dump_path).stem().string());
    return ids;
  }

  testing_support::TempFolder temp_;
  const std::string folder_ = temp_.path();
  time_t now_ = kNoon;
  ReportCollector collector_;
};

TEST_F(DumpUploaderTest, SendsFiveADayOldestFirstWithTheirFieldsAndDeletesWhatWasSent) {
  for (int i = 0; i < 7; ++i) AddDump("d" + std::to_string(i), 100 - i);
  DumpUploader uploader(folder_, collector_.Url(), [this] { return now_; });

  EXPECT_EQ(uploader.UploadPending(), 5);
  std::vector<ReportCollector::Report> reports = collector_.Taken();
  ASSERT_EQ(reports.size(), 5u);
  EXPECT_EQ(reports[0].Fields(),
            (std::map<std::string, std::string>{
                {"prod", "zumova"}, {"ver", "1.2.3"}, {"ptype", "renderer"}, {"studentId", "d0"}}));
  EXPECT_EQ(reports[0].Dump(), "MDMPd0");
  EXPECT_EQ(reports[4].Fields().at("studentId"), "d4");
  EXPECT_EQ(DumpIds(), (std::vector<std::string>{"d5", "d6"}));

  // Later the same UTC day: nothing more.
  now_ = kNoon + 11 * 60 * 60;
  EXPECT_EQ(uploader.UploadPending(), 0);
  EXPECT_EQ(collector_.Taken().size(), 5u);

  // The next UTC day starts a new count.
  now_ = kNoon + 12 * 60 * 60;
  EXPECT_EQ(uploader.UploadPending(), 2);
  EXPECT_EQ(collector_.Taken().size(), 7u);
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
  DumpUploader uploader(folder_, collector_.Url(), [this] { return now_; });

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
  for (const ReportCollector::Report& report : collector_.Taken())
    EXPECT_NE(report.Fields().at("studentId"), "unfinished");
}

TEST_F(DumpUploaderTest, DropsADumpTheServerRefusesAndKeepsOneItCouldNotTake) {
  AddDump("a", 2);
  AddDump("b", 1);
  DumpUploader uploader(folder_, collector_.Url(), [this] { return now_; });

  collector_.set_status(500);
  EXPECT_EQ(uploader.UploadPending(), 0);
  EXPECT_EQ(DumpIds(), (std::vector<std::string>{"a", "b"}));

  collector_.set_status(400);
  EXPECT_EQ(uploader.UploadPending(), 0);
  EXPECT_TRUE(DumpIds().empty());
}

// Two dumps meet one answer: a refusal of the report drops the first and
// the round goes on; anything that says the collector, or the way to it,
// takes no reports now keeps the first and ends the round at once.
TEST_F(DumpUploaderTest, OnlyARefusedReportIsDroppedAndAnyOtherFailureEndsTheRound) {
  enum Outcome { kSent, kDropped, kKept };
  struct Case {
    std::string name;
    int status;  // 0: no answer of an HTTP server (below)
    Outcome outcome;
  } cases[] = {
      {"200", 200, kSent},    {"201", 201, kSent},    {"202", 202, kSent},
      {"204", 204, kSent},    {"400", 400, kDropped}, {"413", 413, kDropped},
      {"415", 415, kDropped}, {"422", 422, kDropped}, {"401", 401, kKept},
      {"403", 403, kKept},    {"404", 404, kKept},    {"407", 407, kKept},
      {"408", 408, kKept},    {"429", 429, kKept},    {"500", 500, kKept},
      {"502", 502, kKept},    {"503", 503, kKept},    {"301", 301, kKept},
      {"302", 302, kKept},    {"307", 307, kKept},    {"silent", 0, kKept},
      {"hang-up", 0, kKept},  {"refused", 0, kKept},
  };
  for (const Case& c : cases) {
    const std::string folder = folder_ + "/" + c.name;
    fs::create_directories(folder);
    AddDumpTo(folder, "a", 2);
    AddDumpTo(folder, "b", 1);
    std::optional<ReportCollector> collector;
    std::optional<testing_support::SilentPort> silent;
    std::optional<testing_support::HangUpServer> hang_up;
    std::optional<testing_support::RefusingPort> refusing;
    std::string url;
    if (c.status) {
      collector.emplace();
      collector->set_status(c.status);
      url = collector->Url();
    } else if (c.name == "silent") {
      url = silent.emplace().Url();
    } else if (c.name == "hang-up") {
      url = hang_up.emplace().Url();
    } else {
      url = refusing.emplace().Url();
    }
    DumpUploader uploader(
        folder, url, [this] { return now_; }, QuickSettings());

    // A collector that never answers holds the round for a second or two.
    auto round = std::async(std::launch::async, [&] { return uploader.UploadPending(); });
    ASSERT_EQ(round.wait_for(std::chrono::seconds(60)), std::future_status::ready)
        << c.name << ": the transfer has no bound";
    EXPECT_EQ(round.get(), c.outcome == kSent ? 2 : 0) << c.name;
    const std::vector<PendingDump> left = ListDumps(folder);
    if (c.outcome != kKept) {
      EXPECT_TRUE(left.empty()) << c.name;
      if (collector) {
        EXPECT_EQ(collector->RequestCount(), 2u) << c.name;
      }
    } else {
      ASSERT_EQ(left.size(), 2u) << c.name;
      // Only a server error counts against the dump: no answer, a proxy's
      // or a busy collector's answer would drop a week offline's dumps.
      EXPECT_EQ(left[0].failed_rounds, c.status >= 500 ? 1 : 0) << c.name;
      EXPECT_EQ(left[0].last_tried, now_) << c.name;
      EXPECT_EQ(left[1].failed_rounds, 0) << c.name << ": the round went on";
      if (collector) {
        EXPECT_EQ(collector->RequestCount(), 1u) << c.name;
      }
    }
  }
}

// A collector that says "taken" with another 2xx than 200: each report goes
// once, is deleted, and counts against the day like a 200.
TEST_F(DumpUploaderTest, AnyTwoHundredAnswerTakesTheReportOnceAndCountsForTheDay) {
  for (const int status : {201, 202, 204}) {
    SCOPED_TRACE(status);
    const std::string folder = folder_ + "/" + std::to_string(status);
    fs::create_directories(folder);
    for (int i = 0; i < 7; ++i) AddDumpTo(folder, "d" + std::to_string(i), 100 - i);
    ReportCollector collector;
    collector.set_status(status);
    now_ = kNoon;
    DumpUploader uploader(folder, collector.Url(), [this] { return now_; });

    EXPECT_EQ(uploader.UploadPending(), kMaxUploadsPerDay);
    EXPECT_EQ(uploader.UploadPending(), 0);
    EXPECT_EQ(collector.RequestCount(), size_t{kMaxUploadsPerDay});
    EXPECT_EQ(DumpIdsIn(folder), (std::vector<std::string>{"d5", "d6"}));

    now_ += kDay;
    EXPECT_EQ(uploader.UploadPending(), 2);
    EXPECT_EQ(uploader.UploadPending(), 0);
    std::vector<std::string> taken;
    for (const ReportCollector::Report& report : collector.Taken())
      taken.push_back(report.Fields().at("studentId"));
    EXPECT_EQ(taken, (std::vector<std::string>{"d0", "d1", "d2", "d3", "d4", "d5", "d6"}));
    EXPECT_TRUE(DumpIdsIn(folder).empty());
  }
}

// One dump always meets an answer that means "later" (a proxy refusing its
// body, a busy collector): the newer dumps go in the next round, those
// written later still go before it, and it stays, tried again each round
// without counting towards its drop.
TEST_F(DumpUploaderTest, ADumpAnsweredLaterForEverHoldsBackNoneOfTheOthers) {
  for (const int later : {403, 408, 429}) {
    SCOPED_TRACE(later);
    const std::string folder = folder_ + "/" + std::to_string(later);
    fs::create_directories(folder);
    AddDumpTo(folder, "stuck", 10);
    for (int i = 1; i <= 3; ++i) AddDumpTo(folder, "new" + std::to_string(i), 10 - i);
    ReportCollector collector;
    int stuck_tries = 0;
    collector.set_answer([&](const ReportCollector::Report& report) {
      if (report.Fields().at("studentId") != "stuck") return 200;
      ++stuck_tries;
      return later;
    });
    now_ = kNoon;
    DumpUploader uploader(folder, collector.Url(), [this] { return now_; });

    EXPECT_EQ(uploader.UploadPending(), 0);
    EXPECT_EQ(stuck_tries, 1);
    EXPECT_EQ(uploader.UploadPending(), 3);
    EXPECT_EQ(stuck_tries, 2);
    AddDumpTo(folder, "newest", 0);
    EXPECT_EQ(uploader.UploadPending(), 1);
    EXPECT_EQ(stuck_tries, 3);

    std::vector<std::string> taken;
    for (const ReportCollector::Report& report : collector.Taken())
      taken.push_back(report.Fields().at("studentId"));
    EXPECT_EQ(taken, (std::vector<std::string>{"new1", "new2", "new3", "newest"}));
    const std::vector<PendingDump> left = ListDumps(folder);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(fs::path(left[0].dump_path).stem(), "stuck");
    EXPECT_EQ(left[0].failed_rounds, 0);
  }
}

// A dump that the collector fails for ever holds back none of the others,
// and goes after its tenth failed round.
TEST_F(DumpUploaderTest, ADumpThatAlwaysFailsGoesBehindTheOthersAndIsDroppedAtLast) {
  AddDump("bad", 10);
  for (int i = 1; i <= 3; ++i) AddDump("good" + std::to_string(i), 10 - i);
  int bad_tries = 0;
  collector_.set_answer([&bad_tries](const ReportCollector::Report& report) {
    if (report.Fields().at("studentId") != "bad") return 200;
    ++bad_tries;
    return 503;
  });
  LogLines log;
  DumpUploader uploader(folder_, collector_.Url(), [this] { return now_; });

  int rounds = 0;
  while (!DumpIds().empty() && rounds < 30) {
    uploader.UploadPending();
    ++rounds;
  }
  EXPECT_EQ(rounds, 10);
  EXPECT_TRUE(DumpIds().empty());
  std::vector<std::string> taken;
  for (const ReportCollector::Report& report : collector_.Taken())
    taken.push_back(report.Fields().at("studentId"));
  EXPECT_EQ(taken, (std::vector<std::string>{"good1", "good2", "good3"}));
  EXPECT_EQ(bad_tries, 10);
  EXPECT_TRUE(log.Has("crash report dropped after 10 failed rounds: " + folder_ + "/bad.dmp"));
  EXPECT_FALSE(fs::exists(folder_ + "/bad.failures"));
}

// Another process's round holds the folder: this one waits a while, then
// leaves the dumps to it, sending nothing; nor does it send without the lock.
TEST_F(DumpUploaderTest, ARoundThatCannotHaveTheFolderLeavesItsDumpsAlone) {
  AddDump("a", 1);
  UploadSettings settings;
  settings.lock_wait = std::chrono::milliseconds(200);
  DumpUploader uploader(
      folder_, collector_.Url(), [this] { return now_; }, settings);
  const std::string lock_path = folder_ + "/" + kUploadLockFile;
  const int holder = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);

  auto round = std::async(std::launch::async, [&] { return uploader.UploadPending(); });
  const bool ended = round.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  ::close(holder);
  EXPECT_TRUE(ended) << "the round waits for the lock without a bound";
  EXPECT_EQ(round.get(), 0);
  EXPECT_EQ(collector_.RequestCount(), 0u);
  EXPECT_EQ(DumpIds(), (std::vector<std::string>{"a"}));

  // A lock that cannot be taken at all is no reason to go without it.
  fs::remove(lock_path);
  fs::create_directory(lock_path);
  EXPECT_EQ(uploader.UploadPending(), 0);
  EXPECT_EQ(collector_.RequestCount(), 0u);

  fs::remove(lock_path);
  EXPECT_EQ(uploader.UploadPending(), 1);
}

// Whatever stands in the place of one of the folder's files (a link to a
// file elsewhere, a FIFO) is never followed nor waited on: the file elsewhere
// is neither sent nor changed, and the other dumps still go; only a lock
// that is no regular file keeps every dump back, as any lock that cannot be
// had does.
TEST_F(DumpUploaderTest, LinksAndFifosInTheFolderAreNeverFollowedNorWaitedOn) {
  struct Case {
    const char* entry;  // the folder's file whose place it takes
    bool link;  // a link to the file elsewhere, else a FIFO
    const char* elsewhere;  // the content of the file elsewhere
    bool others_sent;
  };
  const Case cases[] = {
      {"x.dmp", true, "SECRET", true},     {"x.fields", true, R"({"studentId":"SECRET"})", true},
      {"x.fields", false, "", true},       {"x.failures", true, "1 0\n", true},
      {"x.failures", false, "", true},     {kUploadLockFile, true, "", false},
      {kUploadLockFile, false, "", false},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string what = std::string(c.entry) + (c.link ? " link" : " fifo");
    SCOPED_TRACE(what);
    const std::string folder = folder_ + "/" + std::to_string(n++);
    fs::create_directories(folder);
    const std::string elsewhere = folder_ + "/elsewhere-" + std::to_string(n);
    std::ofstream(elsewhere, std::ios::binary) << c.elsewhere;
    AddDumpTo(folder, "ok", 20);
    AddDumpTo(folder, "x", 10);
    const std::string entry = folder + "/" + c.entry;
    fs::remove(entry);
    ASSERT_EQ(c.link ? ::symlink(elsewhere.c_str(), entry.c_str()) : ::mkfifo(entry.c_str(), 0600),
              0);
    ReportCollector collector;
    bool leaked = false;
    collector.set_answer([&leaked](const ReportCollector::Report& report) {
      for (const auto& [name, value] : report.Fields())
        leaked |= value.find("SECRET") != std::string::npos;
      leaked |= report.Dump().find("SECRET") != std::string::npos;
      const auto fields = report.Fields();
      return fields.count("studentId") && fields.at("studentId") == "x" ? 503 : 200;
    });
    UploadSettings settings;
    settings.lock_wait = std::chrono::milliseconds(100);
    DumpUploader uploader(
        folder, collector.Url(), [this] { return now_; }, settings);

    EXPECT_EQ(uploader.UploadPending(), c.others_sent ? 1 : 0);
    EXPECT_FALSE(leaked);
    std::ifstream in(elsewhere, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.elsewhere);
  }
}

// Bytes this process has read so far, through any call and any thread.
uint64_t BytesReadByThisProcess() {
  std::ifstream io("/proc/self/io");
  std::string name;
  uint64_t value = 0;
  while (io >> name >> value) {
    if (name == "rchar:") return value;
  }
  ADD_FAILURE() << "no read count in /proc/self/io";
  return 0;
}

// A tries file grown far past its one short line (here a sparse 256 MiB
// behind a valid record) is damage: read no further than its bound, it
// counts as no tries at all, and the dump still goes.
TEST_F(DumpUploaderTest, ADamagedHugeTriesFileIsNotReadWhole) {
  const std::string dump = AddDump("x", 10);
  const std::string failures = FailuresPathFor(dump);
  std::ofstream(failures, std::ios::binary) << "3 " << kNoon - 60 << "\n";
  ASSERT_EQ(::truncate(failures.c_str(), off_t{256} << 20), 0);
  DumpUploader uploader(folder_, collector_.Url(), [this] { return now_; });

  const uint64_t before = BytesReadByThisProcess();
  const std::vector<PendingDump> dumps = ListDumps(folder_);
  ASSERT_EQ(dumps.size(), 1u);
  EXPECT_EQ(dumps[0].failed_rounds, 0);
  EXPECT_EQ(dumps[0].last_tried, 0);
  EXPECT_EQ(uploader.UploadPending(), 1);
  EXPECT_LT(BytesReadByThisProcess() - before, uint64_t{1} << 20);
  EXPECT_TRUE(DumpIds().empty());
  EXPECT_FALSE(fs::exists(failures));
}

// The folder on a small disk that is full: the checkpoint file cannot take
// the count, yet the round sends (each dump sent frees room), keeps to the
// day's limit with the count it holds, and the file catches up once it can.
TEST_F(DumpUploaderTest, AFullDiskStopsNoUploadAndTheDaysLimitStillHolds) {
  const std::string disk = folder_ + "/disk";
  const testing_support::SmallDiskRun run =
      testing_support::RunOnASmallDisk(disk, 256 * 1024, [&]() -> std::string {
        const std::string folder = disk + "/" + kCrashReportsFolderName;
        fs::create_directory(folder);
        std::ofstream(folder + "/" + kUploadCheckpointFile) << "GBP1\n20260310\n3\n";
        for (int i = 0; i < 4; ++i) AddDumpTo(folder, "d" + std::to_string(i), 10 - i);
        if (!testing_support::FillTheDisk(disk + "/filler")) return "the disk never filled";
        DumpUploader uploader(folder, collector_.Url(), [this] { return now_; });
        const int first = uploader.UploadPending();
        const int second = uploader.UploadPending();
        DumpUploader next_run(folder, collector_.Url(), [this] { return now_; });
        std::string left;
        for (const std::string& id : DumpIdsIn(folder)) left += id + " ";
        std::ifstream in(folder + "/" + kUploadCheckpointFile);
        return "sent " + std::to_string(first) + ", then " + std::to_string(second) +
               ", next run " + std::to_string(next_run.UploadPending()) + "; left " + left +
               "; checkpoint " + std::string(std::istreambuf_iterator<char>(in), {});
      });
  if (!run.mounted) GTEST_SKIP() << run.text;
  EXPECT_EQ(run.text, "sent 2, then 0, next run 0; left d2 d3 ; checkpoint GBP1\n20260310\n5\n");
  EXPECT_EQ(collector_.RequestCount(), 2u);
}

// The folder on a small disk that stays full (every dump also has a second
// name there, so sending one frees nothing): the collector refuses the
// oldest dump (403, which says nothing of the report) and takes the others.
// Neither the tries nor the count can be written. Each start runs two
// rounds, as the handler process does (at its start and at the browser's
// end); crashes of the run add dumps through names made before the disk
// filled. The refused dump holds back none of the others, goes once a
// round, behind those its run has not tried yet; and once a run has sent
// reports it could not count, later starts send nothing more that day.
TEST_F(DumpUploaderTest, ARefusedDumpOnAFullDiskHoldsBackNoOtherAndTheDaysLimitHoldsAcrossStarts) {
  collector_.set_answer([](const ReportCollector::Report& report) {
    return report.Fields().at("studentId") == "refused" ? 403 : 200;
  });
  const std::string disk = folder_ + "/disk";
  const testing_support::SmallDiskRun run =
      testing_support::RunOnASmallDisk(disk, 256 * 1024, [&]() -> std::string {
        const std::string folder = disk + "/" + kCrashReportsFolderName;
        const std::string later = disk + "/later";
        const std::string kept = disk + "/kept";
        for (const std::string& f : {folder, later, kept}) fs::create_directory(f);
        std::ofstream(folder + "/" + kUploadCheckpointFile) << "GBP1\n20260310\n0\n";
        int age = 20;
        for (const char* id : {"refused", "d1", "d2"}) AddDumpTo(folder, id, age--);
        for (const char* id : {"late", "d4", "d5", "d6", "d7"}) AddDumpTo(later, id, age--);
        for (const std::string& f : {folder, later}) {
          for (const auto& file : fs::directory_iterator(f)) {
            fs::create_hard_link(file.path(), kept + "/" + file.path().filename().string());
          }
        }
        auto crash = [&](const std::string& id) {
          for (const char* suffix : {kFieldsSuffix, kDumpSuffix}) {
            fs::rename(later + "/" + id + suffix, folder + "/" + id + suffix);
          }
        };
        if (!testing_support::FillTheDisk(disk + "/filler")) return "the disk never filled";

        std::string sent;
        auto start = [&](const std::function<void()>& between_rounds) {
          DumpUploader uploader(folder, collector_.Url(), [this] { return now_; });
          sent += std::to_string(uploader.UploadPending());
          between_rounds();
          sent += "+" + std::to_string(uploader.UploadPending()) + " ";
        };
        start([&] { crash("late"); });
        start([&] {
          for (const char* id : {"d4", "d5", "d6", "d7"}) crash(id);
        });
        start([] {});
        start([] {});
        const bool marked = fs::exists(folder + "/" + kUploadCheckpointFile + ".uncounted");
        std::ifstream in(folder + "/" + kUploadCheckpointFile);
        const std::string checkpoint(std::istreambuf_iterator<char>(in), {});
        now_ += kDay;
        start([] {});
        std::string left;
        for (const std::string& id : DumpIdsIn(folder)) left += id + " ";
        return "sent " + sent + "; marked " + std::to_string(marked) + "; checkpoint " +
               checkpoint + "; left " + left;
      });
  if (!run.mounted) GTEST_SKIP() << run.text;
  EXPECT_EQ(run.text,
            "sent 2+1 0+0 0+0 0+0 4+0 ; marked 1; checkpoint GBP1\n20260310\n0\n; left refused ");
  std::vector<std::string> posted;
  for (const ReportCollector::Report& report : collector_.Reports())
    posted.push_back(report.Fields().at("studentId"));
  EXPECT_EQ(posted, (std::vector<std::string>{"refused", "d1", "d2", "late", "refused",
                                              // the next day
                                              "refused", "d4", "d5", "d6", "d7", "refused"}));
}

TEST_F(DumpUploaderTest, ADumpItsProcessNeverFinishedGoesAfterAnHourWithALogLine) {
  AddDump("cut", 61 * 60, /*finished=*/false);
  AddDump("writing", 10 * 60, /*finished=*/false);
  LogLines log;
  DumpUploader uploader(folder_, collector_.Url(), [this] { return now_; });

  EXPECT_EQ(uploader.UploadPending(), 0);
  EXPECT_EQ(DumpIds(), (std::vector<std::string>{"writing"}));
  EXPECT_TRUE(
      log.Has("crash report removed, its process never finished it: " + folder_ + "/cut.dmp"));
}

}  // namespace
}  // namespace cef_crash
