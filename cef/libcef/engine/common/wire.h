#ifndef CEF_LIBCEF_ENGINE_COMMON_WIRE_H_
#define CEF_LIBCEF_ENGINE_COMMON_WIRE_H_

#include <glib.h>

#include <optional>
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
// Browser -> renderer: the main frame's load failed (int code, string text,
// string failed URL).
constexpr char kMsgLoadError[] = "\x01load-error";

// Private scheme to which the renderer redirects requests to intercept:
// "<scheme>:<seal>/<original URL, percent-encoded>". The seal is a keyed
// hash of the original URL under the browser process's secret, new in every
// run: a page cannot make up such a request itself, and the redirected URL
// that its own request shows it (the engine cannot hide the redirect) gives
// away nothing but a seal for that one URL, never the secret.
constexpr char kInterceptScheme[] = "zumova-intercept";

// The redirected URL of `original`, sealed with `secret`.
std::string InterceptUrl(const std::string& secret, const std::string& original);

// The original URL in the path of a redirected URL, when that path carries
// the seal of that URL under `secret` (which may not be empty) and decodes to
// a URL; nothing otherwise.
std::optional<std::string> OriginalUrlOfIntercept(const std::string& path,
                                                  const std::string& secret);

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
