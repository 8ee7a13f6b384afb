#ifndef CEF_LIBCEF_CRASH_REPORTER_HANDLER_KEEPER_H_
#define CEF_LIBCEF_CRASH_REPORTER_HANDLER_KEEPER_H_

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "platform/deadline.h"

namespace cef_crash {

// Keeps the browser's crash handler process running while the browser runs:
// a handler that ends (killed, crashed) is started again, at most once per
// restart pause, so the dumps of this session still go out at once. One
// thread of its own waits for the handler's end.
class HandlerKeeper {
 public:
  static constexpr std::chrono::milliseconds kRestartPause = std::chrono::minutes(1);

  HandlerKeeper(std::string program, std::string dump_folder, std::string server_url,
                std::string log_file, std::chrono::milliseconds restart_pause = kRestartPause);
  // Lets the handler finish (its browser pipe closes) and waits for its end.
  ~HandlerKeeper();
  HandlerKeeper(const HandlerKeeper&) = delete;
  HandlerKeeper& operator=(const HandlerKeeper&) = delete;

  // Starts the handler and the keeping; false when the handler did not start.
  bool Start();

  // The running handler's process id; -1 while none runs (it ended and waits
  // for its restart).
  pid_t handler() const;

 private:
  void Keep();
  // Under lock_: starts a handler, keeping its pid and browser pipe.
  bool StartHandlerLocked();

  const std::string program_;
  const std::string dump_folder_;
  const std::string server_url_;
  const std::string log_file_;
  const std::chrono::milliseconds restart_pause_;

  mutable std::mutex lock_;
  std::condition_variable wake_;
  bool ending_ = false;
  pid_t handler_ = -1;
  int browser_end_ = -1;  // this process's end of the handler's pipe
  // No handler starts again before it: a restart pause after the last start.
  platform::Deadline next_start_ = platform::Deadline::After(std::chrono::milliseconds(0));
  std::thread keeper_;
};

}  // namespace cef_crash

#endif  // CEF_LIBCEF_CRASH_REPORTER_HANDLER_KEEPER_H_
