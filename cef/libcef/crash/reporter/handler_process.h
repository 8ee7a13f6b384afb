#ifndef CEF_LIBCEF_CRASH_REPORTER_HANDLER_PROCESS_H_
#define CEF_LIBCEF_CRASH_REPORTER_HANDLER_PROCESS_H_

#include <sys/types.h>

#include <string>

#include "include/cef_command_line.h"

// The crash handler process: the program itself, started again by the
// browser process with this sub-process type. It sends the dumps of earlier
// runs, then each dump as soon as its process has finished it, and ends once
// the browser process has gone and nothing is left to send, so the browser's
// own crash is reported as well.
namespace cef_crash {

constexpr char kHandlerProcessType[] = "crash-handler";
constexpr char kDumpFolderSwitch[] = "crash-dumps";
constexpr char kServerUrlSwitch[] = "crash-server";
// The browser's log file, which the handler's lines join.
constexpr char kLogFileSwitch[] = "log-file";
// The descriptor of a pipe whose other end only the browser process holds:
// it reads end-of-file once the browser process is gone.
constexpr char kBrowserPipeSwitch[] = "browser-pipe";

// Starts `program` as the handler process of this (browser) process, with
// its log lines in `log_file` (empty: standard error); answers its process
// id, or -1. The browser's end of the handler's pipe (close-on-exec) goes to
// `*browser_end` when given, for the caller to close when the handler is to
// finish; otherwise it stays open for the life of this process.
pid_t StartHandlerProcess(const std::string& program, const std::string& dump_folder,
                          const std::string& server_url, const std::string& log_file,
                          int* browser_end = nullptr);

// The handler process's main; answers its exit code.
int RunHandlerProcess(CefRefPtr<CefCommandLine> command_line);

}  // namespace cef_crash

#endif  // CEF_LIBCEF_CRASH_REPORTER_HANDLER_PROCESS_H_
