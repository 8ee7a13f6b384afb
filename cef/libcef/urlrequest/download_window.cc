#include "libcef/urlrequest/download_window.h"

#include <atomic>

namespace cef_net_internal {
namespace {

std::atomic<int64_t> g_queued{0};
std::atomic<int64_t> g_peak{0};
std::atomic<uint64_t> g_pauses{0};

void AddQueued(int64_t delta) {
  const int64_t now = g_queued.fetch_add(delta) + delta;
  int64_t peak = g_peak.load();
  while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
  }
}

}  // namespace

DownloadWindow::~DownloadWindow() { AddQueued(-static_cast<int64_t>(queued_)); }

bool DownloadWindow::TryTake(size_t size) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A chunk larger than the window still goes when nothing is queued, so a
  // transfer always moves.
  if (queued_ > 0 && queued_ + size > kMaxQueuedDownloadBytes) {
    if (!paused_) g_pauses.fetch_add(1);
    paused_ = true;
    return false;
  }
  queued_ += size;
  AddQueued(static_cast<int64_t>(size));
  return true;
}

bool DownloadWindow::Release(size_t size) {
  std::lock_guard<std::mutex> lock(mutex_);
  const size_t released = size < queued_ ? size : queued_;
  queued_ -= released;
  AddQueued(-static_cast<int64_t>(released));
  // Half the window free before going on: a transfer that pauses and resumes
  // per chunk would cost a command round trip each.
  if (!paused_ || queued_ > kMaxQueuedDownloadBytes / 2) return false;
  paused_ = false;
  return true;
}

DownloadQueueStats GetDownloadQueueStats() {
  return {g_queued.load(), g_peak.load(), g_pauses.load()};
}

}  // namespace cef_net_internal
