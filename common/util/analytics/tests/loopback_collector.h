#ifndef COMMON_UTIL_ANALYTICS_TESTS_LOOPBACK_COLLECTOR_H_
#define COMMON_UTIL_ANALYTICS_TESTS_LOOPBACK_COLLECTOR_H_

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "testing/support/loopback_http_server.h"

namespace analytics_test {

// One request as the collector saw it.
struct ReceivedRequest {
  std::string path;
  std::string body;
  std::string user_agent;
  std::string content_type;
};

// An HTTP collector on 127.0.0.1 that records every POST to "/sa" and
// answers with a chosen status. It can also hold its answer back until
// released, to make the sender's time-out strike.
class LoopbackCollector {
 public:
  LoopbackCollector();
  ~LoopbackCollector();
  LoopbackCollector(const LoopbackCollector&) = delete;
  LoopbackCollector& operator=(const LoopbackCollector&) = delete;

  std::string url() const;  // http://127.0.0.1:<port>/sa

  // Status of later answers (200 at first). A 302 points at "/elsewhere",
  // which would answer 200.
  void set_status(int status);
  // Later requests wait for Release() before answering.
  void set_stall(bool stall);
  void Release();
  // Runs on the server's thread for each request before it is answered.
  void set_on_request(std::function<void()> hook);

  std::vector<ReceivedRequest> requests() const;
  // Waits until `count` requests have arrived (answered or not); false when
  // they have not after a long while.
  bool WaitForRequests(size_t count) const;
  // The decoded batch of every request to "/sa", in arrival order.
  std::vector<std::string> batches() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable released_cv_;
  mutable std::condition_variable arrived_cv_;
  int status_ = 200;
  bool stall_ = false;
  bool released_ = false;
  std::function<void()> on_request_;
  std::vector<ReceivedRequest> requests_;
  // Last: it stops before what its handler uses goes.
  testing_support::LoopbackHttpServer server_;
};

// Undoes "data_list=" + percent(Base64(gzip(batch))) + "&gzip=1"; records a
// test failure and returns "" for a body of another shape.
std::string DecodeRequestBody(const std::string& body);

}  // namespace analytics_test

#endif  // COMMON_UTIL_ANALYTICS_TESTS_LOOPBACK_COLLECTOR_H_
