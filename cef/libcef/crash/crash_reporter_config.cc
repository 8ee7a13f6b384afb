/*
 * Reads the crash reporter's settings from a config text, line by line. It takes the first usable
 * ServerURL and the first usable ProductName line, and ignores every other line.
 * ReadCrashReporterConfig reads the whole file and hands it to the parser.
 */
#include "libcef/crash/crash_reporter_config.h"

#include <fstream>
#include <sstream>

namespace cef_crash {
namespace {

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// The crash server's line, the way a multi-line ECMAScript match of
// "^ServerURL=(http|https):.+$" finds it.
bool IsServerUrl(const std::string& value) {
  // The value must be longer than its scheme, so "http:" alone is refused.
  for (const std::string scheme : {"http:", "https:"}) {
    if (value.size() > scheme.size() && StartsWith(value, scheme)) return true;
  }
  return false;
}

}  // namespace

CrashReporterConfig ParseCrashReporterConfig(const std::string& text) {
  constexpr char kServerUrl[] = "ServerURL=";
  constexpr char kProductName[] = "ProductName=";
  CrashReporterConfig config;
  bool url_found = false;
  bool name_found = false;
  size_t start = 0;
  // The `<=` also reads the last line when it has no line end. A "\r\n" pair yields an empty line
  // in between, which matches nothing.
  while (start <= text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    // A ServerURL line that IsServerUrl refuses does not stop the search; a later line can still
    // set the URL.
    if (!url_found && StartsWith(line, kServerUrl)) {
      // sizeof counts the terminating NUL, hence the -1.
      const std::string value = line.substr(sizeof(kServerUrl) - 1);
      if (IsServerUrl(value)) {
        config.server_url = value;
        url_found = true;
      }
    } else if (!name_found && StartsWith(line, kProductName) &&
               line.size() > sizeof(kProductName) - 1) {
      config.product_name = line.substr(sizeof(kProductName) - 1);
      name_found = true;
    }
  }
  return config;
}

CrashReporterConfig ReadCrashReporterConfig(const std::string& folder) {
  std::ifstream in(folder + "/" + kCrashReporterConfigFile, std::ios::binary);
  std::stringstream text;
  // A file that cannot be opened leaves the text empty, which yields the default config.
  if (in) text << in.rdbuf();
  return ParseCrashReporterConfig(text.str());
}

}  // namespace cef_crash
