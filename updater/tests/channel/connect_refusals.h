#ifndef UPDATER_TESTS_CHANNEL_CONNECT_REFUSALS_H_
#define UPDATER_TESTS_CHANNEL_CONNECT_REFUSALS_H_

#include <atomic>
#include <chrono>
#include <string>

namespace renovix_test {

// Counts the connects of this process to one Unix socket path that the
// kernel refused because the listener's queue was full (EAGAIN), so that a
// test can wait until a sender has really met the full queue. The test
// program provides connect() itself for this; every call goes on to the C
// library's unchanged.
class ConnectRefusals {
 public:
  // Counts, from zero, refusals of connects to `path` while it lives.
  explicit ConnectRefusals(const std::string& path);
  ~ConnectRefusals();
  ConnectRefusals(const ConnectRefusals&) = delete;
  ConnectRefusals& operator=(const ConnectRefusals&) = delete;

  // Waits until a refusal has been counted or `done` is set (whoever sets
  // it calls Wake()), at most `bound` (a guard against hanging); true when
  // one was counted.
  bool WaitForRefusalOr(const std::atomic<bool>& done, std::chrono::milliseconds bound) const;
  static void Wake();
};

}  // namespace renovix_test

#endif  // UPDATER_TESTS_CHANNEL_CONNECT_REFUSALS_H_
