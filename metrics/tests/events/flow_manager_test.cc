/*
 * Tests how QoeFlowManager turns classroom events into records. Each record takes the common
 * fields from the collect pool, a duration measured from the last start event, a trace id built
 * from seeded random draws, and a running sequence number. The fixture pins the system clock to
 * calendarNow and attaches the collect pool before any event arrives. TearDown hands the clock
 * back so later tests see real time.
 */
#include <cstdint>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "metrics/qoe_clock.h"
#include "metrics/qoe_data_collect_pool.h"
#include "metrics/qoe_flow_manager.h"

namespace qoe {
namespace {

constexpr char kStart[] = "classroom_enterroom_enterroom_start";
constexpr char kSucceed[] = "classroom_enterroom_enterroom_succeed";
constexpr char kFailed[] = "classroom_enterroom_enterroom_failed";
// The event time stamp in milliseconds. It sits 500 ms before calendarNow, so a field taken from
// the event can be told apart from one taken from the system clock.
constexpr int64_t kT = 1700000000000;

int64_t calendarNow() { return 1700000000500; }

class FlowManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The clock must be pinned before the first onEvent, because the trace id seed is drawn from
    // it.
    setSystemClockForTests(&calendarNow);
    flow_->setCollectPool(collect_);
  }
  void TearDown() override { setSystemClockForTests(nullptr); }

  // Indexes the list the manager currently holds; at throws if fewer records were made.
  const QoERecord& record(size_t index) { return flow_->records()->at(index); }

  std::shared_ptr<QoEDataCollectPool> collect_ = std::make_shared<QoEDataCollectPool>();
  std::shared_ptr<QoeFlowManager> flow_ = std::make_shared<QoeFlowManager>();
};

TEST(EventHashTest, MixesSignedBytes) {
  // An empty string mixes nothing in, so the seed 1234 comes back unchanged.
  EXPECT_EQ(eventHash("abc", 0), 110586u);
  EXPECT_EQ(eventHash("", 1234), 1234u);
  // A byte above 0x7F counts as negative.
  uint32_t h = 7;
  // One mixing step done by hand for the single byte 0xFF: read as a signed char it is -1, which
  // adds 0xFFFFFFFF once converted to uint32_t.
  h ^= (h << 5) + static_cast<uint32_t>(-1) + (h >> 2);
  EXPECT_EQ(eventHash("\xff", 7), h);
}

TEST_F(FlowManagerTest, EventRecordCarriesCommonAndEventFields) {
  collect_->pushString("uid", "u1");
  collect_->pushString("vendor", "zm");
  // 2^32 + 2 prints in full as 4294967298, while supplier_code 9 comes from vendor zm with the low
  // word 2.
  collect_->pushInt64("line_code", (int64_t{1} << 32) + 2);
  collect_->pushInt64("diff", -15);
  flow_->onEvent("custom_event", -3, kT, "info \"x\"", "t");
  const QoERecord& r = record(0);
  // The record carries 24 keys; the 16 listed below are the ones whose values are pinned.
  EXPECT_EQ(r.size(), 24u);
  const std::pair<const char*, const char*> expected[] = {
      {"uid", "u1"},
      {"vendor", "zm"},
      {"role", ""},
      {"sdk_version", "3.0.2"},
      {"sty", "eve"},
      {"line_code", "4294967298"},
      {"supplier_code", "9"},
      {"diff", "-15"},
      {"event_id", "custom_event"},
      {"event_code", "-3"},
      {"tm", "1700000000000"},
      {"event_info", "info \"x\""},
      {"type", "t"},
      {"trace_id", "0"},
      {"duration", ""},
      {"seq", "1"},
  };
  for (const auto& [key, value] : expected) EXPECT_EQ(r.at(key), value) << key;
}

TEST_F(FlowManagerTest, DurationsAreMeasuredFromTheLastStart) {
  flow_->onEvent(kStart, 0, kT, "", "");
  flow_->onEvent(kSucceed, 0, kT + 1500, "", "");
  flow_->onEvent(kFailed, 0, kT + 2000, "", "");
  // A duration of zero is reported as an empty value, the same as having no start.
  flow_->onEvent(kSucceed, 0, kT, "", "");  // same time stamp as the start
  // A gap of 2^31 ms prints as -2147483648, so the duration is kept in 32 bits and wraps.
  flow_->onEvent(kSucceed, 0, kT + (int64_t{1} << 31), "", "");
  const std::string trace = record(0).at("trace_id");
  EXPECT_NE(trace, "0");
  EXPECT_EQ(record(0).at("duration"), "");
  EXPECT_EQ(record(1).at("duration"), "1500");
  EXPECT_EQ(record(1).at("trace_id"), trace);
  EXPECT_EQ(record(2).at("duration"), "2000");
  EXPECT_EQ(record(3).at("duration"), "");
  EXPECT_EQ(record(4).at("duration"), "-2147483648");
  // seq counts every event, so the fifth record has seq 5.
  EXPECT_EQ(record(4).at("seq"), "5");
  // The trace id is also pushed into the collect pool as an int64 sample.
  EXPECT_EQ(collect_->lastInt64("trace_id"), std::stoll(trace));
}

TEST_F(FlowManagerTest, SucceedBeforeAnyStartHasNoDuration) {
  flow_->onEvent(kSucceed, 0, kT, "", "");
  EXPECT_EQ(record(0).at("duration"), "");
  EXPECT_EQ(record(0).at("trace_id"), "0");
}

TEST_F(FlowManagerTest, TraceIdFollowsTheSeededDraws) {
  collect_->pushString("uid", "student");
  collect_->pushString("did", "device");
  flow_->onEvent(kStart, 0, kT, "", "");
  TraceRandom random;
  random.seed(static_cast<uint32_t>(calendarNow() / 1000));
  const uint64_t h1 = eventHash("student", random.next());
  const uint64_t h2 = eventHash("device", random.next());
  const uint64_t r3 = random.next();
  // Two hashes seeded by the first two draws, plus the event time and the third draw shifted high,
  // summed modulo 2^64.
  uint64_t id = (h1 << 32) + h2 + static_cast<uint64_t>(kT) + (r3 << 32);
  // A sum that is zero or negative as int64_t is negated in unsigned arithmetic.
  if (static_cast<int64_t>(id) <= 0) id = 0 - id;
  EXPECT_EQ(flow_->traceId(), static_cast<int64_t>(id));
  // A second start in the same second draws the same numbers; the time
  // stamp still tells the two apart.
  flow_->onEvent(kStart, 0, kT + 10, "", "");
  // Same draws, so the only change is the 10 ms added to the time stamp.
  EXPECT_EQ(flow_->traceId(), static_cast<int64_t>(id + 10));
}

TEST_F(FlowManagerTest, TakenBatchesAndSequenceAfterReset) {
  flow_->onEvent("a", 0, kT, "", "");
  auto batch = flow_->records();
  flow_->clear();
  // resetSeq restarts numbering, so the next event gets seq 1 again.
  flow_->resetSeq();
  flow_->onEvent("b", 0, kT, "", "");
  // The batch taken before clear keeps its single record; the new event goes into a fresh list.
  EXPECT_EQ(batch->size(), 1u);
  EXPECT_EQ(record(0).at("event_id"), "b");
  EXPECT_EQ(record(0).at("seq"), "1");
}

}  // namespace
}  // namespace qoe
