#ifndef CEF_INCLUDE_BASE_CEF_LOGGING_H_
#define CEF_INCLUDE_BASE_CEF_LOGGING_H_

#include <functional>
#include <sstream>
#include <string>
#include <string_view>

// Logging of the layer and of the system on top of it:
//
//   LOG(INFO) << "text";      also WARNING, ERROR, FATAL (FATAL aborts)
//   CHECK(condition);         always evaluated; on failure writes
//                             "Check failed: condition." and aborts
//   DCHECK(condition);        debug builds only: on failure writes
//                             "Check failed: condition." and aborts; with
//                             NDEBUG defined the condition is not evaluated
//   NOTREACHED();             a DCHECK that always fails
//
// Every line goes to one process-wide sink (standard error until the
// program points it at its log file) as
//   [pid:tid:MMDD/HHMMSS.uuuuuu:SEVERITY:file.cc(line)] message

namespace cef_logging {

typedef int LogSeverity;
const LogSeverity LOG_VERBOSE = -1;
const LogSeverity LOG_INFO = 0;
const LogSeverity LOG_WARNING = 1;
const LogSeverity LOG_ERROR = 2;
const LogSeverity LOG_FATAL = 3;

// Receives each finished line, line end included. Called under the logging
// lock, one line at a time; a sink must not log itself.
using LogSink = std::function<void(std::string_view line)>;

// Installs `sink` (an empty function restores standard error) and returns the
// previous one.
LogSink SetLogSink(LogSink sink);

// Appends every later line to the file at `path` (created when missing).
// False when the file cannot be opened or is a link or no regular file; the
// sink then stays as it was.
bool SetLogFile(const std::string& path);

// Lines below `level` are dropped (FATAL lines are always written).
void SetMinLogLevel(LogSeverity level);
LogSeverity GetMinLogLevel();
bool ShouldCreateLogMessage(LogSeverity severity);

class LogMessage {
 public:
  LogMessage(const char* file, int line, LogSeverity severity);
  // A failed check: the message starts with "Check failed: condition. ".
  LogMessage(const char* file, int line, LogSeverity severity, const char* condition);
  LogMessage(const LogMessage&) = delete;
  LogMessage& operator=(const LogMessage&) = delete;
  // Writes the line; aborts the process after a FATAL one.
  ~LogMessage();

  std::ostream& stream() { return stream_; }

 private:
  const char* file_;
  int line_;
  LogSeverity severity_;
  std::ostringstream stream_;
};

// Turns the stream expression into void so it fits the ?: of LAZY_STREAM.
class LogMessageVoidify {
 public:
  void operator&(std::ostream&) {}
};

}  // namespace cef_logging

// The minimum severity currently written (one of cef_logging::LOG_*).
int cef_get_min_log_level();

#define CEF_LAZY_STREAM(stream, condition) \
  !(condition) ? (void)0 : ::cef_logging::LogMessageVoidify() & (stream)

#define LOG_IS_ON(severity) ::cef_logging::ShouldCreateLogMessage(::cef_logging::LOG_##severity)
#define LOG_STREAM(severity) \
  ::cef_logging::LogMessage(__FILE__, __LINE__, ::cef_logging::LOG_##severity).stream()
#define LOG(severity) CEF_LAZY_STREAM(LOG_STREAM(severity), LOG_IS_ON(severity))

#define CEF_CHECK_STREAM(severity, condition) \
  ::cef_logging::LogMessage(__FILE__, __LINE__, ::cef_logging::LOG_##severity, #condition).stream()

#define CHECK(condition) CEF_LAZY_STREAM(CEF_CHECK_STREAM(FATAL, condition), !(condition))

#if defined(NDEBUG)
#define DCHECK_IS_ON() 0
// Compiled so that its names stay used, but never evaluated.
#define DCHECK(condition) CEF_LAZY_STREAM(CEF_CHECK_STREAM(ERROR, condition), false && !(condition))
#else
#define DCHECK_IS_ON() 1
#define DCHECK(condition) CEF_LAZY_STREAM(CEF_CHECK_STREAM(FATAL, condition), !(condition))
#endif

#define NOTREACHED() DCHECK(false)

#endif  // CEF_INCLUDE_BASE_CEF_LOGGING_H_
