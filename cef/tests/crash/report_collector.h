#ifndef CEF_TESTS_CRASH_REPORT_COLLECTOR_H_
#define CEF_TESTS_CRASH_REPORT_COLLECTOR_H_

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "testing/support/loopback_http_server.h"

// A crash server on loopback that answers each report with a status (the
// one set last, or what its answer function says for that report) and keeps
// the reports it took (2xx).
class ReportCollector {
 public:
  struct Report {
    std::map<std::string, std::string> fields;
    std::string dump;  // the "upload_file_minidump" part's bytes
  };
  using Answer = std::function<int(const Report&)>;

  ReportCollector() {
    server_.server().Post("/crash", [this](const httplib::Request& req, httplib::Response& res) {
      Report report;
      for (const auto& [name, part] : req.files) {
        if (part.filename.empty())
          report.fields[name] = part.content;
        else if (name == "upload_file_minidump")
          report.dump = part.content;
      }
      std::lock_guard<std::mutex> hold(lock_);
      res.status = answer_(report);
      if (res.status >= 300 && res.status < 400) res.set_header("Location", url());
      res.set_content("id", "text/plain");
      ++requests_;
      if (res.status >= 200 && res.status <= 299) reports_.push_back(std::move(report));
    });
    server_.Start();
  }

  std::string url() const { return server_.Url("/crash"); }
  void set_status(int status) {
    set_answer([status](const Report&) { return status; });
  }
  void set_answer(Answer answer) {
    std::lock_guard<std::mutex> hold(lock_);
    answer_ = std::move(answer);
  }
  // Every report it was sent, taken or not.
  int requests() {
    std::lock_guard<std::mutex> hold(lock_);
    return requests_;
  }
  std::vector<Report> reports() {
    std::lock_guard<std::mutex> hold(lock_);
    return reports_;
  }

 private:
  std::mutex lock_;
  Answer answer_ = [](const Report&) { return 200; };
  int requests_ = 0;
  std::vector<Report> reports_;
  // Last: it stops before what its handler uses goes.
  testing_support::LoopbackHttpServer server_;
};

#endif  // CEF_TESTS_CRASH_REPORT_COLLECTOR_H_
