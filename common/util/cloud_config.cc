/*
 * Fetches per-prefix settings from the cloud-configuration service and keeps them in a
 * process-wide singleton. Fetch creates the entry for a known prefix under mutex_, stores the
 * caller's completion and starts a GET built by BuildRequestUrl. The reply reaches the static
 * Invoke*Response functions, which route it to the singleton's On*ConfigResponse handlers. These
 * parse the code/message/data envelope and write into the entry only while HoldsLocked still finds
 * it, then call the completion outside the lock. Failures go through Fail, which hands the stored
 * completion false and clears it.
 */
#include "common/util/cloud_config.h"

#include <glib.h>

#include <cstdlib>
#include <utility>

#include "common/util/analytics/analytics_facade.h"
#include "common/util/config.h"
#include "common/util/debug_log.h"
#include "common/util/machine_id.h"
#include "common/util/system_info.h"
#include "include/cef_parser.h"
#include "include/wrapper/cef_helpers.h"

namespace {

// The only two prefixes for which Fetch creates an entry.
constexpr char kCommonPrefix[] = "student_common";
constexpr char kVeltraxPrefix[] = "student_veltrax";
constexpr char kConfigPath[] = "/api/public/cloud/config/prefix";

std::string EscapeQueryValue(const std::string& value) {
  // With no reserved characters allowed and UTF-8 not kept, everything outside the unreserved set
  // is percent-encoded, e.g. "a b&c" becomes "a%20b%26c".
  gchar* escaped = g_uri_escape_string(value.c_str(), nullptr, FALSE);
  std::string text(escaped);
  g_free(escaped);
  return text;
}

CefRefPtr<CefValue> ParseJson(const std::string& text) {
  return CefParseJSON(text, JSON_PARSER_ALLOW_TRAILING_COMMAS);
}

// The reply's envelope: {"code": int, "message": string, "data": JSON text}.
// Answers the parsed data, with its text in `data_text`, or null after
// logging why the reply is not good.
CefRefPtr<CefValue> ParseReplyData(const std::string& body, std::string* data_text) {
  CefRefPtr<CefValue> root = ParseJson(body);
  if (!root) {
    DebugLog("parse cloud json error.:%s", body.c_str());
    return nullptr;
  }
  if (root->GetType() != VTYPE_DICTIONARY) {
    DebugLog("cloud config dict is null");
    return nullptr;
  }
  CefRefPtr<CefDictionaryValue> envelope = root->GetDictionary();
  const int code = envelope->GetInt("code");
  if (code != 0) {
    DebugLog("cloud config error:%d msg:%s", code,
             envelope->GetString("message").ToString().c_str());
    return nullptr;
  }
  *data_text = envelope->GetString("data").ToString();
  CefRefPtr<CefValue> data = ParseJson(*data_text);
  if (!data) DebugLog("parse cloud json error.:%s", data_text->c_str());
  return data;
}

// Decimal switches: on when the text's leading number (optional blanks and
// sign, then digits) is not 0.
bool DecimalSwitch(const std::string& text) { return std::strtol(text.c_str(), nullptr, 10) != 0; }

// Only the exact text "true" turns these on; "1" or "True" stay off, unlike the decimal switches.
bool TextSwitch(const std::string& text) { return text == "true"; }

}  // namespace

CloudConfig::CloudConfig() = default;

CloudConfig& CloudConfig::GetInstance() {
  static CloudConfig* instance = new CloudConfig();  // lives until the process ends
  return *instance;
}

void CloudConfig::Fetch(std::string prefix, Completion completion) {
  CEF_REQUIRE_UI_THREAD();
  CefRefPtr<CefPostUrl> request;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = entries_.find(prefix);
    // An unknown prefix leaves `created` null and stores that null, so this and every later Fetch
    // of it returns at the check below without calling the completion.
    if (it == entries_.end()) {
      std::unique_ptr<Entry> created;
      if (prefix == kCommonPrefix) {
        created = std::make_unique<CommonEntry>();
      } else if (prefix == kVeltraxPrefix) {
        created = std::make_unique<VeltraxEntry>();
      }
      it = entries_.emplace(prefix, std::move(created)).first;
    }
    Entry* entry = it->second.get();
    // A loaded entry also returns here, and the new completion is dropped uncalled.
    if (!entry || entry->loaded) return;
    // Replaces any earlier completion still waiting, so that one is never called. The earlier
    // request's reply still lands on this same entry.
    entry->callback = std::move(completion);

    PostUrlCompletion on_reply;
    // Only the two known prefixes reach here, each with the entry type created for it above, which
    // the casts match.
    if (prefix == kCommonPrefix) {
      auto* common = static_cast<CommonEntry*>(entry);
      on_reply = [common](int error, const std::string& body) {
        InvokeCommonResponse(common, error, body);
      };
    } else {
      auto* veltrax = static_cast<VeltraxEntry*>(entry);
      on_reply = [veltrax](int error, const std::string& body) {
        InvokeVeltraxResponse(veltrax, error, body);
      };
    }
    request = new CefPostUrl(CreatePostUrlClient(std::move(on_reply)));
    // Holding the CefPostUrl keeps it, and through it the client, alive until the next Fetch of
    // this prefix replaces it.
    entry->request = request;
  }
  // Started outside the lock: the reply handlers take it.
  request->Get(BuildRequestUrl(prefix), CefRequest::HeaderMap());
}

bool CloudConfig::IsFlashToZmEnabled() {
  std::lock_guard<std::mutex> lock(mutex_);
  const CommonEntry* common = CommonLocked();
  return common && common->enable_flash_to_zm;
}

bool CloudConfig::IsNaToZmEnabled() {
  std::lock_guard<std::mutex> lock(mutex_);
  const CommonEntry* common = CommonLocked();
  return common && common->enable_na_to_zm;
}

bool CloudConfig::IsAnalyticsEnabled() {
  std::lock_guard<std::mutex> lock(mutex_);
  const CommonEntry* common = CommonLocked();
  return common && common->enable_sc;
}

bool CloudConfig::IsHotUpdateInClassEnabled() {
  std::lock_guard<std::mutex> lock(mutex_);
  const CommonEntry* common = CommonLocked();
  return common && common->enable_hot_update_in_class;
}

std::string CloudConfig::GetVeltraxConfig() {
  std::lock_guard<std::mutex> lock(mutex_);
  const VeltraxEntry* veltrax = VeltraxLocked();
  return veltrax ? veltrax->data : std::string();
}

std::string CloudConfig::BuildRequestUrl(const std::string& prefix) {
  std::string url = Config::GetUpdateHost();
  url += kConfigPath;
  url += "?keyPrefix=" + EscapeQueryValue(prefix);
  url += "&uid=" + EscapeQueryValue(GetMachineId());
  url += "&tn=" + EscapeQueryValue(Config::GetChannelId());
  url += "&vn=" + EscapeQueryValue(Config::GetVersion());
  url += "&app=" + EscapeQueryValue(Config::GetApp());
  url += "&os=win32";
  // The version code is a decimal integer and needs no escaping.
  url += "&vc=" + std::to_string(GetVersionCode());
  url += "&ovn=" + EscapeQueryValue(GetOsVersion());
  return url;
}

void CloudConfig::OnCommonConfigResponse(CommonEntry* entry, int error, const std::string& body) {
  CEF_REQUIRE_UI_THREAD();
  // A failed transfer clears loaded, even one set by an earlier good reply, so the next Fetch asks
  // again.
  if (error != 0) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (HoldsLocked(entry)) entry->loaded = false;
    }
    DebugLog("request error:%d msg:%s", error, body.c_str());
    Fail(entry);
    return;
  }
  std::string data_text;
  CefRefPtr<CefValue> data = ParseReplyData(body, &data_text);
  // The data must be a JSON object; an array or a plain value is logged and treated as a failed
  // fetch.
  if (data && data->GetType() != VTYPE_DICTIONARY) {
    DebugLog("parse cloud json error.:%s", data_text.c_str());
    data = nullptr;
  }
  if (!data) {
    Fail(entry);
    return;
  }

  CefRefPtr<CefDictionaryValue> values = data->GetDictionary();
  auto text = [&values](const char* key) { return values->GetString(key).ToString(); };
  // Example: "0" or "" is off, while "1", " 2" or "-3" is on, because strtol reads the leading
  // number.
  const bool flash_to_zm = DecimalSwitch(text("enable_flash_to_zm"));
  const bool na_to_zm = DecimalSwitch(text("enable_na_to_zm"));
  const bool sc = TextSwitch(text("enable_sc"));
  const bool hot_update_in_class = TextSwitch(text("enable_hot_update_in_class"));

  Completion callback;
  std::function<void(bool)> analytics_switch;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Dropped without calling anything when ResetForTesting forgot the entry meanwhile.
    if (!HoldsLocked(entry)) return;
    entry->enable_flash_to_zm = flash_to_zm;
    entry->enable_na_to_zm = na_to_zm;
    entry->enable_sc = sc;
    entry->enable_hot_update_in_class = hot_update_in_class;
    entry->loaded = true;
    callback = entry->callback;  // stays stored for a later reply
    // Copied under the lock so that a test may replace the switch concurrently; it and the
    // completion are called after release.
    analytics_switch = analytics_switch_;
  }
  // Analytics follow every good common reply, whether or not a test override is set.
  if (analytics_switch) {
    analytics_switch(sc);
  } else {
    SetReportEnabled(sc);
  }
  if (callback) callback(true);
  DebugLog("cloud_config complete enable_flash_to_zm=%d enable_na_to_zm=%d", flash_to_zm ? 1 : 0,
           na_to_zm ? 1 : 0);
}

void CloudConfig::OnVeltraxConfigResponse(VeltraxEntry* entry, int error, const std::string& body) {
  CEF_REQUIRE_UI_THREAD();
  if (error != 0) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (HoldsLocked(entry)) entry->loaded = false;
    }
    DebugLog("request error:%d msg:%s", error, body.c_str());
    Fail(entry);
    return;
  }
  std::string data_text;
  // The veltrax data may be any JSON value; only its text is kept, for GetVeltraxConfig.
  if (!ParseReplyData(body, &data_text)) {
    Fail(entry);
    return;
  }
  Completion callback;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!HoldsLocked(entry)) return;
    entry->data = std::move(data_text);
    entry->loaded = true;
    callback = entry->callback;  // stays stored for a later reply
  }
  if (callback) callback(true);
}

// Static entry points let the reply lambdas capture only the entry pointer; they reach the
// handlers through the singleton.
void CloudConfig::InvokeCommonResponse(CommonEntry* entry, int error, const std::string& body) {
  GetInstance().OnCommonConfigResponse(entry, error, body);
}

void CloudConfig::InvokeVeltraxResponse(VeltraxEntry* entry, int error, const std::string& body) {
  GetInstance().OnVeltraxConfigResponse(entry, error, body);
}

void CloudConfig::ResetForTesting() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Kept, not freed: a reply still on its way then finds an entry that is no
  // longer held, never a new one at a reused address.
  for (auto& [prefix, entry] : entries_) retired_.push_back(std::move(entry));
  entries_.clear();
}

void CloudConfig::SetAnalyticsSwitchForTesting(std::function<void(bool)> analytics_switch) {
  std::lock_guard<std::mutex> lock(mutex_);
  analytics_switch_ = std::move(analytics_switch);
}

// Compares pointer identity, so a retired entry at its old address never matches a new one.
bool CloudConfig::HoldsLocked(const Entry* entry) const {
  for (const auto& [prefix, held] : entries_) {
    if (held.get() == entry) return true;
  }
  return false;
}

CloudConfig::CommonEntry* CloudConfig::CommonLocked() const {
  auto it = entries_.find(kCommonPrefix);
  // Fetch only ever stores a CommonEntry (or null) under this key, which the cast relies on.
  return it == entries_.end() ? nullptr : static_cast<CommonEntry*>(it->second.get());
}

CloudConfig::VeltraxEntry* CloudConfig::VeltraxLocked() const {
  auto it = entries_.find(kVeltraxPrefix);
  return it == entries_.end() ? nullptr : static_cast<VeltraxEntry*>(it->second.get());
}

void CloudConfig::Fail(Entry* entry) {
  Completion callback;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!HoldsLocked(entry)) return;
    // Moving out and clearing means a second failure for the same fetch calls nothing; only a new
    // Fetch stores a completion again.
    callback = std::move(entry->callback);
    entry->callback = nullptr;
  }
  if (callback) callback(false);
}
