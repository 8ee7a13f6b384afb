#ifndef CEF_LIBCEF_CRASH_REPORTER_PROCESS_REPORTING_H_
#define CEF_LIBCEF_CRASH_REPORTER_PROCESS_REPORTING_H_

#include <string>

// Crash reporting of the browser and its web processes, on when
// "crash_reporter.cfg" beside the program names a crash server.
namespace cef_crash {

// What a web process needs to report its crashes; an empty folder means
// crash reporting is off.
struct RendererCrashSettings {
  std::string dump_folder;
  std::string product;
  std::string version;
};

// Browser process start-up: with a crash server in `program_dir` +
// "/crash_reporter.cfg", makes the private crash reports folder in
// `cache_dir`, installs the exception handler ("ptype" "browser") and starts
// the handler process from `program`, logging to `log_file`, again whenever
// it ends while this process runs (HandlerKeeper). Without one
// nothing is installed or started. Answers whether reporting is on.
bool StartBrowserCrashReporting(const std::string& program, const std::string& program_dir,
                                const std::string& cache_dir, const std::string& version,
                                const std::string& log_file = "");

// What the browser hands each web process; empty while reporting is off.
RendererCrashSettings GetRendererCrashSettings();

// Web process start-up: installs the exception handler ("ptype" "renderer")
// when `settings` name a folder. The script engine installs its own fault
// handlers later, when its first page runs; they keep the faults they own
// (such as guard-page hits) and pass every other one on to this handler.
bool StartRendererCrashReporting(const RendererCrashSettings& settings);

}  // namespace cef_crash

#endif  // CEF_LIBCEF_CRASH_REPORTER_PROCESS_REPORTING_H_
