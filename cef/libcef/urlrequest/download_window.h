#ifndef CEF_LIBCEF_URLREQUEST_DOWNLOAD_WINDOW_H_
#define CEF_LIBCEF_URLREQUEST_DOWNLOAD_WINDOW_H_

#include <cstddef>
#include <cstdint>
#include <mutex>

namespace cef_net_internal {

// Body bytes one transfer may have posted to its creating thread that the
// client has not been handed yet. The worker reads far faster than a busy
// thread delivers: without a bound a large answer would sit in the task
// queue whole before the client could look at it and cancel.
constexpr size_t kMaxQueuedDownloadBytes = 1024 * 1024;

// The flow control of one transfer between the worker, which takes credit
// for each chunk it posts, and the creating thread, which gives it back once
// the chunk is delivered or dropped.
class DownloadWindow {
 public:
  DownloadWindow() = default;
  // Chunks dropped with their tasks give their bytes back here.
  ~DownloadWindow();
  DownloadWindow(const DownloadWindow&) = delete;
  DownloadWindow& operator=(const DownloadWindow&) = delete;

  // Worker: true when a chunk of `size` bytes may be posted now. False
  // pauses the transfer; a later Release answers true when it should go on.
  bool TryTake(size_t size);
  // Creating thread: `size` bytes left the queue. True, once per pause, when
  // the transfer is paused and there is room again: resume it.
  bool Release(size_t size);

 private:
  std::mutex mutex_;
  size_t queued_ = 0;  // guarded by mutex_
  bool paused_ = false;  // guarded by mutex_
};

// Every window's queued bytes together, the most there ever were, and how
// often a transfer was paused: the layer's own measure of the bound.
struct DownloadQueueStats {
  int64_t queued = 0;
  int64_t peak = 0;
  uint64_t pauses = 0;
};
DownloadQueueStats GetDownloadQueueStats();

}  // namespace cef_net_internal

#endif  // CEF_LIBCEF_URLREQUEST_DOWNLOAD_WINDOW_H_
