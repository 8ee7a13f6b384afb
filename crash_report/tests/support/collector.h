#ifndef CRASH_REPORT_TESTS_SUPPORT_COLLECTOR_H_
#define CRASH_REPORT_TESTS_SUPPORT_COLLECTOR_H_

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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
    server_.Post("/upload", [this](const httplib::Request& req, httplib::Response& res) {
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
    server_.set_keep_alive_max_count(1);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // A stop() before the server runs would be lost.
    while (!server_.is_running()) std::this_thread::yield();
  }
  ~Collector() {
    Release();
    server_.stop();
    thread_.join();
  }

  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/upload"; }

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
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<int> statuses_;
  std::vector<Form> forms_;
  bool held_ = false;
};

#endif  // CRASH_REPORT_TESTS_SUPPORT_COLLECTOR_H_
