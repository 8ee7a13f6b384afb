#ifndef CRASH_REPORT_TESTS_SERVER_SERVER_FIXTURE_H_
#define CRASH_REPORT_TESTS_SERVER_SERVER_FIXTURE_H_

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "crash_report/crash_report_server.h"
#include "crash_report/tests/support/child_process.h"
#include "crash_report/tests/support/log_capture.h"
#include "crash_report/tests/support/temp_folder.h"

// A crash-report server with a pipe and a checkpoint file of its own and
// waits shortened to milliseconds.
class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("XDG_RUNTIME_DIR", runtime_.path().c_str(), 1);
    static std::atomic<int> counter{0};
    settings_.pipe_name = "\\\\.\\pipe\\BreakpadCrashServices\\server-test-" + std::to_string(counter++);
    settings_.checkpoint_file = folder_ / "update_crash_reporter.cfg";
    settings_.heart_beat_due = std::chrono::milliseconds(5);
    settings_.heart_beat_period = std::chrono::milliseconds(5);
    settings_.longest_wait = std::chrono::milliseconds(60000);
    settings_.retry_pause_step = std::chrono::milliseconds(2);
  }
  void TearDown() override { ::unsetenv("XDG_RUNTIME_DIR"); }

  CrashReportServer& server() {
    if (!server_) server_ = std::make_unique<CrashReportServer>(settings_);
    return *server_;
  }

  std::unique_ptr<ChildProcess> StartClient(const std::vector<std::string>& args) {
    std::vector<std::string> all{settings_.pipe_name};
    all.insert(all.end(), args.begin(), args.end());
    return std::make_unique<ChildProcess>(CRASH_TEST_CLIENT, all, std::map<std::string, std::string>{},
                                          "", folder_ / "client.out", folder_ / "client.err");
  }

  // Bounded wait until `done` holds.
  template <typename Predicate>
  static bool WaitUntil(Predicate done) {
    for (int i = 0; i < 20000; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  const std::string dumps() const { return folder_ / "zumova_dumps"; }

  LogCapture log_;
  TempFolder runtime_;
  TempFolder folder_;
  CrashReportSettings settings_;
  std::unique_ptr<CrashReportServer> server_;
};

#endif  // CRASH_REPORT_TESTS_SERVER_SERVER_FIXTURE_H_
