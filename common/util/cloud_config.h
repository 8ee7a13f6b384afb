#ifndef COMMON_UTIL_CLOUD_CONFIG_H_
#define COMMON_UTIL_CLOUD_CONFIG_H_

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/util/cef_post_url.h"

// The client's switches and settings from the school's cloud-configuration
// service, kept for the rest of the process. The service answers per key
// prefix; two are known: "student_common" (four switches) and
// "student_veltrax" (a JSON text for the classroom media library).
//
// Fetch and the reply handling run on the main (UI) thread; the getters may
// be called from any thread. One lock guards the entries and their values;
// completions are called after it is released.
//
// Per prefix the getters answer: false or "" while no entry exists; the
// entry's initial values once a fetch has created it; the reply's values
// after a good reply. A loaded entry is never fetched again; a failed one is
// fetched again by the next Fetch.
class CloudConfig {
 public:
  // true: a good reply was applied; false: the fetch failed.
  using Completion = std::function<void(bool success)>;

  struct Entry {
    virtual ~Entry() = default;
    bool loaded = false;
    Completion callback;  // the latest fetch's completion, may be empty
    CefRefPtr<CefPostUrl> request;  // the latest fetch's request
  };

  // "student_common"; the values it holds until a good reply.
  struct CommonEntry : Entry {
    bool enable_flash_to_zm = true;
    bool enable_na_to_zm = true;
    bool enable_sc = true;
    bool enable_hot_update_in_class = false;
  };

  // "student_veltrax": the reply's data text, empty until a good reply.
  struct VeltraxEntry : Entry {
    std::string data;
  };

  static CloudConfig& GetInstance();

  // Fetches `prefix` unless it is loaded; `completion` is called with the
  // outcome unless a later Fetch of the same prefix replaces it first. An
  // unknown prefix fetches nothing and calls nothing. Main thread only.
  void Fetch(std::string prefix, Completion completion);

  bool IsFlashToZmEnabled();
  bool IsNaToZmEnabled();
  bool IsAnalyticsEnabled();
  bool IsHotUpdateInClassEnabled();
  std::string GetVeltraxConfig();

  // The configured update host + "/api/public/cloud/config/prefix" and the
  // query keyPrefix, uid, tn, vn, app, os ("win32"), vc, ovn in that order,
  // each value percent-encoded.
  static std::string BuildRequestUrl(const std::string& prefix);

  // The reply handlers of each known prefix: error code and body of the
  // entry's request. A reply for an entry that is no longer held (after
  // ResetForTesting) is ignored.
  void OnCommonConfigResponse(CommonEntry* entry, int error, const std::string& body);
  void OnVeltraxConfigResponse(VeltraxEntry* entry, int error, const std::string& body);
  static void InvokeCommonResponse(CommonEntry* entry, int error, const std::string& body);
  static void InvokeVeltraxResponse(VeltraxEntry* entry, int error, const std::string& body);

  // Tests: forget every entry, and replace what a good "student_common"
  // reply switches analytics with (empty restores SetReportEnabled).
  void ResetForTesting();
  void SetAnalyticsSwitchForTesting(std::function<void(bool)> analytics_switch);

 private:
  CloudConfig();

  // Under the lock: whether `entry` is still the one held for its prefix.
  bool HoldsLocked(const Entry* entry) const;
  // Under the lock: the entry of a known prefix, or null.
  CommonEntry* CommonLocked() const;
  VeltraxEntry* VeltraxLocked() const;

  // Reports a failed fetch: takes the entry's completion and calls it with false.
  void Fail(Entry* entry);

  std::mutex mutex_;
  std::map<std::string, std::unique_ptr<Entry>> entries_;
  std::vector<std::unique_ptr<Entry>> retired_;  // entries forgotten by ResetForTesting
  std::function<void(bool)> analytics_switch_;
};

#endif  // COMMON_UTIL_CLOUD_CONFIG_H_
