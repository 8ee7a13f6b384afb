/*
 * Turns crash reporting on in each process. The browser reads the crash server from the program
 * folder's config, makes the reports folder in the cache folder, installs its own exception
 * handler and starts a HandlerKeeper. Web processes install only the exception handler, using the
 * settings the browser stores in g_renderer_settings. g_lock guards those settings and the keeper
 * pointer.
 */
#include "libcef/crash/reporter/process_reporting.h"

#include <mutex>

#include "include/base/cef_logging.h"
#include "libcef/crash/crash_reporter_config.h"
#include "libcef/crash/reporter/dump_files.h"
#include "libcef/crash/reporter/exception_handler_install.h"
#include "libcef/crash/reporter/handler_keeper.h"

namespace cef_crash {
namespace {

constexpr char kBrowserProcessType[] = "browser";
constexpr char kRendererProcessType[] = "renderer";

std::mutex g_lock;
RendererCrashSettings g_renderer_settings;
HandlerKeeper* g_handler_keeper = nullptr;

}  // namespace

bool StartBrowserCrashReporting(const std::string& program, const std::string& program_dir,
                                const std::string& cache_dir, const std::string& version,
                                const std::string& log_file) {
  const CrashReporterConfig config = ReadCrashReporterConfig(program_dir);
  // An empty server URL means reporting is off: no folder is made and nothing is installed.
  if (config.server_url.empty()) return false;
  if (cache_dir.empty()) {
    LOG(WARNING) << "crash reporting off: no cache folder for its reports";
    return false;
  }
  const std::string folder = cache_dir + "/" + kCrashReportsFolderName;
  if (!MakePrivateFolder(folder)) {
    LOG(ERROR) << "crash reporting off: " << folder << " cannot be made";
    return false;
  }
  // False when this process has a handler already; then no keeper starts and the renderer settings
  // stay empty.
  if (!InstallExceptionHandler(folder, config.product_name, version, kBrowserProcessType))
    return false;
  std::lock_guard<std::mutex> hold(g_lock);
  // Kept for the life of the process: the handler it keeps reports this
  // process's own crash after it.
  g_handler_keeper = new HandlerKeeper(program, folder, config.server_url, log_file);
  g_handler_keeper->Start();
  // Filled only after every step above has passed, so GetRendererCrashSettings answers an empty
  // folder until then.
  g_renderer_settings = {folder, config.product_name, version};
  return true;
}

RendererCrashSettings GetRendererCrashSettings() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_renderer_settings;
}

bool StartRendererCrashReporting(const RendererCrashSettings& settings) {
  // The empty folder handed out while reporting is off leaves the web process without a handler.
  if (settings.dump_folder.empty()) return false;
  return InstallExceptionHandler(settings.dump_folder, settings.product, settings.version,
                                 kRendererProcessType);
}

}  // namespace cef_crash
