/*
 * Counts the refused connects of this test program to one watched socket path, so a test can tell
 * that a sender met a full listen queue. The program's own connect() calls the C library's, then
 * on an EAGAIN failure to the watched path bumps a counter in one shared Watch and wakes waiters.
 * A ConnectRefusals object arms the watch on construction and disarms it on destruction;
 * WaitForRefusalOr sleeps on the condition variable, and Wake lets a finishing sender end that
 * wait early.
 */
#include "updater/tests/channel/connect_refusals.h"

#include <dlfcn.h>
#include <errno.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace renovix_test {
namespace {

struct Watch {
  std::mutex mutex;
  std::condition_variable changed;
  bool active = false;
  std::string path;
  int refusals = 0;
};

Watch& watch() {
  // The watch is never deleted, so it outlives static destructors.
  static Watch* const instance = new Watch;  // connect() may run during exit
  return *instance;
}

// sun_path is compared only within the bytes that length covers, so an address without a
// terminating zero is never read past its end.
bool IsPath(const struct sockaddr* address, socklen_t length, const std::string& path) {
  if (!address || address->sa_family != AF_UNIX) return false;
  const auto* unix_address = reinterpret_cast<const struct sockaddr_un*>(address);
  const size_t room = length > offsetof(struct sockaddr_un, sun_path)
                          ? length - offsetof(struct sockaddr_un, sun_path)
                          : 0;
  return strnlen(unix_address->sun_path, room) == path.size() &&
         memcmp(unix_address->sun_path, path.data(), path.size()) == 0;
}

}  // namespace

ConnectRefusals::ConnectRefusals(const std::string& path) {
  Watch& w = watch();
  std::lock_guard<std::mutex> lock(w.mutex);
  w.active = true;
  w.path = path;
  w.refusals = 0;
}

ConnectRefusals::~ConnectRefusals() {
  Watch& w = watch();
  std::lock_guard<std::mutex> lock(w.mutex);
  w.active = false;
}

bool ConnectRefusals::WaitForRefusalOr(const std::atomic<bool>& done,
                                       std::chrono::milliseconds bound) const {
  Watch& w = watch();
  std::unique_lock<std::mutex> lock(w.mutex);
  // The predicate also covers spurious wakeups; the answer comes from the counter, not from
  // whether the wait timed out.
  w.changed.wait_for(lock, bound, [&] { return w.refusals > 0 || done.load(); });
  return w.refusals > 0;
}

void ConnectRefusals::Wake() {
  Watch& w = watch();
  { std::lock_guard<std::mutex> lock(w.mutex); }
  w.changed.notify_all();
}

}  // namespace renovix_test

// Every connect of the test program comes here first.
extern "C" int connect(int fd, const struct sockaddr* address, socklen_t length) {
  using Connect = int (*)(int, const struct sockaddr*, socklen_t);
  // Looked up once, and it names the next connect in lookup order, which is the C library's.
  static const Connect next = reinterpret_cast<Connect>(dlsym(RTLD_NEXT, "connect"));
  const int result = next(fd, address, length);
  // Successes and failures for other reasons go back unchanged.
  if (result == 0 || errno != EAGAIN) return result;
  renovix_test::Watch& w = renovix_test::watch();
  {
    std::lock_guard<std::mutex> lock(w.mutex);
    if (!w.active || !renovix_test::IsPath(address, length, w.path)) {
      // errno is set again, since the locking and comparing above may have changed it.
      errno = EAGAIN;
      return result;
    }
    ++w.refusals;
  }
  w.changed.notify_all();
  errno = EAGAIN;
  return result;
}
