#include "platform/deadline.h"

#include <cerrno>
#include <climits>
#include <limits>

namespace platform {
namespace {

constexpr int64_t kNever = std::numeric_limits<int64_t>::max();

}  // namespace

int64_t MonotonicMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

Deadline Deadline::After(std::chrono::milliseconds wait) {
  const int64_t ms = wait.count();
  const int64_t now = MonotonicMs();
  // So far ahead that it would overflow: no wait lasts that long anyway.
  if (ms >= kNever - now) return Never();
  return Deadline(now + ms);
}

Deadline Deadline::Never() { return Deadline(kNever); }

bool Deadline::Passed() const { return at_ms_ != kNever && MonotonicMs() >= at_ms_; }

std::chrono::milliseconds Deadline::Remaining() const {
  if (at_ms_ == kNever) return std::chrono::milliseconds::max();
  const int64_t left = at_ms_ - MonotonicMs();
  return std::chrono::milliseconds(left > 0 ? left : 0);
}

int Deadline::PollTimeout() const {
  if (at_ms_ == kNever) return -1;
  // The clock is read in whole milliseconds rounded down, so a poll of what
  // is left ends at or after the deadline, never a fraction before it.
  const int64_t left = Remaining().count();
  return left > INT_MAX ? INT_MAX : static_cast<int>(left);
}

std::chrono::steady_clock::time_point Deadline::time() const {
  if (at_ms_ == kNever) return std::chrono::steady_clock::time_point::max();
  return std::chrono::steady_clock::time_point(std::chrono::milliseconds(at_ms_));
}

int PollUntil(struct pollfd* fds, nfds_t count, const Deadline& deadline) {
  for (;;) {
    const int ready = ::poll(fds, count, deadline.PollTimeout());
    // After a signal, again for what is left: at worst one last look
    // without waiting, so an fd that became ready meanwhile is not missed.
    if (ready >= 0 || errno != EINTR) return ready;
  }
}

}  // namespace platform
