/*
 * Reads config.json from the executable's folder into one process-wide ConfigState and serves
 * copies of its values, all under that state's mutex. Every getter calls LoadLocked, which parses
 * only until a load succeeds, while Reload forces a new read. Parsing refuses comments and roots
 * that are not objects, and each key is read with a strict type check. Free functions build the
 * start URL, a packed version number and the crash server URL from these values.
 */
#include "common/util/config.h"

#include <glib.h>
#include <json/json.h>

#include <cstdlib>
#include <memory>
#include <mutex>

#include "common/util/app_paths.h"
#include "common/util/debug_log.h"
#include "common/util/file_util.h"
#include "libcef/crash/crash_reporter_config.h"

namespace {

constexpr char kDebugStartUrl[] = "http://127.0.0.1:9090/";
// A longer file URL for the render page is cut to this many characters, so one of 1100 characters
// keeps its first 1023.
constexpr size_t kMaxStartUrlLength = 1023;

// The member defaults are what getters return before any successful load; a load replaces every
// member, so ignore_proxy and flash2na become false when their keys are missing.
struct ConfigValues {
  std::string version;
  std::string channel_id;
  std::string app;
  std::string url;
  std::string update_host;
  bool debug = false;
  std::string cookie_domain;
  std::string webview_src;
  bool ignore_proxy = true;
  bool flash2na = true;
  int remote_debug_port = 0;
};

// raw_text holds the latest file text even when parsing it failed, and loaded is set only after a
// successful parse, so a failed load is tried again by the next getter.
struct ConfigState {
  std::mutex mutex;
  ConfigValues values;
  std::string raw_text;
  bool loaded = false;
};

ConfigState& State() {
  static ConfigState state;
  return state;
}

// The JSON reader drops a comment that follows a value even when comments are
// turned off; a "/" outside string literals only ever starts a comment, so
// such texts are refused here.
bool HasSlashOutsideStrings(const std::string& text) {
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      // A backslash skips the character after it, so an escaped quote does not end the string and
      // a slash after it still counts as string text.
      if (c == '\\')
        ++i;
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '/') {
      return true;
    }
  }
  return false;
}

bool ParseObject(const std::string& text, Json::Value* root) {
  if (HasSlashOutsideStrings(text)) return false;
  Json::CharReaderBuilder builder;
  builder["allowComments"] = false;
  builder["allowTrailingCommas"] = true;
  builder["allowSingleQuotes"] = false;
  builder["allowNumericKeys"] = false;
  builder["allowSpecialFloats"] = false;
  builder["allowDroppedNullPlaceholders"] = false;
  // failIfExtra refuses any text after the object, and stackLimit caps nesting at 256 levels.
  builder["failIfExtra"] = true;
  builder["skipBom"] = true;
  builder["stackLimit"] = 256;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  if (!reader->parse(text.data(), text.data() + text.size(), root, &errors)) return false;
  // A valid document that is not an object, such as [1] or 3, is refused here.
  return root->isObject();
}

std::string StringAt(const Json::Value& root, const char* key) {
  const Json::Value& v = root[key];
  // A missing key reads as null on a const Value, and any type other than string gives "", so
  // {"url": 5} leaves url empty.
  return v.type() == Json::stringValue ? v.asString() : std::string();
}

bool BoolAt(const Json::Value& root, const char* key) {
  const Json::Value& v = root[key];
  return v.type() == Json::booleanValue && v.asBool();
}

int IntAt(const Json::Value& root, const char* key) {
  const Json::Value& v = root[key];
  bool integral = v.type() == Json::intValue || v.type() == Json::uintValue;
  // Only JSON integers that fit in int are taken: 8080 gives 8080, while 3000000000 and 9222.0
  // both give 0.
  return integral && v.isInt() ? v.asInt() : 0;
}

// Caller holds the state's lock.
void LoadLocked(bool reload) {
  ConfigState& s = State();
  // Clearing loaded first makes the steps below read the file even after an earlier successful
  // load.
  if (reload) s.loaded = false;
  if (s.loaded) return;
  s.raw_text = ReadFileToString(GetExeDir() + "/config.json");
  Json::Value root;
  // On a failed parse, loaded stays false and the values keep what the last successful load set
  // (the defaults if none), while raw_text already holds the new text.
  if (!ParseObject(s.raw_text, &root)) return;
  ConfigValues v;
  v.version = StringAt(root, "version");
  v.channel_id = StringAt(root, "ChannelID");
  v.app = StringAt(root, "app");
  v.url = StringAt(root, "url");
  v.update_host = StringAt(root, "UpdateHost");
  v.debug = BoolAt(root, "debug");
  v.cookie_domain = StringAt(root, "cookieDomain");
  v.webview_src = StringAt(root, "webviewSrc");
  v.ignore_proxy = BoolAt(root, "ignoreProxy");
  v.flash2na = BoolAt(root, "flash2na");
  v.remote_debug_port = IntAt(root, "remoteDebugPort");
  // Building the values in a local and moving them in means a load changes all of them together.
  s.values = std::move(v);
  s.loaded = true;
}

// Loads when needed and returns a copy of one value, all under the lock.
template <typename T>
T Read(T ConfigValues::*field) {
  ConfigState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  LoadLocked(false);
  return s.values.*field;
}

// The decimal value at the start of `text` as the C library's atoi reads it
// (blanks, sign, digits), in unsigned 32-bit arithmetic.
uint32_t ComponentValue(const std::string& text) {
  return static_cast<uint32_t>(std::strtoll(text.c_str(), nullptr, 10));
}

std::string FileUrl(const std::string& path) {
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  // g_filename_to_uri fails on a relative path, and the fallback then joins the path unescaped.
  if (!uri) return "file://" + path;
  std::string url = uri;
  g_free(uri);
  return url;
}

}  // namespace

void LoadConfig(bool reload) {
  std::lock_guard<std::mutex> lock(State().mutex);
  LoadLocked(reload);
}

void Config::Reload() { LoadConfig(true); }

std::string Config::GetVersion() { return Read(&ConfigValues::version); }
std::string Config::GetChannelId() { return Read(&ConfigValues::channel_id); }
std::string Config::GetApp() { return Read(&ConfigValues::app); }
std::string Config::GetUpdateHost() { return Read(&ConfigValues::update_host); }
bool Config::IsDebug() { return Read(&ConfigValues::debug); }
std::string Config::GetCookieDomain() { return Read(&ConfigValues::cookie_domain); }
std::string Config::GetWebviewSrc() { return Read(&ConfigValues::webview_src); }
bool Config::IsIgnoreProxy() { return Read(&ConfigValues::ignore_proxy); }
bool Config::IsFlash2Na() { return Read(&ConfigValues::flash2na); }

int Config::GetRemoteDebugPort() {
  ConfigState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  LoadLocked(false);
  // The reset is written back into the shared values, so later calls return 0 until a load
  // replaces the value; 8080 passes, while 80 and 70000 become 0.
  if (s.values.remote_debug_port < 1024 || s.values.remote_debug_port > 65535) {
    s.values.remote_debug_port = 0;
  }
  return s.values.remote_debug_port;
}

std::string Config::GetRawText() {
  ConfigState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  LoadLocked(false);
  return s.raw_text;
}

void Config::ResetForTesting() {
  ConfigState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.values = ConfigValues();
  s.raw_text.clear();
  s.loaded = false;
}

std::string GetStartUrl() {
  // The lock is released before the render folder is looked up, since that
  // reads the version through the same lock.
  const std::string url = Read(&ConfigValues::url);
  if (url == "web") {
    std::string file_url = FileUrl(GetRenderResourcePath("web/index.html"));
    if (file_url.size() > kMaxStartUrlLength) file_url.resize(kMaxStartUrlLength);
    return file_url;
  }
  if (url == "debug") return kDebugStartUrl;
  return url;
}

int32_t GetVersionCode() {
  const std::string version = Config::GetVersion();
  // Two points are required: "1.2" finds its first point, then fails on the remaining "2" and logs
  // "version error: 2".
  size_t dot = version.find('.');
  if (dot == std::string::npos) {
    LogFormat("version error: %s", version.c_str());
    return -1;
  }
  const uint32_t a = ComponentValue(version.substr(0, dot));
  std::string rest = version.substr(dot + 1);

  dot = rest.find('.');
  if (dot == std::string::npos) {
    LogFormat("version error: %s", rest.c_str());
    return -1;
  }
  const uint32_t b = ComponentValue(rest.substr(0, dot));
  rest = rest.substr(dot + 1);

  uint32_t c = 0;
  uint32_t d = 0;
  dot = rest.find('.');
  if (dot == std::string::npos) {
    c = ComponentValue(rest);
  } else {
    // Everything after the third point goes to ComponentValue, which reads only its leading
    // digits, so "1.2.3.4.5" gives d = 4.
    c = ComponentValue(rest.substr(0, dot));
    d = ComponentValue(rest.substr(dot + 1));
  }
  // Unsigned arithmetic wraps instead of overflowing; the caller gets the
  // same 32 bits as a signed value.
  const uint32_t code = (a << 24) + (b << 16) + (c << 8) + d;
  // "1.2.3" gives 16777216 + 131072 + 768 = 16909056, and "1.256.0" carries into the first
  // component, giving 33554432.
  return static_cast<int32_t>(code);
}

std::string GetCrashServerUrl() {
  // The engine layer reads the same file to report the program's own crashes.
  const std::string text =
      ReadFileToString(GetExeDir() + "/" + cef_crash::kCrashReporterConfigFile);
  return cef_crash::ParseCrashReporterConfig(text).server_url;
}
