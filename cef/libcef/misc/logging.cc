/*
 * Formats log lines with a prefix of process, thread, time and source location, and hands them to
 * a replaceable sink, or to stderr when no sink is set. One mutex guards the sink both while it is
 * swapped and while a line is written, so lines from different threads do not interleave.
 * SetLogFile installs a sink that holds a shared file descriptor, which closes once the last copy
 * of that sink is gone. Messages below the minimum level are dropped, but FATAL is always written
 * and then aborts the process.
 */
#include "include/base/cef_logging.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>

#include "platform/regular_file.h"

namespace cef_logging {
namespace {

std::mutex& SinkLock() {
  static std::mutex lock;
  return lock;
}

LogSink& CurrentSink() {
  static LogSink sink;
  return sink;
}

std::atomic<LogSeverity> g_min_level{LOG_INFO};

// Loops because write() may accept only part of the text. EINTR retries, and any other error
// silently drops the rest.
void WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    text.remove_prefix(static_cast<size_t>(n));
  }
}

// Keeps the log file open for as long as a sink refers to it.
class FileSink {
 public:
  explicit FileSink(int fd) : fd_(fd) {}
  ~FileSink() { ::close(fd_); }
  void Write(std::string_view line) const { WriteAll(fd_, line); }

 private:
  int fd_;
};

const char* SeverityName(LogSeverity severity) {
  switch (severity) {
    case LOG_INFO:
      return "INFO";
    case LOG_WARNING:
      return "WARNING";
    case LOG_ERROR:
      return "ERROR";
    case LOG_FATAL:
      return "FATAL";
    default:
      // Any severity not listed above, such as a verbose level, is named VERBOSE.
      return "VERBOSE";
  }
}

const char* BaseName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

std::string Prefix(const char* file, int line, LogSeverity severity) {
  struct timeval now;
  gettimeofday(&now, nullptr);
  struct tm local;
  localtime_r(&now.tv_sec, &local);
  char buf[160];
  // The fields are pid, kernel thread id, month and day, then hour, minute, second and
  // microseconds, then severity, file base name and line. A longer result is cut to fit buf.
  std::snprintf(buf, sizeof(buf), "[%d:%ld:%02d%02d/%02d%02d%02d.%06ld:%s:%s(%d)] ",
                static_cast<int>(getpid()), static_cast<long>(syscall(SYS_gettid)),
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                static_cast<long>(now.tv_usec), SeverityName(severity), BaseName(file), line);
  return buf;
}

}  // namespace

LogSink SetLogSink(LogSink sink) {
  std::lock_guard<std::mutex> hold(SinkLock());
  // The old sink is handed back so a caller can restore it. When the caller discards it, it is
  // destroyed after the lock has been released.
  LogSink previous = std::move(CurrentSink());
  CurrentSink() = std::move(sink);
  return previous;
}

bool SetLogFile(const std::string& path) {
  // Every process appends to the one file; a link or a FIFO in its place is
  // refused, so no line goes elsewhere and no process waits on a reader.
  int fd = platform::OpenRegularFile(path, O_WRONLY | O_CREAT | O_APPEND);
  if (fd < 0) return false;
  auto file = std::make_shared<FileSink>(fd);
  // The lambda's copy of file keeps the descriptor open until this sink is replaced and every copy
  // of it is destroyed.
  SetLogSink([file](std::string_view line) { file->Write(line); });
  return true;
}

void SetMinLogLevel(LogSeverity level) { g_min_level.store(level, std::memory_order_relaxed); }

LogSeverity GetMinLogLevel() { return g_min_level.load(std::memory_order_relaxed); }

bool ShouldCreateLogMessage(LogSeverity severity) {
  // FATAL passes even when the minimum level is set above it.
  return severity >= LOG_FATAL || severity >= GetMinLogLevel();
}

LogMessage::LogMessage(const char* file, int line, LogSeverity severity)
    : file_(file), line_(line), severity_(severity) {}

LogMessage::LogMessage(const char* file, int line, LogSeverity severity, const char* condition)
    : LogMessage(file, line, severity) {
  stream_ << "Check failed: " << condition << ". ";
}

LogMessage::~LogMessage() {
  std::string message = stream_.str();
  // "Check failed: x. " with nothing streamed after it ends at the period.
  while (!message.empty() && message.back() == ' ') message.pop_back();
  if (ShouldCreateLogMessage(severity_)) {
    std::string text = Prefix(file_, line_, severity_) + message + "\n";
    // The sink runs while this lock is held, so a sink must not log itself.
    std::lock_guard<std::mutex> hold(SinkLock());
    if (CurrentSink())
      CurrentSink()(text);
    else
      WriteAll(STDERR_FILENO, text);
  }
  if (severity_ >= LOG_FATAL) std::abort();
}

}  // namespace cef_logging

int cef_get_min_log_level() { return cef_logging::GetMinLogLevel(); }
