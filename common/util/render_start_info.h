#ifndef COMMON_UTIL_RENDER_START_INFO_H_
#define COMMON_UTIL_RENDER_START_INFO_H_

#include <string>

#include "include/cef_values.h"

// What the browser process hands once to every new renderer process: a
// positional list of exactly six values, strings at 0 to 3 and booleans at
// 4 and 5. The values are a snapshot taken when the renderer is created.
struct RenderStartInfo {
  std::string version;  // [0] the application version
  std::string channel_id;  // [1] the channel id
  std::string config_text;  // [2] the whole configuration file text
  std::string veltrax_config;  // [3] the media library's cloud-configuration JSON text
  bool enable_na_to_zm = false;  // [4]
  bool enable_sc = false;  // [5] the renderer's analytics switch
};

// Replaces the contents of `list` with the six values of `info`.
void WriteRenderStartInfo(const RenderStartInfo& info, CefRefPtr<CefListValue> list);

// Reads the six values; an absent or mistyped value reads as "" or false.
// A list that is missing, not six values long or holds a value of another
// type is still read that way, with a debug line saying so.
RenderStartInfo ReadRenderStartInfo(CefRefPtr<CefListValue> list);

#endif  // COMMON_UTIL_RENDER_START_INFO_H_
