/*
 * Tests the fields QoEDataRecordPool::push stamps on each aggregated record: a running seq, tm
 * from the system clock, sty "av" and the library's sdk_version. It also tests how resetSeq and
 * clear act on numbering and on a batch already taken. The system clock is pinned to
 * fixedSystemNow for each test and given back afterwards.
 */
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "metrics/qoe_clock.h"
#include "metrics/qoe_data_collect_pool.h"
#include "metrics/qoe_data_record_pool.h"

namespace qoe {
namespace {

int64_t fixedSystemNow() { return 1700000000123; }

class RecordPoolTest : public ::testing::Test {
 protected:
  void SetUp() override { setSystemClockForTests(&fixedSystemNow); }
  void TearDown() override { setSystemClockForTests(nullptr); }

  std::shared_ptr<QoERecord> aggregated() { return collect_.handleCollectData(); }

  QoEDataCollectPool collect_;
  QoEDataRecordPool pool_;
};

TEST_F(RecordPoolTest, StampsCompleteTheAvRecord) {
  // The version the host pushes is replaced by the library's own 3.0.2 when the record is stamped.
  collect_.pushString("sdk_version", "host's own");
  pool_.push(aggregated());
  pool_.push(aggregated());
  auto records = pool_.records();
  ASSERT_EQ(records->size(), 2u);
  const QoERecord& first = (*records)[0];
  // 66 keys, where an aggregate alone holds 63.
  EXPECT_EQ(first.size(), 66u);
  EXPECT_EQ(first.at("seq"), "1");
  // Both records get the pinned clock value as tm.
  EXPECT_EQ(first.at("tm"), "1700000000123");
  EXPECT_EQ(first.at("sty"), "av");
  EXPECT_EQ(first.at("sdk_version"), "3.0.2");
  EXPECT_EQ((*records)[1].at("seq"), "2");
  EXPECT_EQ((*records)[1].at("tm"), "1700000000123");
}

TEST_F(RecordPoolTest, ResetSeqStartsAgainAtOne) {
  pool_.push(aggregated());
  pool_.resetSeq();
  pool_.clear();
  pool_.push(aggregated());
  // After resetSeq and clear, numbering starts again at 1.
  EXPECT_EQ(pool_.records()->at(0).at("seq"), "1");
}

TEST_F(RecordPoolTest, ClearLeavesTheTakenListIntact) {
  pool_.push(aggregated());
  auto taken = pool_.records();
  pool_.push(aggregated());  // between records() and clear(): same batch
  pool_.clear();
  pool_.push(aggregated());  // after clear(): next batch
  EXPECT_EQ(taken->size(), 2u);
  ASSERT_EQ(pool_.records()->size(), 1u);
  // Without resetSeq, clear keeps the count going, so the third push is seq 3.
  EXPECT_EQ(pool_.records()->at(0).at("seq"), "3");
}

}  // namespace
}  // namespace qoe
