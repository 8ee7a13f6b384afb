#include "libcef/crash/reporter/handler_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "include/base/cef_logging.h"
#include "libcef/crash/reporter/dump_files.h"
#include "libcef/crash/reporter/dump_uploader.h"
#include "platform/spawn_program.h"

namespace cef_crash {
namespace {

// The descriptor at which the handler finds the browser's pipe (where
// platform::SpawnOptions::pass_as_fd3 puts it).
constexpr int kBrowserPipeFd = 3;

bool EndsWith(const char* text, const char* suffix) {
  const size_t n = std::strlen(text);
  const size_t m = std::strlen(suffix);
  return n >= m && std::strcmp(text + n - m, suffix) == 0;
}

// True when the inotify events in `buffer` include a finished dump (its
// fields file moved into place).
bool AnyDumpFinished(const char* buffer, ssize_t size) {
  for (ssize_t offset = 0; offset < size;) {
    const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
    if (event->len > 0 && EndsWith(event->name, kFieldsSuffix)) return true;
    offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
  }
  return false;
}

}  // namespace

pid_t StartHandlerProcess(const std::string& program, const std::string& dump_folder,
                          const std::string& server_url, const std::string& log_file,
                          int* browser_end) {
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return -1;
  const std::string type = std::string("--type=") + kHandlerProcessType;
  const std::string folder = std::string("--") + kDumpFolderSwitch + "=" + dump_folder;
  const std::string url = std::string("--") + kServerUrlSwitch + "=" + server_url;
  const std::string pipe =
      std::string("--") + kBrowserPipeSwitch + "=" + std::to_string(kBrowserPipeFd);
  const std::string log = std::string("--") + kLogFileSwitch + "=" + log_file;

  platform::SpawnOptions options;
  // The read end becomes descriptor 3, without close-on-exec; nothing else of
  // this process goes with it.
  options.pass_as_fd3 = pipe_fds[0];
  // Nor the browser's standard streams: whoever reads the browser's output to
  // its end would wait for the handler's last uploads too. The handler writes
  // its lines into the log file. Its session of its own means that what ends
  // the browser's terminal group leaves the handler to report it.
  options.quiet_standard_streams = true;
  const pid_t pid = platform::SpawnProgram({program, type, folder, url, pipe, log}, options);
  const int error = errno;
  ::close(pipe_fds[0]);
  if (pid < 0) {
    ::close(pipe_fds[1]);
    LOG(ERROR) << "crash handler process not started: " << std::strerror(error);
    return -1;
  }
  // The write end stays open, unused, while the handler is to run; it is
  // close-on-exec, so no process this one starts holds it.
  if (browser_end) *browser_end = pipe_fds[1];
  return pid;
}

int RunHandlerProcess(CefRefPtr<CefCommandLine> command_line) {
  const std::string folder = command_line->GetSwitchValue(kDumpFolderSwitch).ToString();
  const std::string url = command_line->GetSwitchValue(kServerUrlSwitch).ToString();
  const int browser_fd =
      std::atoi(command_line->GetSwitchValue(kBrowserPipeSwitch).ToString().c_str());
  const std::string log_file = command_line->GetSwitchValue(kLogFileSwitch).ToString();
  if (!log_file.empty()) cef_logging::SetLogFile(log_file);
  if (folder.empty() || url.empty() || browser_fd <= 2) {
    LOG(ERROR) << "crash handler started without its folder, server or browser pipe";
    return 1;
  }
  DumpUploader uploader(folder, url);
  const int watch = ::inotify_init1(IN_CLOEXEC);
  if (watch < 0 || ::inotify_add_watch(watch, folder.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE) < 0) {
    LOG(ERROR) << "crash handler cannot watch " << folder;
  }
  // Dumps of earlier runs first.
  uploader.UploadPending();

  alignas(inotify_event) char buffer[16 * 1024];
  for (;;) {
    pollfd fds[2] = {{browser_fd, POLLIN, 0}, {watch, POLLIN, 0}};
    const int ready = ::poll(fds, watch >= 0 ? 2 : 1, -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[1].revents & POLLIN) {
      const ssize_t n = ::read(watch, buffer, sizeof(buffer));
      if (n > 0 && AnyDumpFinished(buffer, n)) uploader.UploadPending();
    }
    // A pipe that is no open descriptor has no browser behind it either.
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) break;
  }
  // The browser is gone: its own dump, if it crashed, is complete now.
  uploader.UploadPending();
  return 0;
}

}  // namespace cef_crash
