#ifndef METRICS_TESTS_SUPPORT_LOOPBACK_SERVICES_H_
#define METRICS_TESTS_SUPPORT_LOOPBACK_SERVICES_H_

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testing/support/loopback_http_server.h"
#include "testing/support/scoped_env.h"

namespace metrion_testing {

// One request the stand-in services received.
struct Received {
  std::string method;
  std::string path;
  std::string contentType;
  std::string body;
  std::string tm;  // the "tm" query value of autoconf requests
};

struct Answer {
  int status = 200;
  std::string body;
  int delayMs = 0;
  // The body over and over, until the client goes away.
  bool endless = false;
};

// The metrics collector and the autoconf service on one loopback port. Each
// answers from a script of its own, then with its default answer.
class LoopbackServices {
 public:
  LoopbackServices() {
    auto collect = [this](const httplib::Request& request, httplib::Response& response) {
      respond(request, response, collectorScript_, collectorDefault_, true);
    };
    for (const char* path : {"/topics/av_data", "/topics/qoe_room_event",
                             "/topics/testdata_av_data", "/topics/testdata_qoe_room_event"}) {
      server_.server().Post(path, collect);
    }
    server_.server().Get("/grayclass/autoconf",
                         [this](const httplib::Request& request, httplib::Response& response) {
                           respond(request, response, autoconfScript_, autoconfDefault_, false);
                         });
    server_.Start();
  }
  ~LoopbackServices() { releaseCollector(); }

  std::string host() const { return "127.0.0.1:" + std::to_string(server_.port()); }

  void scriptCollector(std::vector<Answer> answers) { script(collectorScript_, answers); }
  void scriptAutoconf(std::vector<Answer> answers) { script(autoconfScript_, answers); }
  void setCollectorDefault(Answer answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    collectorDefault_ = answer;
  }
  void setAutoconfDefault(Answer answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    autoconfDefault_ = answer;
  }

  // Later collector requests get no answer until releaseCollector (or the
  // end of the services): a collector that never answers.
  void holdCollector() {
    std::lock_guard<std::mutex> lock(mutex_);
    holding_ = true;
  }
  void releaseCollector() {
    std::lock_guard<std::mutex> lock(mutex_);
    holding_ = false;
    changed_.notify_all();
  }
  // Waits until `count` collector requests are being held (at most a minute).
  bool waitForHeld(int count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::minutes(1), [&] { return held_ >= count; });
  }

  std::vector<Received> received() {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
  }
  // Requests to `path` so far.
  std::vector<Received> receivedOn(const std::string& path) {
    std::vector<Received> matching;
    for (const Received& r : received()) {
      if (r.path == path) matching.push_back(r);
    }
    return matching;
  }
  // Waits until `predicate` holds for what was received (at most a minute).
  bool waitFor(const std::function<bool(const std::vector<Received>&)>& predicate) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::minutes(1), [&] { return predicate(received_); });
  }
  int maxConcurrent() {
    std::lock_guard<std::mutex> lock(mutex_);
    return maxConcurrent_;
  }

 private:
  void script(std::deque<Answer>& queue, const std::vector<Answer>& answers) {
    std::lock_guard<std::mutex> lock(mutex_);
    queue.assign(answers.begin(), answers.end());
  }
  void respond(const httplib::Request& request, httplib::Response& response,
               std::deque<Answer>& queue, const Answer& fallback, bool holdable) {
    Answer answer;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      if (holdable && holding_) {
        ++held_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return !holding_; });
      }
      maxConcurrent_ = std::max(maxConcurrent_, ++concurrent_);
      if (queue.empty()) {
        answer = fallback;
      } else {
        answer = queue.front();
        queue.pop_front();
      }
    }
    if (answer.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(answer.delayMs));
    response.status = answer.status;
    if (answer.endless) {
      std::string block;
      while (block.size() < 64 * 1024) block += answer.body;
      response.set_chunked_content_provider("application/json",
                                            [block](size_t, httplib::DataSink& sink) {
                                              return sink.write(block.data(), block.size());
                                            });
    } else {
      response.set_content(answer.body, "application/json");
    }
    std::lock_guard<std::mutex> lock(mutex_);
    --concurrent_;
    received_.push_back(Received{request.method, request.path,
                                 request.get_header_value("Content-Type"), request.body,
                                 request.get_param_value("tm")});
    changed_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Answer> collectorScript_;
  std::deque<Answer> autoconfScript_;
  Answer collectorDefault_{200, "{\"offsets\":[1]}", 0};
  Answer autoconfDefault_{200, "{\"status\":\"OK\",\"win_qoe_upload_type\":2}", 0};
  std::vector<Received> received_;
  int concurrent_ = 0;
  bool holding_ = false;
  int held_ = 0;
  int maxConcurrent_ = 0;
  // Last: it stops before what its handlers use goes.
  testing_support::LoopbackHttpServer server_;
};

// Points the library's service hosts at `host` while it lives.
class ServiceHostOverride {
 public:
  explicit ServiceHostOverride(const std::string& host, const std::string& secondAutoconf = "")
      : collector_("METRION_COLLECTOR_HOST", host),
        autoconf1_("METRION_AUTOCONF_HOST_1", host),
        autoconf2_("METRION_AUTOCONF_HOST_2", secondAutoconf.empty() ? host : secondAutoconf) {}

 private:
  testing_support::ScopedEnv collector_;
  testing_support::ScopedEnv autoconf1_;
  testing_support::ScopedEnv autoconf2_;
};

}  // namespace metrion_testing

#endif  // METRICS_TESTS_SUPPORT_LOOPBACK_SERVICES_H_
