#ifndef CRASH_REPORT_TESTS_SUPPORT_COLLECTOR_H_
#define CRASH_REPORT_TESTS_SUPPORT_COLLECTOR_H_

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "testing/support/loopback_http_server.h"

// A crash collector on 127.0.0.1: records every upload's form and answers
// with the next status of its script (the last one repeats), body "id-<n>".
// Hold() makes requests wait in the handler until Release().
class Collector {
 public:
  struct Part {
    std::string content;
    std::string filename;
    std::string content_type;
  };
  using Form = std::multimap<std::string, Part>;

  explicit Collector(std::vector<int> statuses = {200}) : statuses_(std::move(statuses)) {
    server_.server().Post("/upload", [this](const httplib::Request& req, httplib::Response& res) {
      Form form;
      for (const auto& [name, file] : req.files) {
        form.emplace(name, Part{file.content, file.filename, file.content_type});
      }
      int status;
      size_t n;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        forms_.push_back(std::move(form));
        n = forms_.size();
        status = statuses_[std::min(n, statuses_.size()) - 1];
        cv_.notify_all();
        cv_.wait(lock, [this] { return !held_; });
      }
      res.status = status;
      res.set_content("id-" + std::to_string(n), "text/plain");
    });
    server_.Start();
  }
  // A held handler goes before the server's stop waits for it.
  ~Collector() { Release(); }
  Collector(const Collector&) = delete;
  Collector& operator=(const Collector&) = delete;

  std::string Url() const { return server_.Url("/upload"); }

  std::vector<Form> Forms() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return forms_;
  }
  size_t RequestCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return forms_.size();
  }
  // Bounded wait until `n` requests have arrived.
  bool WaitForRequests(size_t n, std::chrono::seconds limit = std::chrono::seconds(20)) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, limit, [&] { return forms_.size() >= n; });
  }
  void Hold() {
    std::lock_guard<std::mutex> lock(mutex_);
    held_ = true;
  }
  void Release() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      held_ = false;
    }
    cv_.notify_all();
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<int> statuses_;
  std::vector<Form> forms_;
  bool held_ = false;
  // Last: it stops before what its handler uses goes.
  testing_support::LoopbackHttpServer server_;
};

#endif  // CRASH_REPORT_TESTS_SUPPORT_COLLECTOR_H_
