/*
 * Keeps a crash handler process alive. Start launches the first handler under lock_ and starts the
 * keeper thread; that thread waits for the handler's end, clears its pid and pipe end, and starts
 * a new handler no sooner than next_start_. The destructor sets ending_ and closes the browser's
 * pipe end so the handler finishes, then wakes and joins the keeper. The pid, pipe end, ending_
 * flag and restart deadline are read and written only under lock_.
 */
#include "libcef/crash/reporter/handler_keeper.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "include/base/cef_logging.h"
#include "libcef/crash/reporter/handler_process.h"

namespace cef_crash {

HandlerKeeper::HandlerKeeper(std::string program, std::string dump_folder, std::string server_url,
                             std::string log_file, std::chrono::milliseconds restart_pause)
    : program_(std::move(program)),
      dump_folder_(std::move(dump_folder)),
      server_url_(std::move(server_url)),
      log_file_(std::move(log_file)),
      restart_pause_(restart_pause) {}

HandlerKeeper::~HandlerKeeper() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    ending_ = true;
    // The handler sees its browser go, sends what is left and ends; the
    // keeper, waiting for that end, then stops.
    if (browser_end_ >= 0) ::close(browser_end_);
    // Reset so the keeper, once the handler ends, does not close the descriptor a second time.
    browser_end_ = -1;
  }
  wake_.notify_all();
  // Returns only after the keeper has seen the handler end, so destruction lasts as long as the
  // handler's last uploads.
  if (keeper_.joinable()) keeper_.join();
}

bool HandlerKeeper::Start() {
  std::lock_guard<std::mutex> hold(lock_);
  // A second Start fails while the keeper thread exists, so at most one keeper waits per object.
  if (keeper_.joinable() || !StartHandlerLocked()) return false;
  keeper_ = std::thread([this] { Keep(); });
  return true;
}

pid_t HandlerKeeper::handler() const {
  std::lock_guard<std::mutex> hold(lock_);
  return handler_;
}

bool HandlerKeeper::StartHandlerLocked() {
  int browser_end = -1;
  const pid_t pid =
      StartHandlerProcess(program_, dump_folder_, server_url_, log_file_, &browser_end);
  // Set before the result is checked, so a failed start also waits a full pause before the next
  // try.
  next_start_ = platform::Deadline::After(restart_pause_);
  if (pid <= 0) return false;
  handler_ = pid;
  browser_end_ = browser_end;
  return true;
}

void HandlerKeeper::Keep() {
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    const pid_t pid = handler_;
    if (pid > 0) {
      hold.unlock();
      int status = 0;
      // Retries only on EINTR; any other waitpid error is treated as the handler having ended.
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      hold.lock();
      handler_ = -1;
      if (browser_end_ >= 0) ::close(browser_end_);
      browser_end_ = -1;
      if (ending_) return;
      LOG(WARNING) << "crash handler process ended (" << (WIFSIGNALED(status) ? "signal " : "exit ")
                   << (WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status)) << ")";
    }
    // A pid of -1 (the last start failed) comes straight here. wait_until answers true only when
    // ending_ is set, so the destructor stops the keeper without another handler being started.
    if (wake_.wait_until(hold, next_start_.time(), [this] { return ending_; })) return;
    if (StartHandlerLocked())
      LOG(INFO) << "crash handler process started again";
    else
      LOG(ERROR) << "crash handler process not started again";
  }
}

}  // namespace cef_crash
