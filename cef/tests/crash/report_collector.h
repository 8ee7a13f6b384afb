#ifndef CEF_TESTS_CRASH_REPORT_COLLECTOR_H_
#define CEF_TESTS_CRASH_REPORT_COLLECTOR_H_

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "testing/support/loopback_http_server.h"

// A crash server on loopback that keeps every report it is sent and answers
// each with the status set last.
class ReportCollector {
 public:
  struct Report {
    std::map<std::string, std::string> fields;
    std::string dump;  // the "upload_file_minidump" part's bytes
  };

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
      res.status = status_;
      if (status_ == 200) reports_.push_back(std::move(report));
      res.set_content("id", "text/plain");
    });
    server_.Start();
  }

  std::string url() const { return server_.Url("/crash"); }
  void set_status(int status) {
    std::lock_guard<std::mutex> hold(lock_);
    status_ = status;
  }
  std::vector<Report> reports() {
    std::lock_guard<std::mutex> hold(lock_);
    return reports_;
  }

 private:
  std::mutex lock_;
  int status_ = 200;
  std::vector<Report> reports_;
  // Last: it stops before what its handler uses goes.
  testing_support::LoopbackHttpServer server_;
};

#endif  // CEF_TESTS_CRASH_REPORT_COLLECTOR_H_
