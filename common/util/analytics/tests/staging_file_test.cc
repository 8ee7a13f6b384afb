// The staging file: read once at the first flush, newest lines first to go,
// and emptied.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <sstream>

#include "common/util/analytics/default_consumer.h"
#include "common/util/analytics/staging_lines.h"
#include "common/util/analytics/tests/loopback_collector.h"
#include "common/util/analytics/tests/test_data.h"
#include "testing/support/temp_folder.h"

namespace analytics {
namespace {

using analytics_test::BatchOf;
using analytics_test::NumberedRecords;
using analytics_test::ReadFile;
using analytics_test::WriteFile;

// Each record followed by "\n", the layout the staging file holds and that Dump writes.
std::string Lines(const std::vector<std::string>& records) {
  std::string text;
  for (const auto& r : records) text += r + "\n";
  return text;
}

std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The batches `records` make, 30 at a time.
std::vector<std::string> BatchesOf(const std::vector<std::string>& records) {
  std::vector<std::string> batches;
  // Cuts the records into batches of kMaxBatchRecords; with a limit of 30, 70 records give batches
  // of 30, 30 and 10.
  for (size_t i = 0; i < records.size(); i += kMaxBatchRecords) {
    batches.push_back(BatchOf(records, i, std::min(kMaxBatchRecords, records.size() - i)));
  }
  return batches;
}

class StagingFileTest : public testing::Test {
 protected:
  std::unique_ptr<DefaultConsumer> MakeConsumer() {
    // The last argument is the queue limit the cases below rely on: with 100 already queued, no
    // staged line is read.
    return std::make_unique<DefaultConsumer>(collector_.url(), path_, 100);
  }

  testing_support::TempFolder dir_;
  // Declared after dir_, so dir_ exists when this path is built from it.
  const std::string path_ = dir_ / "Report.dat";
  analytics_test::LoopbackCollector collector_;
};

TEST_F(StagingFileTest, NewestLinesThatFitGoBeforeTheQueue) {
  struct Case {
    const char* what;
    int queued;
    int staged;
    int loaded;  // newest staged lines taken
  };
  // Staged lines fill only the room the queue leaves: 80 queued leaves 20 places, so the newest 20
  // of the 50 lines are taken; a staged count of -1 means the file is removed.
  const Case cases[] = {
      {"150 lines, empty queue", 0, 150, 100},
      {"80 queued, 50 lines", 80, 50, 20},
      {"full queue reads nothing", 100, 10, 0},
      {"missing file", 5, -1, 0},
  };
  for (const auto& c : cases) {
    // A fresh collector per case, so batches() holds this case's requests alone.
    analytics_test::LoopbackCollector collector;
    // Staged records are numbered from 1000 so they never equal the queued ones, which start at 0.
    const auto staged = NumberedRecords(1000, std::max(c.staged, 0));
    if (c.staged >= 0)
      WriteFile(path_, Lines(staged));
    else
      std::filesystem::remove(path_);
    const auto queued = NumberedRecords(0, c.queued);
    {
      DefaultConsumer consumer(collector.url(), path_, 100);
      for (const auto& r : queued) consumer.Send(r);
      EXPECT_TRUE(consumer.Flush()) << c.what;
      EXPECT_EQ(ReadFile(path_), "") << c.what;
      // The newest staged lines are sent before anything queued.
      const std::vector<std::string> newest(staged.end() - c.loaded, staged.end());
      EXPECT_EQ(collector.batches(), BatchesOf(Join(newest, queued))) << c.what;
    }
  }
}

TEST_F(StagingFileTest, FileIsReadOnlyOnceAndEmptiedEvenWhenTheSendFails) {
  const auto staged = NumberedRecords(0, 10);
  WriteFile(path_, Lines(staged));
  auto consumer = MakeConsumer();
  collector_.set_status(500);
  // What the failed send writes to stdout is captured and thrown away.
  testing::internal::CaptureStdout();
  EXPECT_FALSE(consumer->Flush());
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(ReadFile(path_), "");
  // The file is emptied although the send failed; its 10 records stay in the queue.
  EXPECT_EQ(consumer->queued_count(), 10u);

  // Lines written later are not read by this consumer.
  WriteFile(path_, Lines(NumberedRecords(500, 3)));
  collector_.set_status(200);
  EXPECT_TRUE(consumer->Flush());
  // The second flush sends the original 10 in one batch; the three lines written later are not in
  // it.
  EXPECT_EQ(collector_.batches().back(), BatchOf(staged, 0, 10));
  EXPECT_EQ(consumer->queued_count(), 0u);
}

TEST_F(StagingFileTest, ForeignLinesAreSentAsTheyAreWithoutLosingOthers) {
  const std::string longest(kMaxStagingLineBytes, 'x');
  const std::string too_long(kMaxStagingLineBytes + 1, 'y');
  // Lines that are not JSON, end in "\r\n", hold raw bytes including a NUL, are exactly the
  // longest allowed, one byte over, or lack a final line end.
  const std::string text =
      "{\"n\":1}\n"
      "not json at all\n"
      "{\"n\":2}\r\n" +
      std::string("\x01\xff\x00zz", 5) + "\n" + longest + "\n" + too_long + "\n" +
      "{\"n\":3}";  // last line without a line end
  WriteFile(path_, text);
  auto consumer = MakeConsumer();
  consumer->Send("{\"n\":4}");
  EXPECT_TRUE(consumer->Flush());
  // Every line but the over-long one is joined into the batch unchanged, with "\r" dropped,
  // followed by the queued record.
  EXPECT_EQ(collector_.batches(),
            (std::vector<std::string>{"[{\"n\":1},not json at all,{\"n\":2}," +
                                      std::string("\x01\xff\x00zz", 5) + "," + longest +
                                      ",{\"n\":3},{\"n\":4}]"}));
  EXPECT_EQ(ReadFile(path_), "");
}

// An over-long line is skipped on its own, wherever it falls: the lines
// around it, the last one included, are still read, and nothing of it is held.
TEST(StagingLinesTest, OverLongLinesAreSkipped) {
  // With a line limit of 10, fits is exactly at the limit and over is one byte past it.
  const std::string fits(10, 'f');
  const std::string over(11, 'o');
  const std::string big(200000, 'b');  // across several reads
  struct Case {
    std::string text;
    std::deque<std::string> lines;
  };
  const Case cases[] = {
      {"a\n" + over + "\nb\n", {"a", "b"}},
      {over + "\n" + fits + "\n", {fits}},
      {"a\n" + over, {"a"}},
      {"a\n" + big + "\r\nb", {"a", "b"}},
      {fits + "\r\n\nc", {fits, "", "c"}},
      {"", {}},
  };
  for (const Case& c : cases) {
    std::istringstream in(c.text);
    EXPECT_EQ(ReadNewestStagingLines(in, 100, 10), c.lines) << c.text.substr(0, 40);
  }
  std::istringstream newest("1\n2\n" + over + "\n3\n");
  // With room for 2, the over-long line is skipped without taking a place, so the newest two that
  // fit are "2" and "3".
  EXPECT_EQ(ReadNewestStagingLines(newest, 2, 10), (std::deque<std::string>{"2", "3"}));
}

TEST_F(StagingFileTest, DumpClearAndTheConsumersEndRewriteTheFile) {
  const auto staged = NumberedRecords(0, 3);
  const auto queued = NumberedRecords(10, 2);
  WriteFile(path_, Lines(staged));
  {
    auto consumer = MakeConsumer();
    for (const auto& r : queued) consumer->Send(r);
    consumer->Dump();
    // After Dump the file holds the staged lines followed by the queue.
    EXPECT_EQ(ReadFile(path_), Lines(Join(staged, queued)));
    consumer->Clear();
    EXPECT_EQ(consumer->queued_count(), 0u);
    EXPECT_EQ(ReadFile(path_), "");
    consumer->Send("{\"n\":99}");
  }
  // The consumer's end wrote the one record sent after Clear; no request was made at any point.
  EXPECT_EQ(ReadFile(path_), "{\"n\":99}\n");
  EXPECT_TRUE(collector_.requests().empty());
}

// Every process of the program opens the file: a link in its place is never
// followed (the file it points at is neither sent nor emptied nor written)
// and a FIFO blocks no flush. Both stay as they are.
TEST_F(StagingFileTest, ALinkOrFifoInTheFilesPlaceIsNeitherReadNorWritten) {
  const std::string target = dir_ / "elsewhere";
  const std::string outside = Lines(NumberedRecords(500, 2));
  for (const bool link : {true, false}) {
    SCOPED_TRACE(link ? "link" : "fifo");
    std::filesystem::remove(path_);
    WriteFile(target, outside);
    // Made before each run: a symbolic link to target, or a FIFO, sitting at the staging path.
    ASSERT_EQ(link ? ::symlink(target.c_str(), path_.c_str()) : ::mkfifo(path_.c_str(), 0600), 0);
    analytics_test::LoopbackCollector collector;
    {
      DefaultConsumer consumer(collector.url(), path_, 100);
      consumer.Send("{\"n\":1}");
      EXPECT_TRUE(consumer.Flush());
      EXPECT_EQ(collector.batches(), (std::vector<std::string>{"[{\"n\":1}]"}));
      consumer.Send("{\"n\":2}");
      consumer.Dump();
      consumer.Clear();
      consumer.Send("{\"n\":3}");
    }  // its end writes the queue
    // The linked file keeps its contents: it was not emptied, rewritten or sent.
    EXPECT_EQ(ReadFile(target), outside);
    struct stat st {};
    // lstat, not stat, so the link itself is examined instead of what it points at.
    ASSERT_EQ(::lstat(path_.c_str(), &st), 0);
    EXPECT_TRUE(link ? S_ISLNK(st.st_mode) : S_ISFIFO(st.st_mode));
  }
}

}  // namespace
}  // namespace analytics
