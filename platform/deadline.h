#ifndef PLATFORM_DEADLINE_H_
#define PLATFORM_DEADLINE_H_

#include <poll.h>

#include <chrono>
#include <cstdint>

namespace platform {

// Everything here is async-signal-safe (clock_gettime(2) and poll(2) only):
// a crashing process waits with it in its signal handler.

// Milliseconds on the monotonic clock (CLOCK_MONOTONIC, the clock of
// std::chrono::steady_clock): never set back, so differences are durations.
int64_t MonotonicMs();

// A point on the monotonic clock by which a wait must end, or never. One
// deadline can bound several waits in turn: each gets only what is left.
class Deadline {
 public:
  // `wait` from now; zero or less has passed already. Any duration given in
  // whole milliseconds or coarser (seconds, minutes) converts.
  static Deadline After(std::chrono::milliseconds wait);
  static Deadline Never();

  bool Passed() const;
  // What is left, zero once passed; milliseconds::max() for Never.
  std::chrono::milliseconds Remaining() const;
  // poll(2)'s timeout: what is left (at most INT_MAX), -1 for Never. A poll
  // that times out on it returns with the deadline passed, never before.
  int PollTimeout() const;
  // For std::condition_variable::wait_until; time_point::max() for Never.
  std::chrono::steady_clock::time_point time() const;

  // Earlier deadlines first, Never last (so std::min picks the nearer).
  bool operator<(const Deadline& other) const { return at_ms_ < other.at_ms_; }
  bool operator==(const Deadline& other) const { return at_ms_ == other.at_ms_; }

 private:
  explicit Deadline(int64_t at_ms) : at_ms_(at_ms) {}

  int64_t at_ms_;  // a MonotonicMs() value; INT64_MAX for Never
};

// poll(2) until `deadline`: an interruption by a signal polls again for the
// time left. Answers as poll does: the number of ready fds, 0 once the
// deadline has passed, -1 with errno on any other failure.
int PollUntil(struct pollfd* fds, nfds_t count, const Deadline& deadline);

}  // namespace platform

#endif  // PLATFORM_DEADLINE_H_
