#ifndef CEF_LIBCEF_CRASH_REPORTER_EXCEPTION_HANDLER_INSTALL_H_
#define CEF_LIBCEF_CRASH_REPORTER_EXCEPTION_HANDLER_INSTALL_H_

#include <string>

namespace cef_crash {

// Installs the crash-reporting library's exception handler for the rest of
// this process: a crash writes a minidump "<id>.dmp" into `dump_dir` and
// beside it "<id>.fields", the report's form fields ("prod", "ver", "ptype"
// and every crash key as it was at the crash). Once per process; false when
// a handler is installed already.
bool InstallExceptionHandler(const std::string& dump_dir, const std::string& product,
                             const std::string& version, const std::string& process_type);

// Whether this process installed the handler.
bool ExceptionHandlerInstalled();

}  // namespace cef_crash

#endif  // CEF_LIBCEF_CRASH_REPORTER_EXCEPTION_HANDLER_INSTALL_H_
