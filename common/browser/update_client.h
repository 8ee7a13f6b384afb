#ifndef COMMON_BROWSER_UPDATE_CLIENT_H_
#define COMMON_BROWSER_UPDATE_CLIENT_H_

#include <cstdint>
#include <functional>
#include <string>

#include "common/browser/periodic_timer.h"
#include "include/cef_base.h"

class UpdateTimeoutTarget;

// The main program's side of automatic updates. It drives the update
// library (libRenovix), which hands each request to the outside updater
// program and calls back with its answers: it turns the page's check,
// download, install and cancel requests into library calls, keeps the
// page's reply callbacks until the answers arrive, refuses a second request
// of the same kind until the state is reset, reports hot-fix outcomes and
// answers a download that stopped reporting progress with a failure.
//
// Everything here runs on the UI thread (the library's notifications arrive
// there too), except the watchdog's tick, which only reads the timer's
// atomic stamp and posts the time-out to the UI thread.
class UpdateClient {
 public:
  using ResultCallback = std::function<void(const std::string& result)>;
  using ProgressCallback = std::function<void(int last, int total, int now, int speed)>;

  // The bits of flags().
  static constexpr uint32_t kReset = 0x01;
  static constexpr uint32_t kCheckSent = 0x02;
  static constexpr uint32_t kDownloadStarted = 0x04;
  static constexpr uint32_t kProgressSeen = 0x08;
  static constexpr uint32_t kResultSeen = 0x10;

  // The watchdog's period, and how long a download may go without a
  // progress notice.
  static constexpr int kWatchdogPeriodMs = 1000;
  static constexpr int64_t kDownloadTimeoutSeconds = 6;

  // The one instance, made on first use.
  static UpdateClient& GetInstance();

  // Initialises the library as the client end, registers the five
  // notifications and starts the watchdog.
  void Init();
  // Back to the reset state; stops the watchdog; unregisters every
  // notification except the error one.
  void Shutdown();

  // Sends a version check; `callback` gets the updater's answer. 0 when sent
  // or dropped (a check was sent since the last reset), -1 when the
  // configured version has fewer than two points.
  int CheckForUpdates(ResultCallback callback);
  // Sends a package download. 0 when sent or dropped (a download was started
  // since the last reset), -1 for an empty URL.
  int StartDownload(const std::string& url, ResultCallback result, ProgressCallback progress);
  // Sends the install once a download result has arrived, then resets;
  // before that it does nothing. Answers 0.
  int StartInstall();
  // Reports "update_cancel"; ends the updater's work-folder copies when
  // the download has reported progress; resets. Answers 0.
  int Cancel();
  // Flags to exactly kReset, the three callbacks emptied, the watchdog's
  // stamp unset.
  void ResetCallbacks();

  uint32_t flags() const { return flags_; }

  // Tests: the watchdog's clock and period from the next Init on (an empty
  // clock and 0 restore the system clock and kWatchdogPeriodMs); and one
  // watchdog tick run on the calling thread.
  void SetWatchdogForTesting(PeriodicTimer::Clock clock, int period_ms);
  void RunWatchdogTickForTesting() { WatchdogTick(); }

  // The functions registered with the library, each reaching the one
  // instance. Tests call them directly as the library would (UI thread).
  struct Notifications {
    static int ExitProcess(const char* text);
    static int NewVersionAvailable(const char* text);
    static int DownloadResult(const char* text);
    static int PackageProgress(int last, int total, int now, int speed);
    static int Error(const char* text);
  };

 private:
  friend class UpdateTimeoutTarget;

  UpdateClient();
  ~UpdateClient();
  UpdateClient(const UpdateClient&) = delete;
  UpdateClient& operator=(const UpdateClient&) = delete;

  void OnNewVersion(const std::string& text);
  void OnDownloadResult(const std::string& text);
  void OnPackageProgress(int last, int total, int now, int speed);
  // Watchdog thread: posts the time-out once the download has been silent
  // for kDownloadTimeoutSeconds.
  void WatchdogTick();
  // UI thread.
  void OnDownloadTimeout();

  uint32_t flags_ = kReset;
  ResultCallback check_result_callback_;
  ResultCallback download_result_callback_;
  ProgressCallback progress_callback_;
  PeriodicTimer watchdog_;
  int watchdog_period_ms_ = kWatchdogPeriodMs;
  // Written by the first Init before the watchdog starts, read by its ticks.
  CefRefPtr<UpdateTimeoutTarget> timeout_target_;
};

#endif  // COMMON_BROWSER_UPDATE_CLIENT_H_
