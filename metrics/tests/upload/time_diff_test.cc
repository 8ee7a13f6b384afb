/*
 * Tests the autoconf side of the library: how parseAutoconf reads answer members and nesting, how
 * computeOffset does its clock arithmetic, and how QoETimeDiffTask behaves against loopback
 * services with the system clock pinned to kNow. Each fixture test scripts the autoconf answers
 * and calls execute() or start(). It then checks the returned offset, the last "diff" in the
 * collect pool, the global upload type and the requests the service received.
 */
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "metrics/qoe_clock.h"
#include "metrics/qoe_data_collect_pool.h"
#include "metrics/task_loop.h"
#include "metrics/tests/support/loopback_services.h"
#include "metrics/upload/http_helpers.h"
#include "metrics/upload/qoe_time_diff_task.h"
#include "metrics/upload/service_answer.h"
#include "metrics/upload/upload_type.h"
#include "testing/support/refusing_port.h"

namespace qoe {
namespace {

using metrion_testing::Answer;
using metrion_testing::LoopbackServices;
using metrion_testing::ServiceHostOverride;

// Pinned client time: with it, the request's tm parameter and both client-side times in the offset
// are known exactly.
constexpr int64_t kNow = 1700000000000;
int64_t fixedNow() { return kNow; }

TEST(AutoconfAnswerTest, MembersAreTakenByType) {
  struct Case {
    const char* answer;
    bool success;
    std::optional<int64_t> tm2;
    std::optional<int64_t> tm3;
    std::optional<int32_t> type;
  };
  // A missing or non-string status still succeeds, while a "FAIL" status or text that does not
  // parse fails. A member of the wrong type is skipped, and so is an upload type past the int32
  // range.
  const Case cases[] = {
      {"{\"status\":\"OK\",\"tm2\":5,\"tm3\":6,\"win_qoe_upload_type\":1}", true, 5, 6, 1},
      {"{\"tm2\":9000000000000,\"tm3\":1,\"win_qoe_upload_type\":2}", true, 9000000000000, 1, 2},
      {"{\"status\":\"FAIL\",\"tm2\":5}", false, {}, {}, {}},
      {"{\"status\":7,\"tm2\":\"5\",\"win_qoe_upload_type\":5000000000}", true, {}, {}, {}},
      {"[1,2]", true, {}, {}, {}},
      {"", false, {}, {}, {}},
      {"not json", false, {}, {}, {}},
  };
  for (const Case& c : cases) {
    AutoconfAnswer a = QoETimeDiffTask::parseAutoconf(c.answer);
    EXPECT_EQ(a.success, c.success) << c.answer;
    EXPECT_EQ(a.tm2, c.tm2) << c.answer;
    EXPECT_EQ(a.tm3, c.tm3) << c.answer;
    EXPECT_EQ(a.uploadType, c.type) << c.answer;
  }
}

// Nesting is read up to the bound, iteratively; one level more is malformed.
TEST(AutoconfAnswerTest, NestingBeyondTheBoundIsMalformed) {
  const size_t limit = kMaxAnswerDepth;
  // The top object is one level and the member adds depth - 1 arrays, so nested(3) is
  // {"win_qoe_upload_type":1,"x":[[]]}, three levels in all.
  const auto nested = [](size_t depth) {
    return "{\"win_qoe_upload_type\":1,\"x\":" + std::string(depth - 1, '[') +
           std::string(depth - 1, ']') + "}";
  };
  EXPECT_EQ(QoETimeDiffTask::parseAutoconf(nested(limit)).uploadType, 1);
  EXPECT_FALSE(QoETimeDiffTask::parseAutoconf(nested(limit + 1)).success);
  EXPECT_FALSE(QoETimeDiffTask::parseAutoconf(std::string(kMaxAnswerBytes, '[')).success);
}

// Read as ((b - a) + (c - d)) / 2: (1000 + 1000) / 2 = 1000, and -3 / 2 truncates to -1. In the
// last case the sum, twice INT64_MAX, must come back as INT64_MAX rather than overflow.
TEST(ClockOffsetTest, HalfTheRoundTripCorrectedSum) {
  EXPECT_EQ(QoETimeDiffTask::computeOffset(100, 1100, 2200, 1200), 1000);
  EXPECT_EQ(QoETimeDiffTask::computeOffset(0, -1, 0, 2), -1);  // -3 / 2
  EXPECT_EQ(QoETimeDiffTask::computeOffset(0, INT64_MAX, INT64_MAX, 0), INT64_MAX);
}

class TimeDiffTaskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setSystemClockForTests(&fixedNow);
    setUploadType(0);
    task_->setCollectPool(pool_);
  }
  // The task goes first so that waitForReleasedLoops can see its loop end. Only after that is the
  // real clock put back and the upload type reset for the next test.
  void TearDown() override {
    task_.reset();
    ASSERT_TRUE(waitForReleasedLoops(std::chrono::seconds(30)));
    setSystemClockForTests(nullptr);
    setUploadType(0);
  }

  LoopbackServices services_;
  // Declared after services_, so its host() is ready when the override is built.
  ServiceHostOverride hosts_{services_.host()};
  std::shared_ptr<QoEDataCollectPool> pool_ = std::make_shared<QoEDataCollectPool>();
  std::shared_ptr<QoETimeDiffTask> task_ = std::make_shared<QoETimeDiffTask>(true);
};

TEST_F(TimeDiffTaskTest, OffsetAndUploadTypeFromTheAnswer) {
  services_.scriptAutoconf(
      {Answer{200,
              "{\"status\":\"OK\",\"tm2\":" + std::to_string(kNow + 1000) +
                  ",\"tm3\":" + std::to_string(kNow + 1000) + ",\"win_qoe_upload_type\":1}",
              0}});
  // Server times of kNow + 1000 against client times of kNow give an offset of 1000.
  EXPECT_EQ(task_->execute(), 1000);
  EXPECT_EQ(pool_->lastInt64("diff"), 1000);
  EXPECT_EQ(uploadType(), 1);
  auto requests = services_.received();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, "/grayclass/autoconf");
  EXPECT_EQ(requests[0].tm, std::to_string(kNow));
}

TEST_F(TimeDiffTaskTest, FailedAnswersAreRetriedAndEndWithZero) {
  services_.setAutoconfDefault(Answer{200, "{\"status\":\"FAIL\"}", 0});
  EXPECT_EQ(task_->execute(), 0);
  // All three attempts are answered FAIL, so the offset falls to 0 and the upload type falls to 1.
  EXPECT_EQ(services_.received().size(), 3u);
  EXPECT_EQ(pool_->lastInt64("diff"), 0);
  EXPECT_EQ(uploadType(), 1);
}

// An answer cut at the cap fails, even when what arrived would read well.
TEST_F(TimeDiffTaskTest, AnswerCutAtTheCapFails) {
  const std::string good = "{\"status\":\"OK\",\"win_qoe_upload_type\":2}";
  services_.setAutoconfDefault(
      Answer{200, good + std::string(kMaxAnswerBytes + 1 - good.size(), ' '), 0});
  EXPECT_EQ(task_->execute(), 0);
  EXPECT_EQ(services_.received().size(), 3u);
  EXPECT_EQ(uploadType(), 1);
}

TEST_F(TimeDiffTaskTest, AnswerWithoutServerTimesGivesNoOffset) {
  pool_->pushInt64("diff", 77);
  services_.scriptAutoconf({Answer{200, "{\"status\":\"OK\",\"win_qoe_upload_type\":5}", 0}});
  EXPECT_EQ(task_->execute(), 0);
  EXPECT_EQ(pool_->lastInt64("diff"), 0);
  EXPECT_EQ(uploadType(), 5);
}

TEST_F(TimeDiffTaskTest, StartAsksTheChosenHostOnItsLoop) {
  testing_support::RefusingPort refusing;
  // The first host refuses connections, and the one request must still reach the loopback service.
  // A stop() right after start() must not prevent it.
  ServiceHostOverride hosts("127.0.0.1:" + std::to_string(refusing.port()), services_.host());
  auto second = std::make_shared<QoETimeDiffTask>(false);
  second->setCollectPool(pool_);
  second->start();
  second->stop();  // does not end the execution
  ASSERT_TRUE(services_.waitFor([](const auto& r) { return r.size() == 1; }));
  second.reset();
  ASSERT_TRUE(waitForReleasedLoops(std::chrono::seconds(30)));
  EXPECT_EQ(uploadType(), 2);
}

TEST_F(TimeDiffTaskTest, UnreachableServicePushesZeroOnce) {
  testing_support::RefusingPort refusing;
  ServiceHostOverride hosts("127.0.0.1:" + std::to_string(refusing.port()));
  pool_->pushInt64("diff", 77);
  EXPECT_EQ(task_->execute(), 0);
  EXPECT_EQ(pool_->lastInt64("diff"), 0);
  EXPECT_EQ(uploadType(), 1);
}

}  // namespace
}  // namespace qoe
