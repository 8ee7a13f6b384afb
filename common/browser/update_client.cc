#include "common/browser/update_client.h"

#include <glib.h>

#include <utility>

#include "common/browser/browser_reports.h"
#include "common/browser/update_texts.h"
#include "common/util/app_paths.h"
#include "common/util/config.h"
#include "common/util/debug_log.h"
#include "common/util/machine_id.h"
#include "common/util/system_info.h"
#include "include/cef_app.h"
#include "include/cef_parser.h"
#include "include/cef_values.h"
#include "include/wrapper/cef_closure_task.h"
#include "include/wrapper/cef_helpers.h"
#include "updater/renovix.h"

// ZUMOVA_UPDATE_SERVICE_URL, the update service used when the configuration
// names none, is a setting of the build.

// The watchdog's time-out is bound to this object, so a time-out still
// queued on the UI thread keeps its target alive.
class UpdateTimeoutTarget : public CefBaseRefCounted {
 public:
  void OnDownloadTimeout() { UpdateClient::GetInstance().OnDownloadTimeout(); }

 private:
  IMPLEMENT_REFCOUNTING(UpdateTimeoutTarget);
};

namespace {

constexpr char kCheckPath[] = "/api/app/version/getNewVersion";
constexpr char kTimeoutResult[] = "{\"success\": 0}";
// What a download result's "success" means beyond 1 (the package is ready).
constexpr int kHotFixApplied = 3;

std::string WriteJson(CefRefPtr<CefDictionaryValue> dictionary) {
  CefRefPtr<CefValue> value = CefValue::Create();
  value->SetDictionary(dictionary);
  return CefWriteJSON(value, JSON_WRITER_DEFAULT).ToString();
}

std::string EscapeQueryValue(const std::string& value) {
  gchar* escaped = g_uri_escape_string(value.c_str(), nullptr, FALSE);
  std::string text(escaped);
  g_free(escaped);
  return text;
}

}  // namespace

UpdateClient& UpdateClient::GetInstance() {
  static UpdateClient instance;
  return instance;
}

UpdateClient::UpdateClient() = default;
UpdateClient::~UpdateClient() = default;

void UpdateClient::Init() {
  CEF_REQUIRE_UI_THREAD();
  CefRefPtr<CefDictionaryValue> init = CefDictionaryValue::Create();
  init->SetString("app", "client");
  init->SetString("logver", "verbose");
  init->SetString("identity", Config::GetApp());
  init->SetString("path", GetExeDirUtf8());
  init->SetString("version", Config::GetVersion());
  init->SetString("dumpserver", GetCrashServerUrl());
  const std::string text = WriteJson(init);

  ResetCallbacks();
  initMsgEngine(text.c_str());
  registerNotifyExitProcess(&Notifications::ExitProcess);
  registerNotifyNewVersionAvailable(&Notifications::NewVersionAvailable);
  registerNotifyDownloadResult(&Notifications::DownloadResult);
  registerNotifyPackageProgress(&Notifications::PackageProgress);
  registerNotifyError(&Notifications::Error);

  if (!timeout_target_) timeout_target_ = new UpdateTimeoutTarget();
  watchdog_.Start(watchdog_period_ms_, [this] { WatchdogTick(); });
}

void UpdateClient::Shutdown() {
  CEF_REQUIRE_UI_THREAD();
  ResetCallbacks();
  watchdog_.Stop();
  registerNotifyPackageProgress(nullptr);
  registerNotifyNewVersionAvailable(nullptr);
  registerNotifyExitProcess(nullptr);
  registerNotifyDownloadResult(nullptr);
}

int UpdateClient::CheckForUpdates(ResultCallback callback) {
  CEF_REQUIRE_UI_THREAD();
  if (flags_ & kCheckSent) return 0;

  std::string base = Config::GetUpdateHost();
  if (base.empty()) base = ZUMOVA_UPDATE_SERVICE_URL;

  const std::string version = Config::GetVersion();
  VersionParts parts;
  if (!ParseVersion(version, &parts)) {
    LogFormat("version error: %s", version.c_str());
    return -1;
  }
  // Unsigned arithmetic wraps where a major version of 128 or more would
  // overflow; the service gets the same 32 bits as a signed number.
  const int32_t vc =
      static_cast<int32_t>((parts.major << 24) + (parts.minor << 16) + (parts.build << 8));
  DebugLog("\r\nversion: %d:%d:%d vc:%d---------------- \r\n", static_cast<int>(parts.major),
           static_cast<int>(parts.minor), static_cast<int>(parts.build), vc);

  // Query values are percent-encoded and the request written as JSON, so a
  // configuration text with quotes, '&' or blanks cannot break either.
  std::string url = base + kCheckPath;
  url += "?uid=" + EscapeQueryValue(GetMachineId());
  url += "&app=" + EscapeQueryValue(Config::GetApp());
  url += "&tn=" + EscapeQueryValue(Config::GetChannelId());
  url += "&vn=" + EscapeQueryValue(version);
  url += "&vc=" + std::to_string(vc);
  url += "&os=win32";
  url += "&ovn=" + EscapeQueryValue(GetOsVersion());
  CefRefPtr<CefDictionaryValue> request = CefDictionaryValue::Create();
  request->SetString("url", url);

  check_result_callback_ = std::move(callback);
  checkForUpdates(WriteJson(request).c_str());
  flags_ |= kCheckSent;
  return 0;
}

int UpdateClient::StartDownload(const std::string& url, ResultCallback result,
                                ProgressCallback progress) {
  CEF_REQUIRE_UI_THREAD();
  if (flags_ & kDownloadStarted) return 0;
  if (url.empty()) return -1;
  download_result_callback_ = std::move(result);
  progress_callback_ = std::move(progress);
  CefRefPtr<CefDictionaryValue> request = CefDictionaryValue::Create();
  request->SetString("url", url);
  startDownload(WriteJson(request).c_str());
  flags_ |= kDownloadStarted;
  return 0;
}

int UpdateClient::StartInstall() {
  CEF_REQUIRE_UI_THREAD();
  if (flags_ & kResultSeen) {
    startInstall();
    ResetCallbacks();
  }
  return 0;
}

int UpdateClient::Cancel() {
  CEF_REQUIRE_UI_THREAD();
  ReportBrowserEvent("update_cancel", "");
  if (flags_ & kProgressSeen) exitProcess("exit");
  ResetCallbacks();
  return 0;
}

void UpdateClient::ResetCallbacks() {
  CEF_REQUIRE_UI_THREAD();
  flags_ = kReset;
  progress_callback_ = nullptr;
  check_result_callback_ = nullptr;
  download_result_callback_ = nullptr;
  // A stamp left by an earlier download would time out the next one before
  // it has reported any progress.
  watchdog_.Reset();
}

void UpdateClient::SetWatchdogForTesting(PeriodicTimer::Clock clock, int period_ms) {
  watchdog_.Stop();
  watchdog_.SetClock(std::move(clock));
  watchdog_period_ms_ = period_ms > 0 ? period_ms : kWatchdogPeriodMs;
}

void UpdateClient::OnNewVersion(const std::string& text) {
  // The callback stays set: the updater may answer more than once.
  if (check_result_callback_) {
    ResultCallback callback = check_result_callback_;
    callback(text);
  }
}

void UpdateClient::OnDownloadResult(const std::string& text) {
  const int success = ResultSuccess(text);
  // A copy: the page's reply may lead back here and reset the callbacks.
  ResultCallback callback = download_result_callback_;
  if (success == kHotFixApplied) {
    DebugLog("hot fix success");
    ReportBrowserEvent("hot_success", "hot fix succeed");
    Config::Reload();
  } else {
    if (success < 0) {
      ReportBrowserEvent("hot_fail", "hot fix failed error: " + std::to_string(success));
    }
    // Success and failure alike reach the page, which installs only on
    // success; a failed download must not leave the page waiting.
    if (callback) callback(text);
  }
  flags_ |= kResultSeen;
  watchdog_.Reset();
  // After a failure the page may try again.
  if (success != 1 && success != kHotFixApplied) ResetCallbacks();
}

void UpdateClient::OnPackageProgress(int last, int total, int now, int speed) {
  if (progress_callback_) {
    ProgressCallback callback = progress_callback_;
    callback(last, total, now, speed);
  }
  flags_ |= kProgressSeen;
  watchdog_.Stamp();
}

void UpdateClient::WatchdogTick() {
  if (watchdog_.ElapsedSeconds() < kDownloadTimeoutSeconds) return;
  CefRefPtr<UpdateTimeoutTarget> target = timeout_target_;
  if (!target) return;  // not initialised
  CefPostTask(TID_UI, [target] { target->OnDownloadTimeout(); });
}

void UpdateClient::OnDownloadTimeout() {
  CEF_REQUIRE_UI_THREAD();
  watchdog_.Reset();
  if (!download_result_callback_) return;
  DebugLog("download timeout");
  ResultCallback callback = download_result_callback_;
  callback(kTimeoutResult);
  ResetCallbacks();
}

int UpdateClient::Notifications::ExitProcess(const char*) {
  CEF_REQUIRE_UI_THREAD();
  CefQuitMessageLoop();
  return 0;
}

int UpdateClient::Notifications::NewVersionAvailable(const char* text) {
  CEF_REQUIRE_UI_THREAD();
  GetInstance().OnNewVersion(text ? text : "");
  return 0;
}

int UpdateClient::Notifications::DownloadResult(const char* text) {
  CEF_REQUIRE_UI_THREAD();
  GetInstance().OnDownloadResult(text ? text : "");
  return 0;
}

int UpdateClient::Notifications::PackageProgress(int last, int total, int now, int speed) {
  CEF_REQUIRE_UI_THREAD();
  GetInstance().OnPackageProgress(last, total, now, speed);
  return 0;
}

int UpdateClient::Notifications::Error(const char* text) {
  CEF_REQUIRE_UI_THREAD();
  DebugLog("ZUMOVA error: %s", text ? text : "");
  return 0;
}
