/*
 * Tests the upload side against a loopback collector: how the runner picks its URL, retries and
 * judges answers, and how the HTTP helpers cap answers and serialise locked posts. It also covers
 * how QoEDataUploadTask sends pooled records on ticks and on stop. The fixture shortens the test
 * second, sets 1-second upload periods, plain http and upload type 2, installs a recording log and
 * gives the task a record pool. TearDown undoes each of these after the task's loop has ended.
 * SourceSlot gets a test of its own for two takes that race.
 */
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include "metrics/log_reference.h"
#include "metrics/metrion_settings.h"
#include "metrics/qoe_data_collect_pool.h"
#include "metrics/qoe_data_record_pool.h"
#include "metrics/record_list.h"
#include "metrics/task_loop.h"
#include "metrics/tests/support/loopback_services.h"
#include "metrics/tests/support/recording_log.h"
#include "metrics/upload/http_helpers.h"
#include "metrics/upload/qoe_data_upload_task.h"
#include "metrics/upload/qoe_event_upload_task.h"
#include "metrics/upload/service_answer.h"
#include "metrics/upload/upload_runner.h"
#include "metrics/upload/upload_type.h"

namespace qoe {
namespace {

using metrion_testing::Answer;
using metrion_testing::LoopbackServices;
using metrion_testing::Received;
using metrion_testing::RecordingLog;
using metrion_testing::ServiceHostOverride;

constexpr char kAvPath[] = "/topics/av_data";

// The "seq" values of every av record the collector received, in order.
std::vector<std::string> receivedSeqs(const std::vector<Received>& requests) {
  // Seqs are listed request by request and, within a request, in record order, so a record sent
  // twice or out of order shows in the result.
  std::vector<std::string> seqs;
  for (const Received& r : requests) {
    rapidjson::Document body;
    body.Parse(r.body.c_str());
    for (const auto& record : body["records"].GetArray()) {
      seqs.push_back(record["value"]["seq"].GetString());
    }
  }
  return seqs;
}

class UploadTaskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Counts a second as 20 ms for the tasks, so the 1-second periods below come due within a
    // test; TearDown puts back 1000.
    setSecondLengthMsForTests(20);
    QoEConfig config;
    config.useHttps = false;
    config.uploadIntervalSec = 1;
    config.eventUploadIntervalSec = 1;
    applyConfig(config);
    setUploadType(2);
    setLogReference(log_);
    task_->setRecordPool(recordPool_);
  }
  void TearDown() override {
    task_.reset();
    ASSERT_TRUE(waitForReleasedLoops(std::chrono::seconds(30)));
    setLogReference({});
    setUploadType(0);
    applyConfig(QoEConfig());
    setSecondLengthMsForTests(1000);
  }
  // Each collected record carries the next seq, so records pushed here reach the collector as "1",
  // "2", and so on.
  void pushRecord() { recordPool_->push(collect_.handleCollectData()); }

  LoopbackServices services_;
  ServiceHostOverride hosts_{services_.host()};
  std::shared_ptr<RecordingLog> log_ = std::make_shared<RecordingLog>();
  QoEDataCollectPool collect_;
  std::shared_ptr<QoEDataRecordPool> recordPool_ = std::make_shared<QoEDataRecordPool>();
  std::shared_ptr<QoEDataUploadTask> task_ = std::make_shared<QoEDataUploadTask>();
};

TEST_F(UploadTaskTest, UrlFollowsUploadTypeAndConfiguration) {
  struct Case {
    int32_t type;
    bool https;
    bool test;
    const char* av;
    const char* event;
  };
  // Type 2 forces http even with https on, and type 1 follows the useHttps setting. The test
  // environment adds the testdata_ prefix to both topics.
  const Case cases[] = {
      {1, true, false, "https://H/topics/av_data", "https://H/topics/qoe_room_event"},
      {2, true, false, "http://H/topics/av_data", "http://H/topics/qoe_room_event"},
      {1, false, false, "http://H/topics/av_data", "http://H/topics/qoe_room_event"},
      {0, true, true, "https://H/topics/testdata_av_data",
       "https://H/topics/testdata_qoe_room_event"},
  };
  ServiceHostOverride hosts("H");
  QoEEventUploadTask events;
  for (const Case& c : cases) {
    QoEConfig config;
    config.useHttps = c.https;
    config.testEnvironment = c.test;
    applyConfig(config);
    setUploadType(c.type);
    EXPECT_EQ(task_->runner()->uploadUrl(), c.av);
    EXPECT_EQ(events.runner()->uploadUrl(), c.event);
  }
}

TEST_F(UploadTaskTest, FailedAnswersAreRetriedThreeTimesThenDropped) {
  services_.setCollectorDefault(Answer{200, "{\"error_code\":500,\"message\":\"m\"}", 0});
  EXPECT_FALSE(task_->runner()->upload("{\"records\":[]}"));
  auto requests = services_.receivedOn(kAvPath);
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].contentType, "application/json;charset=UTF-8");
  EXPECT_EQ(requests[0].body, "{\"records\":[]}");
  // Each failed attempt logs two lines: the request body, then the code and message from the
  // answer.
  EXPECT_EQ(log_->lines().size(), 6u);
  EXPECT_EQ(log_->lines()[1], "error QoEDataUploadTask: 服务器返回值json报错: code: 500, msg: m");
}

TEST_F(UploadTaskTest, AcceptedAfterAFailure) {
  // Only the first answer is scripted, and it is empty. The second attempt gets the default answer
  // and is accepted, so only the first attempt logs.
  services_.scriptCollector({Answer{200, "", 0}});
  EXPECT_TRUE(task_->runner()->upload("{}"));
  EXPECT_EQ(services_.receivedOn(kAvPath).size(), 2u);
  EXPECT_EQ(log_->lines(),
            (std::vector<std::string>{"error QoEDataUploadTask: 请求json数据为: {}",
                                      "error QoEDataUploadTask: 服务器返回值json解析失败: "}));
}

// An error status fails the attempt whatever the body holds, and the log
// names the status, not a parse failure.
TEST_F(UploadTaskTest, AnErrorStatusIsNoReceipt) {
  const Answer errors[] = {{502, "{\"message\":\"Bad Gateway\"}", 0},
                           {503, "<html>busy</html>", 0}};
  services_.scriptCollector({errors[0], errors[1]});
  // Two error statuses come first, then the default answer on the third attempt. Each status
  // replaces the parse-failure line in the log.
  EXPECT_TRUE(task_->runner()->upload("{}"));
  EXPECT_EQ(services_.receivedOn(kAvPath).size(), 3u);
  EXPECT_EQ(log_->lines(),
            (std::vector<std::string>{"error QoEDataUploadTask: 请求json数据为: {}",
                                      "error QoEDataUploadTask: 服务器返回HTTP状态码: 502",
                                      "error QoEDataUploadTask: 请求json数据为: {}",
                                      "error QoEDataUploadTask: 服务器返回HTTP状态码: 503"}));
}

// Collector and autoconf answers are read up to the cap; a longer one ends
// its transfer with an error rather than growing the host's memory.
TEST_F(UploadTaskTest, AnswersAreCappedAtTheLimit) {
  const std::string url = "http://" + services_.host();
  // An answer exactly at the cap arrives whole. One byte more makes appendToString refuse the
  // chunk, so the transfer ends with an error and the kept text stays within the cap.
  for (const size_t size : {kMaxAnswerBytes, kMaxAnswerBytes + 1}) {
    services_.setCollectorDefault(Answer{200, std::string(size, ' '), 0});
    services_.setAutoconfDefault(Answer{200, std::string(size, ' '), 0});
    std::string posted, fetched;
    const int postResult = httpPostJson(url + kAvPath, "{}", &posted);
    const int getResult = httpGet(url + "/grayclass/autoconf?tm=1", &fetched);
    const bool fits = size <= kMaxAnswerBytes;
    EXPECT_EQ(postResult == 0, fits) << size;
    EXPECT_EQ(getResult == 0, fits) << size;
    EXPECT_LE(posted.size(), kMaxAnswerBytes);
    EXPECT_LE(fetched.size(), kMaxAnswerBytes);
  }
}

// An answer cut at the cap fails its attempt, even when what arrived would
// read as accepted, and the log quotes only its start.
TEST_F(UploadTaskTest, AnswerCutAtTheCapFails) {
  const std::string good = "{\"offsets\":[]}";
  // The answer is one byte over the cap, so the first attempt fails and the second, with the
  // default answer, succeeds. The log quotes kQuotedAnswerBytes bytes: the good text and its
  // padding.
  services_.scriptCollector(
      {Answer{200, good + std::string(kMaxAnswerBytes + 1 - good.size(), ' '), 0}});
  EXPECT_TRUE(task_->runner()->upload("{}"));
  EXPECT_EQ(services_.receivedOn(kAvPath).size(), 2u);
  EXPECT_EQ(log_->lines(),
            (std::vector<std::string>{"error QoEDataUploadTask: 请求json数据为: {}",
                                      "error QoEDataUploadTask: 服务器返回值json解析失败: " + good +
                                          std::string(kQuotedAnswerBytes - good.size(), ' ')}));
}

// An upload type outside the known ones sends nothing, returns false and still logs six lines.
TEST_F(UploadTaskTest, UnknownUploadTypeMakesNoRequest) {
  setUploadType(5);
  EXPECT_FALSE(task_->runner()->upload("{}"));
  EXPECT_TRUE(services_.received().empty());
  EXPECT_EQ(log_->lines().size(), 6u);
}

TEST_F(UploadTaskTest, LockedPostsRunOneAtATime) {
  // httpPostJsonLocked holds one process-wide mutex around the whole transfer, so three threads
  // posting at once still reach the collector one after another.
  services_.setCollectorDefault(Answer{200, "{\"offsets\":[]}", 100});
  std::vector<std::thread> senders;
  for (int i = 0; i < 3; ++i) {
    senders.emplace_back([this] {
      std::string answer;
      httpPostJsonLocked("http://" + services_.host() + kAvPath, "{}", &answer, nullptr);
    });
  }
  for (auto& s : senders) s.join();
  EXPECT_EQ(services_.receivedOn(kAvPath).size(), 3u);
  EXPECT_EQ(services_.maxConcurrent(), 1);
}

TEST_F(UploadTaskTest, TicksSendEachRecordOnceAndStopFlushesTheRest) {
  task_->start();
  for (int i = 0; i < 3; ++i) pushRecord();
  // The first tick has sent at least one request before the last two records are pushed. So stop()
  // must flush those two, and no tick may resend the first three.
  ASSERT_TRUE(services_.waitFor([](const std::vector<Received>& r) { return !r.empty(); }));
  for (int i = 0; i < 2; ++i) pushRecord();
  task_->stop();
  ASSERT_TRUE(services_.waitFor(
      [](const std::vector<Received>& r) { return receivedSeqs(r).size() == 5; }));
  EXPECT_EQ(receivedSeqs(services_.received()),
            (std::vector<std::string>{"1", "2", "3", "4", "5"}));
}

TEST_F(UploadTaskTest, RestartRightAfterStopStillSendsTheFinalBatch) {
  // Periods far longer than the test: only the final upload can send.
  QoEConfig config = currentConfig();
  // With a period this long no tick comes due, so two seqs arriving prove the stop flushed them
  // even though start() followed at once.
  config.uploadIntervalSec = 100000;
  applyConfig(config);
  task_->start();
  pushRecord();
  pushRecord();
  task_->stop();
  task_->start();
  ASSERT_TRUE(services_.waitFor(
      [](const std::vector<Received>& r) { return receivedSeqs(r).size() == 2; }));
  task_->stop();
}

// A record source whose first take waits inside `records` until a second take
// has come in too, or a short while has passed.
class SourceWithOverlappingTakes {
 public:
  std::shared_ptr<RecordList> records() {
    // Taking from the queue before the wait means the first caller already holds its list while
    // the second takes, which is the overlap the test needs.
    std::shared_ptr<RecordList> list = queue_.records();
    std::unique_lock<std::mutex> lock(mutex_);
    // Counts callers under the lock. The 300 ms limit caps the wait, so a lone take still returns.
    if (++inRecords_ == 1) {
      changed_.wait_for(lock, std::chrono::milliseconds(300), [this] { return inRecords_ > 1; });
    } else {
      changed_.notify_all();
    }
    return list;
  }
  void clear() { queue_.clear(); }
  void push(const std::string& name) {
    queue_.append(QoERecord{{"name", name}}, [](QoERecord&, int64_t) {});
  }

 private:
  RecordQueue queue_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int inRecords_ = 0;
};

// A stop takes the last batch on the host thread while a tick may be taking
// its own on the task's loop: a record must land in exactly one of them.
TEST(SourceSlotTest, OverlappingTakesShareNoRecord) {
  auto source = std::make_shared<SourceWithOverlappingTakes>();
  source->push("a");
  SourceSlot<SourceWithOverlappingTakes> slot;
  slot.set(source);
  std::shared_ptr<RecordList> first;
  std::thread taker([&] { first = slot.takeBatch(); });
  std::shared_ptr<RecordList> second = slot.takeBatch();
  taker.join();
  ASSERT_TRUE(first && second);
  // There is one record and two overlapping takes: it must be in exactly one batch, never in both
  // and never in neither.
  EXPECT_EQ(first->size() + second->size(), 1u);
}

TEST_F(UploadTaskTest, EmptyPoolMakesNoRequest) {
  task_->start();
  task_->stop();
  // Dropping the task and waiting for its loop to end means any late tick would already have
  // posted before the checks.
  task_.reset();
  ASSERT_TRUE(waitForReleasedLoops(std::chrono::seconds(30)));
  EXPECT_TRUE(services_.received().empty());
  EXPECT_TRUE(log_->lines().empty());
}

}  // namespace
}  // namespace qoe
