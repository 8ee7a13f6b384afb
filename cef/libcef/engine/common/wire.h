#ifndef CEF_LIBCEF_ENGINE_COMMON_WIRE_H_
#define CEF_LIBCEF_ENGINE_COMMON_WIRE_H_

#include <glib.h>

#include <string>
#include <vector>

#include "include/cef_values.h"

// How the layer's values cross between the browser and its web processes.
namespace cef_engine {

// Message names starting with this byte belong to the layer itself and never
// reach the program's handlers.
constexpr char kLayerMessagePrefix = '\x01';
// Renderer -> browser: reload this page.
constexpr char kMsgReload[] = "\x01reload";
// Renderer -> browser: a script of one of the program's pages wrote a cookie
// (the engine does not tell the browser).
constexpr char kMsgCookiesWritten[] = "\x01cookies-written";
// Renderer -> browser: a script of one of the program's documents calls
// window.open (uint64 serial, string the document's URL, string the URL
// asked for, resolved against the document). The engine's request for the
// new browser, if any, follows on the same connection.
constexpr char kMsgWindowAsked[] = "\x01window-asked";
// Renderer -> browser: that window.open call returned (uint64 serial).
constexpr char kMsgWindowAskEnded[] = "\x01window-ask-ended";
// Browser -> renderer: the main frame's load failed (int code, string text,
// string failed URL).
constexpr char kMsgLoadError[] = "\x01load-error";
// Browser -> renderer: whether the page's browser is a popup (bool); sent
// each time the page commits a load, so the web process that shows the page
// learns it before the page's first document can go.
constexpr char kMsgPopup[] = "\x01popup";

inline bool IsLayerMessage(const std::string& name) {
  return !name.empty() && name[0] == kLayerMessagePrefix;
}

// A list as a GVariant of type "av" (floating reference). Elements: int "i",
// string "s", bool "b", double "d", dictionary "a{sv}", list "av", binary
// "ay", null "mv".
GVariant* ListToVariant(CefRefPtr<CefListValue> list);

// Fills `out` from a variant made by ListToVariant. Answers false (and leaves
// what was read so far) when `variant` is null or not of that shape.
bool VariantToList(GVariant* variant, CefRefPtr<CefListValue> out);

// The web process's start data: the program's list for
// OnRenderThreadCreated, the interception patterns and secret, the log file
// and crash reporting (an empty folder: off).
struct StartData {
  CefRefPtr<CefListValue> extra_info;
  std::vector<std::string> intercept_patterns;
  std::string intercept_secret;
  std::string log_file;
  std::string crash_dump_folder;
  std::string crash_product;
  std::string crash_version;
};
GVariant* StartDataToVariant(const StartData& data);
bool VariantToStartData(GVariant* variant, StartData* out);

}  // namespace cef_engine

#endif  // CEF_LIBCEF_ENGINE_COMMON_WIRE_H_
