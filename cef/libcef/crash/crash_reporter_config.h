#ifndef CEF_LIBCEF_CRASH_CRASH_REPORTER_CONFIG_H_
#define CEF_LIBCEF_CRASH_CRASH_REPORTER_CONFIG_H_

#include <string>

namespace cef_crash {

// The file beside the program that turns crash reporting on.
constexpr char kCrashReporterConfigFile[] = "crash_reporter.cfg";
// The product name reports carry when the file names none.
constexpr char kDefaultProductName[] = "zumova";

// What "crash_reporter.cfg" says.
struct CrashReporterConfig {
  // The text after "ServerURL=" of the first line that reads "ServerURL="
  // followed by "http:" or "https:" and at least one more character; lines
  // end at a line feed or a carriage return. "" when there is none: no crash
  // reporting.
  std::string server_url;
  // The text after "ProductName=" of the first such line that is not empty;
  // kDefaultProductName when there is none.
  std::string product_name = kDefaultProductName;
};

CrashReporterConfig ParseCrashReporterConfig(const std::string& text);

// Reads `folder` + "/crash_reporter.cfg"; a missing file is an empty one.
CrashReporterConfig ReadCrashReporterConfig(const std::string& folder);

}  // namespace cef_crash

#endif  // CEF_LIBCEF_CRASH_CRASH_REPORTER_CONFIG_H_
