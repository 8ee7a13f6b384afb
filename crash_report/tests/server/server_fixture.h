/*
 * Shared fixture for the server tests. ServerTest gives each test its own pipe name, checkpoint
 * file and temp and runtime folders, and settings with 5 ms heart-beat timings, a one-minute
 * longest wait and a retry-pause hook from RetryPauses that records each pause and returns false
 * without sleeping. server() builds its server from settings_ on first use and reuses it, so a
 * test adjusts settings_ before that call; servers built directly in a test take settings_ as they
 * are at that point. StartClient launches the crash test client with the pipe name as its first
 * argument.
 */
#ifndef CRASH_REPORT_TESTS_SERVER_SERVER_FIXTURE_H_
#define CRASH_REPORT_TESTS_SERVER_SERVER_FIXTURE_H_

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "crash_report/crash_report_server.h"
#include "crash_report/tests/support/child_process.h"
#include "testing/support/debug_log_capture.h"
#include "testing/support/scoped_env.h"
#include "testing/support/temp_folder.h"
#include "testing/support/wait_until.h"
#include "testing/support/whole_file.h"

// The pauses between upload attempts, in milliseconds, in the order the
// uploads asked for them; none is waited out.
class RetryPauses {
 public:
  // The callback captures this, so the RetryPauses must outlive every server holding it; each call
  // records the pause in milliseconds under the lock.
  std::function<bool(std::chrono::milliseconds)> Wait() {
    return [this](std::chrono::milliseconds pause) {
      std::lock_guard<std::mutex> lock(mutex_);
      pauses_.push_back(pause.count());
      return false;
    };
  }
  // Returns a copy taken under the lock, so the caller can compare it while uploads still record.
  std::vector<int64_t> All() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return pauses_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<int64_t> pauses_;
};

// A crash-report server with a pipe and a checkpoint file of its own, waits
// shortened to milliseconds and pauses between upload attempts that are only
// noted.
class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A process-wide counter gives each test a pipe name of its own, so no two tests in the
    // process share a pipe.
    static std::atomic<int> counter{0};
    settings_.pipe_name =
        "\\\\.\\pipe\\BreakpadCrashServices\\server-test-" + std::to_string(counter++);
    settings_.checkpoint_file = folder_ / "update_crash_reporter.cfg";
    // With due and period at 5 ms, four idle ticks take about 20 ms.
    settings_.heart_beat_due = std::chrono::milliseconds(5);
    settings_.heart_beat_period = std::chrono::milliseconds(5);
    settings_.longest_wait = std::chrono::milliseconds(60000);
    settings_.wait_retry_pause = retry_pauses_.Wait();
  }
  CrashReportServer& server() {
    // Built lazily so that SetUp and the test body can adjust settings_ first.
    if (!server_) server_ = std::make_unique<CrashReportServer>(settings_);
    return *server_;
  }

  std::unique_ptr<ChildProcess> StartClient(const std::vector<std::string>& args) {
    // The pipe name always comes first, ahead of the test's own arguments.
    std::vector<std::string> all{settings_.pipe_name};
    all.insert(all.end(), args.begin(), args.end());
    return std::make_unique<ChildProcess>(CRASH_TEST_CLIENT, all,
                                          std::map<std::string, std::string>{}, "",
                                          folder_ / "client.out", folder_ / "client.err");
  }

  // Bounded wait until `done` holds.
  template <typename Predicate>
  static bool WaitUntil(Predicate done) {
    return testing_support::WaitUntil(done, std::chrono::seconds(20));
  }

  const std::string dumps() const { return folder_ / "zumova_dumps"; }

  // Declared first, so it is destroyed last, after the server and the folders.
  testing_support::DebugLogCapture log_;
  RetryPauses retry_pauses_;
  testing_support::TempFolder runtime_;
  // Declared after runtime_, so the path it exports already exists.
  testing_support::ScopedEnv runtime_env_{"XDG_RUNTIME_DIR", runtime_.path()};
  testing_support::TempFolder folder_;
  CrashReportSettings settings_;
  std::unique_ptr<CrashReportServer> server_;
};

#endif  // CRASH_REPORT_TESTS_SERVER_SERVER_FIXTURE_H_
