/*
 * Writes and reads the six-value start list, with strings at 0 to 3 and booleans at 4 and 5.
 * Reading checks the layout only to log a debug line, then reads every index anyway.
 */
#include "common/util/render_start_info.h"

#include "common/util/debug_log.h"

namespace {

constexpr size_t kStringCount = 4;
constexpr size_t kValueCount = 6;

bool HasExpectedLayout(CefRefPtr<CefListValue> list) {
  if (list->GetSize() != kValueCount) return false;
  for (size_t i = 0; i < kValueCount; ++i) {
    // Indexes below kStringCount must be strings, and the rest booleans.
    if (list->GetType(i) != (i < kStringCount ? VTYPE_STRING : VTYPE_BOOL)) return false;
  }
  return true;
}

}  // namespace

void WriteRenderStartInfo(const RenderStartInfo& info, CefRefPtr<CefListValue> list) {
  if (!list) return;
  // Clearing first drops any extra values, so the list ends exactly six long.
  list->Clear();
  list->SetString(0, info.version);
  list->SetString(1, info.channel_id);
  list->SetString(2, info.config_text);
  list->SetString(3, info.veltrax_config);
  list->SetBool(4, info.enable_na_to_zm);
  list->SetBool(5, info.enable_sc);
}

RenderStartInfo ReadRenderStartInfo(CefRefPtr<CefListValue> list) {
  RenderStartInfo info;
  if (!list) {
    DebugLog("render start info missing");
    return info;
  }
  // A bad layout is logged but not rejected; the reads below still run and give "" or false where
  // a value is missing or mistyped.
  if (!HasExpectedLayout(list)) {
    DebugLog("render start info malformed: %zu values", list->GetSize());
  }
  info.version = list->GetString(0).ToString();
  info.channel_id = list->GetString(1).ToString();
  info.config_text = list->GetString(2).ToString();
  info.veltrax_config = list->GetString(3).ToString();
  info.enable_na_to_zm = list->GetBool(4);
  info.enable_sc = list->GetBool(5);
  return info;
}
