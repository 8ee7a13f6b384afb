#ifndef COMMON_BROWSER_TESTS_UPDATE_UPDATE_TEST_ENV_H_
#define COMMON_BROWSER_TESTS_UPDATE_UPDATE_TEST_ENV_H_

#include <glib.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/browser/browser_reports.h"
#include "common/browser/tests/browser_test_env.h"
#include "common/browser/update_client.h"
#include "common/util/machine_id.h"
#include "libcef/task/task_internal.h"
#include "testing/support/debug_log_capture.h"
#include "testing/support/scoped_env.h"
#include "testing/support/temp_folder.h"
#include "updater/renovix.h"

namespace update_test {

constexpr char kMachineId[] = "0a-1b-2c-3d-4e-5f";

// Process ids of the running programs whose file lies inside `folder`.
inline std::vector<pid_t> ProcessesInside(const std::string& folder) {
  std::vector<pid_t> found;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    char buffer[4096];
    const ssize_t n = readlink((entry.path() / "exe").c_str(), buffer, sizeof buffer);
    if (n <= 0) continue;
    const std::string exe(buffer, static_cast<size_t>(n));
    if (exe.compare(0, folder.size() + 1, folder + "/") == 0) {
      found.push_back(static_cast<pid_t>(std::atoi(entry.path().filename().c_str())));
    }
  }
  return found;
}

// The update client on the real update library, in a sandbox: a program
// folder with config.json, the stand-in updater and the library (the
// program's folder for the test), a temporary folder for the library's
// work folder, a fixed machine id, analytics reports and debug lines
// recorded, and the watchdog on a clock the test moves (its own thread never
// ticks during a test; the test runs the ticks).
class UpdateRoadTest : public ::testing::Test {
 protected:
  static constexpr int kNeverMs = 3600 * 1000;

  void SetUp() override {
    ASSERT_TRUE(cef_task_internal::InitUiThread());
    config_ = std::make_unique<browser_test::ConfigSandbox>(ConfigJson());
    for (const char* file : {UPDATER_STANDIN, RENOVIX_LIBRARY}) {
      const std::filesystem::path source(file);
      std::filesystem::copy_file(source, config_->dir() / source.filename(),
                                 std::filesystem::copy_options::overwrite_existing);
    }
    SetAdapterListSourceForTesting([](std::vector<AdapterInfo>* list) {
      AdapterInfo adapter;
      adapter.mac = kMachineId;
      list->push_back(adapter);
      return 0;
    });
    ResetMachineIdForTesting();
    previous_reporter_ = SetBrowserReporterForTesting(
        [this](const std::string& e, const std::string& s) { reports_.push_back(e + " " + s); });
    client().SetWatchdogForTesting([this] { return clock_ms_.load(); }, kNeverMs);
    client().Init();
  }

  void TearDown() override {
    // Ends a stand-in still waiting in the work folder.
    exitProcess("exit");
    client().Shutdown();
    selfquit();
    client().SetWatchdogForTesting(nullptr, 0);
    SetBrowserReporterForTesting(previous_reporter_);
    SetAdapterListSourceForTesting(nullptr);
    ResetMachineIdForTesting();
    config_.reset();
    cef_task_internal::Shutdown();
  }

  // The configuration the sandbox starts with; the update identity is unique
  // to this process so that parallel tests never share a channel.
  virtual std::string ConfigJson() const {
    return R"({"version": "1.2.3.4", "ChannelID": "ch 1&x", "UpdateHost": "http://updates.test",
               "app": "updtest)" +
           std::to_string(getpid()) + R"("})";
  }

  static UpdateClient& client() { return UpdateClient::GetInstance(); }

  // Runs the UI thread until `done`; the bound only keeps a broken test from hanging.
  static bool PumpUntil(const std::function<bool()>& done) {
    return cef_task_internal::RunUiUntil(done, 30000);
  }
  // Runs what is ready on the UI thread now, without waiting.
  static void RunReadyTasks() {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }

  // One watchdog tick at `ms` on the test clock, and whatever it posted.
  void TickAt(int64_t ms) {
    clock_ms_ = ms;
    client().RunWatchdogTickForTesting();
    RunReadyTasks();
  }

  std::string tmp_dir() const { return tmp_.path(); }
  const std::string& program_dir() const { return config_->dir(); }

  std::vector<std::string> reports_;
  testing_support::DebugLogCapture debug_;
  std::atomic<int64_t> clock_ms_{1000000};

 private:
  // The library puts its work folder under the temporary folder.
  testing_support::TempFolder tmp_;
  testing_support::ScopedEnv tmpdir_{"TMPDIR", tmp_.path()};
  testing_support::ScopedEnv scenario_{"ZUMOVA_UPDATER_STANDIN", ""};
  std::unique_ptr<browser_test::ConfigSandbox> config_;
  ReportEventFn previous_reporter_;
};

}  // namespace update_test

#endif  // COMMON_BROWSER_TESTS_UPDATE_UPDATE_TEST_ENV_H_
