#include "metrics/upload/upload_runner.h"

#include <future>
#include <string>
#include <utility>

#include "metrics/console_line.h"
#include "metrics/log_reference.h"
#include "metrics/metrion_settings.h"
#include "metrics/upload/http_helpers.h"
#include "metrics/upload/service_hosts.h"
#include "metrics/upload/upload_body.h"
#include "metrics/upload/upload_type.h"

namespace qoe {
namespace {

constexpr int kAttempts = 3;

bool answered(int result, long status) { return result == 0 && status != 0; }
bool succeeded(int result, long status) { return result == 0 && status >= 200 && status < 300; }

}  // namespace

UploadRunner::UploadRunner(UploadRoute route,
                           std::function<std::shared_ptr<RecordList>()> takeBatch)
    : route_(route), takeBatch_(std::move(takeBatch)) {}

void UploadRunner::start() {
  consoleLine("%s:启动\n", route_.tag);
  schedule(timer_.begin(route_.loopName));
}

void UploadRunner::stop() {
  consoleLine("%s:停止\n", route_.tag);
  timer_.end();
  consoleLine("%s:flush\n", route_.tag);
  std::shared_ptr<RecordList> batch = takeBatch_();
  if (!batch || batch->empty()) {
    consoleLine("%s:没有数据\n", route_.tag);
    return;
  }
  // The final upload holds the runner and the loop of the run that ends: a
  // start that follows at once makes a new loop, and this one is released
  // only when the upload is done.
  std::shared_ptr<const UploadRunner> self = shared_from_this();
  timer_.postKeepingLoop([self, batch] { self->send(batch); }, 1);
}

void UploadRunner::drainAndDropLoop(std::chrono::steady_clock::time_point deadline) {
  auto drained = std::make_shared<std::promise<void>>();
  std::future<void> done = drained->get_future();
  if (timer_.post([drained] { drained->set_value(); }, 2)) done.wait_until(deadline);
  timer_.dropLoop();
}

void UploadRunner::pause() { timer_.setStopped(true); }

void UploadRunner::resume() { timer_.setStopped(false); }

void UploadRunner::schedule(uint64_t generation) {
  consoleLine("%s:执行\n", route_.tag);
  std::weak_ptr<UploadRunner> weak = weak_from_this();
  timer_.arm(generation, periodDelayMs(route_.periodSec()), [weak, generation] {
    if (auto self = weak.lock()) self->tick(generation);
  });
}

void UploadRunner::tick(uint64_t generation) {
  if (!timer_.current(generation)) return;
  schedule(generation);
  std::shared_ptr<RecordList> batch = takeBatch_();
  if (!batch || batch->empty()) {
    consoleLine("%s:没有数据\n", route_.tag);
    return;
  }
  send(batch);
}

void UploadRunner::send(const std::shared_ptr<RecordList>& batch) const {
  upload(buildUploadBody(*batch));
}

std::string UploadRunner::uploadUrl() const {
  const QoEConfig config = currentConfig();
  const bool https = uploadType() != 2 && config.useHttps;
  return std::string(https ? "https" : "http") + "://" + collectorHost() +
         (config.testEnvironment ? route_.testPath : route_.path);
}

bool UploadRunner::upload(const std::string& body) const {
  consoleLine("%s:body: %s\n", route_.tag, body.c_str());
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    const std::string url = uploadUrl();
    const int32_t type = uploadType();
    std::string answer;
    int result = -1;
    long status = 0;
    if (type == 1) {
      result = httpPostJsonLocked(url, body, &answer, nullptr, &status);
    } else if (type == 2) {
      result = httpPostJson(url, body, &answer, &status);
    }
    consoleLine("%s:url: %s\n", route_.tag, url.c_str());
    consoleLine("%s:answer: %s\n", route_.tag, answer.c_str());
    // A completed transfer with an error status is no receipt, whatever its
    // body says (a gateway's error page may well be JSON): report the status.
    if (answered(result, status) && !succeeded(result, status)) {
      reportError(route_.tag, "请求json数据为: " + body);
      reportError(route_.tag, "服务器返回HTTP状态码: " + std::to_string(status));
      continue;
    }
    // A transfer that failed (an answer cut at the cap included) is a failed
    // attempt whatever its partial answer would read as: it is not read.
    if (!succeeded(result, status)) {
      reportUnreadableAnswer(answer, body, route_.tag);
      continue;
    }
    if (checkUploadAnswer(answer, body, route_.tag)) return true;
  }
  return false;
}

}  // namespace qoe
