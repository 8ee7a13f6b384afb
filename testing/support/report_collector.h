#ifndef TESTING_SUPPORT_REPORT_COLLECTOR_H_
#define TESTING_SUPPORT_REPORT_COLLECTOR_H_

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "testing/support/loopback_http_server.h"

namespace testing_support {

// A crash collector on 127.0.0.1 that takes multipart form POSTs at Url(),
// keeps every report it was sent with the status it answered, and answers
// with the body "id-<n>" for the n-th report. A 3xx answer points back at
// Url(). Hold() makes reports wait in the handler, after they are counted,
// until Release().
class ReportCollector {
 public:
  struct Part {
    std::string content;
    std::string filename;  // empty for a text field
    std::string content_type;
  };
  struct Report {
    std::multimap<std::string, Part> form;  // every part as it came
    int status = 0;  // the answer it got

    // The text fields by name.
    std::map<std::string, std::string> Fields() const {
      std::map<std::string, std::string> fields;
      for (const auto& [name, part] : form) {
        if (part.filename.empty()) fields.emplace(name, part.content);
      }
      return fields;
    }
    // The bytes of the "upload_file_minidump" part; empty without one.
    std::string Dump() const {
      const auto it = form.find("upload_file_minidump");
      return it == form.end() ? std::string() : it->second.content;
    }
  };
  // The status to answer a report with; called with the lock held, once per
  // report, in the order they came.
  using Answer = std::function<int(const Report&)>;

  // Answers with the statuses in turn; the last one repeats.
  explicit ReportCollector(std::vector<int> statuses = {200}) {
    set_answer([statuses = std::move(statuses), n = size_t{0}](const Report&) mutable {
      return statuses[std::min(++n, statuses.size()) - 1];
    });
    server_.server().Post("/crash", [this](const httplib::Request& req, httplib::Response& res) {
      Report report;
      for (const auto& [name, file] : req.files) {
        report.form.emplace(name, Part{file.content, file.filename, file.content_type});
      }
      std::unique_lock<std::mutex> lock(mutex_);
      report.status = answer_(report);
      reports_.push_back(report);
      const size_t n = reports_.size();
      cv_.notify_all();
      cv_.wait(lock, [this] { return !held_; });
      res.status = report.status;
      if (res.status >= 300 && res.status < 400) res.set_header("Location", Url());
      res.set_content("id-" + std::to_string(n), "text/plain");
    });
    server_.Start();
  }
  // A held handler goes before the server's stop waits for it.
  ~ReportCollector() { Release(); }
  ReportCollector(const ReportCollector&) = delete;
  ReportCollector& operator=(const ReportCollector&) = delete;

  std::string Url() const { return server_.Url("/crash"); }

  void set_status(int status) {
    set_answer([status](const Report&) { return status; });
  }
  void set_answer(Answer answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    answer_ = std::move(answer);
  }

  // Every report it was sent, whatever it answered.
  std::vector<Report> Reports() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return reports_;
  }
  size_t RequestCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return reports_.size();
  }
  // The reports it answered with a 2xx, in the order they came.
  std::vector<Report> Taken() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Report> taken;
    for (const Report& report : reports_) {
      if (report.status >= 200 && report.status <= 299) taken.push_back(report);
    }
    return taken;
  }
  // Bounded wait until `n` reports have arrived.
  bool WaitForRequests(size_t n, std::chrono::seconds limit = std::chrono::seconds(20)) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, limit, [&] { return reports_.size() >= n; });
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
  Answer answer_;
  std::vector<Report> reports_;
  bool held_ = false;
  // Last: it stops before what its handler uses goes.
  testing_support::LoopbackHttpServer server_;
};

}  // namespace testing_support

#endif  // TESTING_SUPPORT_REPORT_COLLECTOR_H_
