/*
 * Tests how samples become one record. summarizeInt64Samples and summarizeDoubleSamples give sum,
 * count, truncating average and a comma-joined series. supplierCode maps a vendor and a line code
 * to a code. QoEDataCollectPool::handleCollectData folds each key's samples into a fixed set of
 * fields. The pool tests cover the neutral values, the rule each key follows, which keys are
 * emptied per period and which carry over, how clear works, and exact counting while pushes and
 * aggregations run at once.
 */
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "metrics/qoe_data_collect_pool.h"
#include "metrics/qoe_record.h"
#include "metrics/sample_summary.h"

namespace qoe {
namespace {

TEST(SampleSummaryTest, IntegerSeriesSumsAndTruncatingAverages) {
  struct Case {
    std::vector<int64_t> samples;
    int64_t sum;
    int64_t avg;
    const char* series;
  };
  // Averages truncate toward zero: {5,6} gives 11/2 = 5 and {-3,-4} gives -7/2 = -3, not -4. An
  // empty series yields 0 with no division.
  const Case cases[] = {
      {{}, 0, 0, ""},
      {{42}, 42, 42, "42"},
      {{5, -2, 7}, 10, 3, "5,-2,7"},
      {{5, 6}, 11, 5, "5,6"},
      {{-3, -4}, -7, -3, "-3,-4"},
      {{1, 2}, 3, 1, "1,2"},
      {{-1, -2}, -3, -1, "-1,-2"},
      // The sum wraps modulo 2^64 instead of overflowing.
      {{INT64_MAX, 1}, INT64_MIN, INT64_MIN / 2, "9223372036854775807,1"},
  };
  for (const Case& c : cases) {
    auto summary = summarizeInt64Samples(c.samples);
    EXPECT_EQ(summary.sum, c.sum) << c.series;
    EXPECT_EQ(summary.count, static_cast<int64_t>(c.samples.size()));
    EXPECT_EQ(summary.avg, c.avg) << c.series;
    EXPECT_EQ(summary.series, c.series);
  }
}

TEST(SampleSummaryTest, DoubleSeriesHaveSixDecimals) {
  auto summary = summarizeDoubleSamples({1.0, 2.0});
  // formatDouble always writes six decimals, and an empty double series averages to 0.
  EXPECT_EQ(formatDouble(summary.avg), "1.500000");
  EXPECT_EQ(summary.series, "1.000000,2.000000");
  EXPECT_EQ(formatDouble(summarizeDoubleSamples({}).avg), "0.000000");
  EXPECT_EQ(formatDouble(37.25), "37.250000");
  EXPECT_EQ(formatDouble(-0.5), "-0.500000");
}

TEST(SupplierCodeTest, VendorAndLineCodeTable) {
  struct Case {
    const char* vendor;
    int32_t line;
    int32_t code;
  };
  // Vendor names match case-sensitively ("Tencent" gives -1), tencent gives 3 for any line, and
  // any unlisted vendor or line gives -1.
  const Case cases[] = {
      {"dby", 1, 2},     {"dby", 2, 4},      {"dby", 3, 7},      {"dby", 4, 6},    {"dby", 5, -1},
      {"tencent", 0, 3}, {"tencent", 99, 3}, {"Tencent", 1, -1}, {"zm", 1, 8},     {"zm", 2, 9},
      {"zm", 3, -1},     {"agora", 7, 0},    {"", 1, -1},        {"other", 1, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(supplierCode(c.vendor, c.line), c.code) << c.vendor << " " << c.line;
  }
}

class CollectPoolTest : public ::testing::Test {
 protected:
  // Copies out of the shared record handleCollectData returns, so each call is a separate
  // snapshot.
  QoERecord aggregate() { return *pool_.handleCollectData(); }
  QoEDataCollectPool pool_;
};

TEST_F(CollectPoolTest, RecordWithoutSamplesHoldsTheNeutralValues) {
  QoERecord record = aggregate();
  // An empty pool still yields all 63 keys.
  EXPECT_EQ(record.size(), 63u);
  // Numeric fields fall back to "0".
  for (const char* key : {"vdd", "vddt", "vrd",  "vrdt", "add",  "addt",      "alp", "afp",
                          "vlp", "vfp",  "uvf",  "dvf",  "vrfr", "vrfl",      "uab", "dab",
                          "uvb", "dvb",  "diff", "asmp", "ct",   "line_code", "srr", "trace_id"}) {
    EXPECT_EQ(record[key], "0") << key;
  }
  // Series and string fields fall back to "".
  for (const char* key : {"vdds", "vrds", "adds", "alps", "afps", "vlps", "vfps", "uabs", "dabs",
                          "uvbs", "dvbs", "os", "vendor", "uid", "vrul", "sdk_version"}) {
    EXPECT_EQ(record[key], "") << key;
  }
  // Double fields fall back to formatDouble(0).
  for (const char* key : {"appusedmem", "devfreemem", "ele", "cpu", "aovolume"}) {
    EXPECT_EQ(record[key], "0.000000") << key;
  }
  // No vendor yields the table's miss value -1.
  EXPECT_EQ(record["supplier_code"], "-1");
}

TEST_F(CollectPoolTest, AggregationRulesPerKey) {
  for (int64_t v : {100, 300}) pool_.pushInt64("vdd", v);
  for (int64_t v : {5, 6}) pool_.pushInt64("alp", v);
  for (int64_t v : {1, 1, 1}) pool_.pushInt64("dvf", v);
  for (int64_t v : {10, 20}) pool_.pushInt64("uab", v);
  for (double v : {100.0, 201.0}) pool_.pushDouble("appusedmem", v);
  for (int64_t v : {1, 2}) pool_.pushInt64("asmp", v);
  pool_.pushDouble("cpu", 12);
  pool_.pushDouble("cpu", 37.25);
  pool_.pushString("uid", "first");
  pool_.pushString("uid", "u\"1");

  QoERecord record = aggregate();
  // vdd sums to 400 with vddt counting 2 samples; alp reports 5 of {5,6}; dvf and uab sum;
  // appusedmem averages 100 and 201 to 150.5; asmp and cpu report the later sample; uid keeps the
  // last string, with its quote unescaped.
  const std::pair<const char*, const char*> expected[] = {
      {"vdd", "400"}, {"vddt", "2"},        {"vdds", "100,300"},
      {"alp", "5"},   {"alps", "5,6"},      {"dvf", "3"},
      {"uab", "30"},  {"uabs", "10,20"},    {"appusedmem", "150.500000"},
      {"asmp", "2"},  {"cpu", "37.250000"}, {"uid", "u\"1"},
  };
  for (const auto& [key, value] : expected) EXPECT_EQ(record[key], value) << key;
}

TEST_F(CollectPoolTest, PeriodKeysEmptyWhileOthersCarryOver) {
  pool_.pushInt64("vdd", 250);
  pool_.pushInt64("ct", 7);
  pool_.pushString("room", "r1");
  // The double sample does not change the int64 vdd total.
  pool_.pushDouble("vdd", 3.5);  // a double under a period key is kept apart
  QoERecord first = aggregate();
  EXPECT_EQ(first["vdd"], "250");
  QoERecord second = aggregate();
  EXPECT_EQ(second["vdd"], "0");
  EXPECT_EQ(second["vdds"], "");
  EXPECT_EQ(second["ct"], "7");
  EXPECT_EQ(second["room"], "r1");
  // Emptying at the end of the period also drops the double kept under vdd.
  EXPECT_EQ(pool_.lastDouble("vdd"), 0.0);  // emptied with the period
}

TEST_F(CollectPoolTest, SamplesOfAnotherKindOrCaseNeverReachTheRecord) {
  pool_.pushDouble("alp", 9.0);
  // Keys are case-sensitive: "VDD" neither feeds vdd nor gets a key of its own.
  pool_.pushInt64("VDD", 500);
  QoERecord record = aggregate();
  EXPECT_EQ(record["alp"], "0");
  EXPECT_EQ(record["alps"], "");
  EXPECT_EQ(record["vdd"], "0");
  EXPECT_EQ(record.count("VDD"), 0u);
}

TEST_F(CollectPoolTest, SupplierCodeUsesTheLowWordOfTheLineCode) {
  pool_.pushString("vendor", "zm");
  pool_.pushInt64("line_code", (int64_t{1} << 32) + 2);
  QoERecord record = aggregate();
  // Only the low 32 bits (2) feed the supplier table, while line_code still prints all 64 bits.
  EXPECT_EQ(record["supplier_code"], "9");
  EXPECT_EQ(record["line_code"], "4294967298");
}

TEST_F(CollectPoolTest, ClearForgetsEveryKey) {
  pool_.pushInt64("ct", 7);
  pool_.pushString("uid", "u");
  pool_.clear();
  EXPECT_EQ(pool_.lastInt64("ct"), 0);
  EXPECT_EQ(pool_.lastString("uid"), "");
  pool_.pushInt64("ct", 3);
  EXPECT_EQ(pool_.lastInt64("ct"), 3);
}

TEST_F(CollectPoolTest, EveryPushedUnitIsCountedOnceAcrossConcurrentAggregations) {
  constexpr int kThreads = 4;
  constexpr int kPushes = 5000;
  std::vector<std::thread> producers;
  int64_t total = 0;
  std::atomic<bool> done{false};
  // total is only written by the consumer until it joins, so the main thread may read it
  // afterwards without a lock.
  std::thread consumer([&] {
    while (!done) total += std::stoll(aggregate()["uvf"]);
  });
  for (int t = 0; t < kThreads; ++t) {
    producers.emplace_back([this] {
      for (int i = 0; i < kPushes; ++i) pool_.pushInt64("uvf", 1);
    });
  }
  for (auto& p : producers) p.join();
  done = true;
  consumer.join();
  // A final aggregation picks up whatever the consumer's last pass missed, so the total must equal
  // every push.
  total += std::stoll(aggregate()["uvf"]);
  EXPECT_EQ(total, int64_t{kThreads} * kPushes);
}

}  // namespace
}  // namespace qoe
