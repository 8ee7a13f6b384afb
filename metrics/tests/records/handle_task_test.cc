#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "metrics/metrion_settings.h"
#include "metrics/qoe_data_collect_pool.h"
#include "metrics/qoe_data_handle_timer_task.h"
#include "metrics/qoe_data_record_pool.h"
#include "metrics/task_loop.h"
#include "testing/support/wait_until.h"

namespace qoe {
namespace {

bool eventually(const std::function<bool()>& condition) {
  return testing_support::WaitUntil(condition, std::chrono::seconds(60));
}

class HandleTaskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setSecondLengthMsForTests(2);
    QoEConfig config;
    config.handleIntervalSec = 1;
    applyConfig(config);
    task_->setSourcePool(collect_);
    task_->setTargetPool(records_);
  }
  void TearDown() override {
    task_.reset();
    ASSERT_TRUE(waitForReleasedLoops(std::chrono::seconds(30)));
    applyConfig(QoEConfig());
    setSecondLengthMsForTests(1000);
  }
  // Takes the records pushed so far the way an upload does: a list is read
  // only once the pool has let it go, never while the task may append to it.
  size_t recordCount() {
    std::shared_ptr<RecordList> batch = records_->records();
    records_->clear();
    taken_.insert(taken_.end(), batch->begin(), batch->end());
    return taken_.size();
  }

  std::shared_ptr<QoEDataCollectPool> collect_ = std::make_shared<QoEDataCollectPool>();
  std::shared_ptr<QoEDataRecordPool> records_ = std::make_shared<QoEDataRecordPool>();
  std::shared_ptr<QoEDataHandleTimerTask> task_ = std::make_shared<QoEDataHandleTimerTask>();
  RecordList taken_;
};

TEST_F(HandleTaskTest, EachPeriodAggregatesIntoOneStampedRecord) {
  collect_->pushInt64("uvf", 1);
  task_->start();
  ASSERT_TRUE(eventually([this] { return recordCount() >= 3; }));
  task_->stop();
  task_.reset();
  ASSERT_TRUE(waitForReleasedLoops(std::chrono::seconds(30)));
  recordCount();
  int64_t frames = 0;
  for (size_t i = 0; i < taken_.size(); ++i) {
    EXPECT_EQ(taken_.at(i).size(), 66u);
    EXPECT_EQ(taken_.at(i).at("seq"), std::to_string(i + 1));
    frames += std::stoll(taken_.at(i).at("uvf"));
  }
  EXPECT_EQ(frames, 1);
}

// A tick of an earlier run that is under way while stop and start follow each
// other must not arm a second chain on the new loop.
TEST(TaskTimerTest, OnlyTheCurrentRunRearms) {
  TaskTimer timer;
  EXPECT_FALSE(timer.arm(0, 1, [] {}));
  const uint64_t first = timer.begin("first");
  EXPECT_TRUE(timer.arm(first, 100000, [] {}));
  timer.end();
  EXPECT_FALSE(timer.arm(first, 100000, [] {}));
  const uint64_t second = timer.begin("second");
  EXPECT_FALSE(timer.arm(first, 100000, [] {}));
  EXPECT_TRUE(timer.arm(second, 100000, [] {}));
  timer.dropLoop();
  EXPECT_FALSE(timer.arm(second, 100000, [] {}));
  EXPECT_TRUE(waitForReleasedLoops(std::chrono::seconds(30)));
}

}  // namespace
}  // namespace qoe
