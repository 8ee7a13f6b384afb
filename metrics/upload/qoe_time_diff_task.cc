#include "metrics/upload/qoe_time_diff_task.h"

#include <limits>
#include <utility>

#include "metrics/console_line.h"
#include "metrics/qoe_clock.h"
#include "metrics/qoe_key_names.h"
#include "metrics/qoe_record.h"
#include "metrics/upload/http_helpers.h"
#include "metrics/upload/service_answer.h"
#include "metrics/upload/service_hosts.h"
#include "metrics/upload/upload_type.h"

namespace qoe {
namespace {

constexpr int kAttempts = 3;

// Upload mode after a failed answer: the locked helper, which keeps https
// when the host asked for it.
constexpr int32_t kUploadTypeAfterFailure = 1;

}  // namespace

QoETimeDiffTask::QoETimeDiffTask(bool firstHost) : firstHost_(firstHost) {}

QoETimeDiffTask::~QoETimeDiffTask() = default;

void QoETimeDiffTask::start() {
  consoleLine("QoETimeDiffTask: 启动\n");
  timer_.begin("QoETimeDiffTaskLoop");
  std::weak_ptr<QoETimeDiffTask> weak = weak_from_this();
  timer_.post(
      [weak] {
        if (auto self = weak.lock()) self->execute();
      },
      2);
}

// An execution under way finishes, retries included, and still pushes.
void QoETimeDiffTask::stop() { consoleLine("QoETimeDiffTask: 停止\n"); }

void QoETimeDiffTask::setCollectPool(std::shared_ptr<QoEDataCollectPool> pool) {
  std::lock_guard<std::mutex> lock(poolMutex_);
  collectPool_ = std::move(pool);
}

void QoETimeDiffTask::releaseCollectPool() { setCollectPool(nullptr); }

int64_t QoETimeDiffTask::execute() {
  // Each execution keeps its times to itself: an execution of an earlier run
  // may still be retrying while this one starts.
  int64_t diff = 0;
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    consoleLine("QoETimeDiffTask:执行\n");
    const int64_t t1 = systemNowMs();
    const std::string url =
        "http://" + autoconfHost(firstHost_) + "/grayclass/autoconf?tm=" + formatInt64(t1);
    std::string answer;
    const int result = httpGet(url, &answer);
    const int64_t t4 = systemNowMs();
    consoleLine("QoETimeDiffTask:服务器返回: %s\n", answer.c_str());
    // An answer cut at the cap is a failed one, whatever its start reads as.
    const AutoconfAnswer parsed = answerCut(result) ? AutoconfAnswer() : parseAutoconf(answer);
    if (parsed.success) {
      if (parsed.uploadType) setUploadType(*parsed.uploadType);
      // Without both server times of this answer there is nothing to measure.
      diff = parsed.tm2 && parsed.tm3 ? computeOffset(t1, *parsed.tm2, *parsed.tm3, t4) : 0;
      break;
    }
    setUploadType(kUploadTypeAfterFailure);
    diff = 0;
    if (attempt < kAttempts) {
      consoleLine("QoETimeDiffTask:服务器返回失败，%d次，重试: %s\n", attempt, answer.c_str());
    }
  }
  std::shared_ptr<QoEDataCollectPool> pool;
  {
    std::lock_guard<std::mutex> lock(poolMutex_);
    pool = collectPool_;
  }
  if (pool) pool->pushInt64(QoEKeyNames::kDiff, diff);
  return diff;
}

AutoconfAnswer QoETimeDiffTask::parseAutoconf(const std::string& answer) {
  AutoconfAnswer result;
  ServiceAnswer read;
  if (!readServiceAnswer(answer, {"status", "tm2", "tm3", "win_qoe_upload_type"}, &read)) {
    return result;
  }
  const AnswerMember* status = read.member("status");
  if (status && status->type == AnswerMember::Type::kString && status->text != "OK") return result;
  result.success = true;
  const AnswerMember* tm2 = read.member("tm2");
  if (tm2 && tm2->type == AnswerMember::Type::kInteger) result.tm2 = tm2->integer;
  const AnswerMember* tm3 = read.member("tm3");
  if (tm3 && tm3->type == AnswerMember::Type::kInteger) result.tm3 = tm3->integer;
  const AnswerMember* type = read.member("win_qoe_upload_type");
  if (type && type->isInt32()) result.uploadType = static_cast<int32_t>(type->integer);
  return result;
}

int64_t QoETimeDiffTask::computeOffset(int64_t t1, int64_t t2, int64_t t3, int64_t t4) {
  const __int128 sum = (static_cast<__int128>(t2) - t1) + (static_cast<__int128>(t3) - t4);
  const __int128 offset = sum / 2;
  if (offset > std::numeric_limits<int64_t>::max()) return std::numeric_limits<int64_t>::max();
  if (offset < std::numeric_limits<int64_t>::min()) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(offset);
}

}  // namespace qoe
