/*
 * Checks the lines QoEDataCollectPool and QoEDataRecordPool print to stdout when the config
 * enables verboseLog. Creation, each push, aggregation, clearing and release each print a line.
 * setVerbose applies a fresh QoEConfig. SetUp turns logging on, and TearDown turns it off so other
 * tests stay quiet.
 */
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "metrics/metrion_settings.h"
#include "metrics/qoe_data_collect_pool.h"
#include "metrics/qoe_data_record_pool.h"

namespace qoe {
namespace {

class ConsoleLineTest : public ::testing::Test {
 protected:
  void SetUp() override { setVerbose(true); }
  void TearDown() override { setVerbose(false); }
  static void setVerbose(bool verbose) {
    QoEConfig config;
    config.verboseLog = verbose;
    applyConfig(config);
  }
};

TEST_F(ConsoleLineTest, PoolsPrintTheirLinesOnlyWhenVerbose) {
  ::testing::internal::CaptureStdout();
  {
    QoEDataCollectPool pool;
    pool.pushInt64("vdd", -5);
    pool.pushDouble("cpu", 1.5);
    pool.pushString("uid", "u");
    pool.handleCollectData();
    pool.clear();
    QoEDataRecordPool records;
    // The cleared pool is aggregated again and its record handed to the record pool, which adds
    // its own push line.
    records.push(pool.handleCollectData());
    records.clear();
  }
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "创建QoEDataCollectPool\n"
            "QoEDataCollectPool:数据入池: vdd - -5\n"
            "QoEDataCollectPool:数据入池: cpu - 1.500000\n"
            "QoEDataCollectPool:数据入池: uid - u\n"
            "QoEDataCollectPool:处理收集池数据\n"
            "QoEDataCollectPool:清理深层数据\n"
            "QoEDataCollectPool:清池\n"
            "创建QoEDataRecordPool\n"
            "QoEDataCollectPool:处理收集池数据\n"
            "QoEDataCollectPool:清理深层数据\n"
            "QoEDataRecordPool:数据入池: "
            "QoEDataRecordPool:清池\n"
            "释放QoEDataRecordPool\n"
            "释放QoEDataCollectPool\n");
  // Switched off here as well, so the second capture runs without verbose output.
  setVerbose(false);
  ::testing::internal::CaptureStdout();
  QoEDataCollectPool().pushInt64("vdd", 1);
  // With verbose off, a pool's creation, push and release print nothing.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

}  // namespace
}  // namespace qoe
