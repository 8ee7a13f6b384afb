// Sending the queue to a real HTTP collector on the loopback interface.
#include <gtest/gtest.h>

#include <chrono>

#include "common/util/analytics/default_consumer.h"
#include "common/util/analytics/tests/loopback_collector.h"
#include "common/util/analytics/tests/test_data.h"
#include "testing/support/hang_up_server.h"
#include "testing/support/refusing_port.h"
#include "testing/support/temp_folder.h"

namespace analytics {
namespace {

using analytics_test::BatchOf;
using analytics_test::LoopbackCollector;
using analytics_test::NumberedRecords;

// The queue limit handed to every consumer; the put-back test below depends on it being exactly
// 100.
constexpr size_t kLimit = 100;

class ConsumerFlushTest : public testing::Test {
 protected:
  // Each consumer stages its queue in `Report.dat` under the test's temporary folder, with a
  // 3-second transfer timeout unless a test asks for less.
  std::unique_ptr<DefaultConsumer> MakeConsumer(
      const std::string& url, std::chrono::milliseconds timeout = std::chrono::milliseconds(3000)) {
    return std::make_unique<DefaultConsumer>(url, dir_ / "Report.dat", kLimit, timeout);
  }

  static void Queue(DefaultConsumer& consumer, const std::vector<std::string>& records) {
    for (const auto& r : records) consumer.Send(r);
  }

  // Flushes with standard output captured; returns the flush's result.
  static bool FlushCapturing(DefaultConsumer& consumer, std::string* out) {
    // A failed flush prints `reportsdk send error code : N` to standard output, so captured output
    // is empty after a success.
    testing::internal::CaptureStdout();
    const bool ok = consumer.Flush();
    *out = testing::internal::GetCapturedStdout();
    return ok;
  }

  // After a failure the same records must still go out, in order.
  static void ExpectDeliveredLater(DefaultConsumer& consumer, LoopbackCollector& collector,
                                   const std::vector<std::string>& records) {
    // Turns the collector healthy again, then compares only the batches that arrive from now on.
    // The records are expected in order, cut into chunks of kMaxBatchRecords; for example, 45
    // records come out as 30 + 15.
    collector.set_stall(false);
    collector.set_status(200);
    const size_t before = collector.batches().size();
    EXPECT_TRUE(consumer.Flush());
    const auto batches = collector.batches();
    // The signed cast makes the iterator offset well-typed.
    std::vector<std::string> later(batches.begin() + static_cast<long>(before), batches.end());
    std::vector<std::string> expected;
    for (size_t i = 0; i < records.size(); i += kMaxBatchRecords) {
      expected.push_back(BatchOf(records, i, std::min(kMaxBatchRecords, records.size() - i)));
    }
    EXPECT_EQ(later, expected);
    EXPECT_EQ(consumer.queued_count(), 0u);
  }

  testing_support::TempFolder dir_;
  LoopbackCollector collector_;
};

// 100 records are cut into batches of at most 30, giving 30, 30, 30 and then the remaining 10.
TEST_F(ConsumerFlushTest, HundredRecordsGoOutAsBatchesOf30_30_30_10) {
  auto consumer = MakeConsumer(collector_.url());
  const auto records = NumberedRecords(0, 100);
  Queue(*consumer, records);
  std::string out;
  EXPECT_TRUE(FlushCapturing(*consumer, &out));
  EXPECT_EQ(out, "");
  EXPECT_EQ(collector_.batches(),
            (std::vector<std::string>{BatchOf(records, 0, 30), BatchOf(records, 30, 30),
                                      BatchOf(records, 60, 30), BatchOf(records, 90, 10)}));
  EXPECT_EQ(consumer->queued_count(), 0u);
  EXPECT_EQ(consumer->last_status(), 200);
  const auto requests = collector_.requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests[0].user_agent, "ZumovaAnalytics CPP SDK 0.1");
  EXPECT_EQ(requests[0].content_type, "application/x-www-form-urlencoded");
}

TEST_F(ConsumerFlushTest, EmptyQueueSendsNothing) {
  auto consumer = MakeConsumer(collector_.url());
  EXPECT_TRUE(consumer->Flush());
  EXPECT_TRUE(collector_.requests().empty());
}

// The first batch fails, so the flush stops after one request, and all 100 records are still
// queued because the failed batch is put back in front.
TEST_F(ConsumerFlushTest, ServerErrorPutsTheBatchBackAndStopsTheFlush) {
  auto consumer = MakeConsumer(collector_.url());
  const auto records = NumberedRecords(0, 100);
  Queue(*consumer, records);
  collector_.set_status(500);
  std::string out;
  EXPECT_FALSE(FlushCapturing(*consumer, &out));
  EXPECT_EQ(out, "reportsdk send error code : 500\n");
  EXPECT_EQ(collector_.requests().size(), 1u);
  EXPECT_EQ(consumer->queued_count(), 100u);
  ExpectDeliveredLater(*consumer, collector_, records);
}

// A 302 is reported as it stands and not followed, so the only request is to `/sa`, even though
// the collector also answers at the redirect target.
TEST_F(ConsumerFlushTest, FailedTransfersKeepTheRecords) {
  struct Case {
    const char* what;
    int collector_status;
    int expected_status;
  };
  const Case cases[] = {
      {"redirect is not followed", 302, 302},
      {"not found", 404, 404},
  };
  for (const auto& c : cases) {
    LoopbackCollector collector;
    collector.set_status(c.collector_status);
    auto consumer = MakeConsumer(collector.url());
    const auto records = NumberedRecords(0, 45);
    Queue(*consumer, records);
    std::string out;
    EXPECT_FALSE(FlushCapturing(*consumer, &out)) << c.what;
    EXPECT_EQ(out, "reportsdk send error code : " + std::to_string(c.expected_status) + "\n")
        << c.what;
    ASSERT_EQ(collector.requests().size(), 1u) << c.what;
    EXPECT_EQ(collector.requests()[0].path, "/sa") << c.what;
    ExpectDeliveredLater(*consumer, collector, records);
    // The next case builds its consumer over the same file path under `dir_`, and this clears the
    // queue before that happens.
    consumer->Clear();
  }
}

// With no HTTP status at all, the consumer reports -1 and keeps every record. That covers both a
// server that hangs up without answering and a port that refuses the connection.
TEST_F(ConsumerFlushTest, CollectorThatAnswersNothingOrIsAbsentGivesMinusOne) {
  const auto records = NumberedRecords(0, 12);
  testing_support::HangUpServer silent;
  testing_support::RefusingPort absent;
  for (const std::string& url : {silent.Origin() + "/sa", absent.Origin() + "/sa"}) {
    SCOPED_TRACE(url);
    auto consumer = MakeConsumer(url);
    Queue(*consumer, records);
    std::string out;
    EXPECT_FALSE(FlushCapturing(*consumer, &out));
    EXPECT_EQ(out, "reportsdk send error code : -1\n");
    EXPECT_EQ(consumer->queued_count(), 12u);
    consumer->Clear();
  }
}

// The collector stalls longer than the 300 ms timeout, so the transfer gives up with code 28.
TEST_F(ConsumerFlushTest, StalledCollectorTimesOutWith28AndKeepsTheRecords) {
  auto consumer = MakeConsumer(collector_.url(), std::chrono::milliseconds(300));
  const auto records = NumberedRecords(0, 40);
  Queue(*consumer, records);
  collector_.set_stall(true);
  std::string out;
  EXPECT_FALSE(FlushCapturing(*consumer, &out));
  // Lets the handler that is still held return, instead of waiting out the collector's stall cap.
  collector_.Release();
  EXPECT_EQ(out, "reportsdk send error code : 28\n");
  EXPECT_EQ(consumer->last_status(), 28);
  EXPECT_EQ(collector_.requests().size(), 1u);  // stopped at the first failed batch
  ExpectDeliveredLater(*consumer, collector_, records);
}

// Worked through: the first batch of 30 is taken off, leaving 70 queued. Ten records arrive during
// the send, making 80. When the send fails, only 20 of the 30 fit below the limit of 100, so the
// newest 20 (records 10 to 29) go back in front, and records 0 to 9 are lost.
TEST_F(ConsumerFlushTest, PutBackKeepsOnlyTheNewestOfTheBatchThatFitBelowTheLimit) {
  auto consumer = MakeConsumer(collector_.url());
  const auto records = NumberedRecords(0, 100);
  const auto arriving = NumberedRecords(1000, 10);
  Queue(*consumer, records);
  collector_.set_status(500);
  // While the first batch is on the wire, ten more records arrive: 70 + 10
  // queued leaves room for 20 of the 30.
  collector_.set_on_request([&] { Queue(*consumer, arriving); });
  std::string out;
  EXPECT_FALSE(FlushCapturing(*consumer, &out));
  collector_.set_on_request(nullptr);
  EXPECT_EQ(consumer->queued_count(), 100u);

  // The put-back records come out ahead of the ten that arrived during the send.
  std::vector<std::string> expected(records.begin() + 10, records.end());
  expected.insert(expected.end(), arriving.begin(), arriving.end());
  ExpectDeliveredLater(*consumer, collector_, expected);
}

// First, FlushPart(40) sends 30 + 10 and leaves 5. Then FlushPart(3) takes records 40 to 42, the
// send fails, and with drop set those three are discarded, leaving records 43 and 44.
TEST_F(ConsumerFlushTest, FlushPartSendsAtMostCountAndMayDropAFailedBatch) {
  auto consumer = MakeConsumer(collector_.url());
  const auto records = NumberedRecords(0, 45);
  Queue(*consumer, records);
  EXPECT_TRUE(consumer->FlushPart(40, false));
  EXPECT_EQ(collector_.batches(),
            (std::vector<std::string>{BatchOf(records, 0, 30), BatchOf(records, 30, 10)}));
  EXPECT_EQ(consumer->queued_count(), 5u);

  collector_.set_status(500);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(consumer->FlushPart(3, /*drop_failed_batch=*/true));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "reportsdk send error code : 500\n");
  EXPECT_EQ(consumer->queued_count(), 2u);
  ExpectDeliveredLater(*consumer, collector_, {records.begin() + 43, records.end()});
}

}  // namespace
}  // namespace analytics
