#include "libcef/crash/reporter/exception_handler_install.h"

#include <limits.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>

#include "client/linux/handler/exception_handler.h"
#include "include/base/cef_logging.h"
#include "libcef/crash/crash_fields.h"
#include "libcef/crash/reporter/dump_files.h"

namespace cef_crash {
namespace {

std::mutex g_install_lock;
google_breakpad::ExceptionHandler* g_handler = nullptr;

// Where the crash callback writes the fields. Made before any crash: the
// callback runs in a signal handler and only copies bytes out.
char g_fields_temp_path[PATH_MAX];
char g_fields_path[PATH_MAX];
std::atomic<bool> g_fields_paths_set{false};

// Runs in the crashed process's signal handler. A dump that could not be
// written whole (a full disk), or whose fields could not, will never be
// sent: it goes at once rather than stay as a file no reader can use.
bool OnDumpWritten(const google_breakpad::MinidumpDescriptor& descriptor, void*, bool succeeded) {
  if (succeeded && g_fields_paths_set.load(std::memory_order_acquire))
    succeeded = WriteFieldsFile(g_fields_temp_path, g_fields_path);
  if (!succeeded) ::unlink(descriptor.path());
  return succeeded;
}

bool CopyPath(const std::string& path, char* out) {
  if (path.size() >= PATH_MAX) return false;
  std::memcpy(out, path.c_str(), path.size() + 1);
  return true;
}

}  // namespace

bool InstallExceptionHandler(const std::string& dump_dir, const std::string& product,
                             const std::string& version, const std::string& process_type) {
  std::lock_guard<std::mutex> hold(g_install_lock);
  if (g_handler) return false;
  SetFixedFields(product, version, process_type);
  // The handler names its dump when it is made (a crash ends the process, so
  // there is one dump at most); the fields go beside it. A crash before the
  // paths are in place writes the dump alone.
  g_handler = new google_breakpad::ExceptionHandler(google_breakpad::MinidumpDescriptor(dump_dir),
                                                    nullptr, OnDumpWritten, nullptr, true, -1);
  const std::string dump_path = g_handler->minidump_descriptor().path();
  const std::string base = dump_path.substr(0, dump_path.size() - (sizeof(kDumpSuffix) - 1));
  if (!CopyPath(base + kFieldsTempSuffix, g_fields_temp_path) ||
      !CopyPath(base + kFieldsSuffix, g_fields_path)) {
    LOG(ERROR) << "crash reports folder path too long: " << dump_dir;
  } else {
    g_fields_paths_set.store(true, std::memory_order_release);
  }
  LOG(INFO) << "crash reporting on (" << process_type << ")";
  return true;
}

bool ExceptionHandlerInstalled() {
  std::lock_guard<std::mutex> hold(g_install_lock);
  return g_handler != nullptr;
}

}  // namespace cef_crash
