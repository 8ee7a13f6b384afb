#include "testing/support/accept_hold.h"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>

namespace testing_support {
namespace {

struct Hold {
  std::mutex mutex;
  std::condition_variable changed;
  bool armed = false;
  bool took_one = false;  // an accept took a connection since arming
  bool held = false;  // an accept was held
  bool holding = false;  // an accept is held now
  int wake[2] = {-1, -1};  // written when the hold ends
};

Hold& hold() {
  static Hold* const instance = new Hold;  // accept4() may run during exit
  return *instance;
}

// How long a held accept waits for a connection at most: a guard, since the
// test connects as soon as it sees the accept held.
constexpr int kHeldBoundMs = 60000;

}  // namespace

AcceptHold::AcceptHold() {
  Hold& h = hold();
  std::lock_guard<std::mutex> lock(h.mutex);
  h.armed = true;
  h.took_one = false;
  h.held = false;
  h.holding = false;
  // Made now: while the accept is held the process has no descriptor left.
  if (::pipe2(h.wake, O_CLOEXEC) != 0) h.wake[0] = h.wake[1] = -1;
}

AcceptHold::~AcceptHold() {
  Hold& h = hold();
  std::unique_lock<std::mutex> lock(h.mutex);
  h.armed = false;
  if (h.wake[1] >= 0) ::close(h.wake[1]);  // the held accept sees the end
  h.wake[1] = -1;
  h.changed.wait(lock, [&] { return !h.holding; });
  if (h.wake[0] >= 0) ::close(h.wake[0]);
  h.wake[0] = -1;
}

bool AcceptHold::WaitUntilHeld(std::chrono::milliseconds bound) const {
  Hold& h = hold();
  std::unique_lock<std::mutex> lock(h.mutex);
  return h.changed.wait_for(lock, bound, [&] { return h.held; });
}

}  // namespace testing_support

// Every accept4 of the test program comes here first.
extern "C" int accept4(int fd, struct sockaddr* address, socklen_t* length, int flags) {
  using Accept4 = int (*)(int, struct sockaddr*, socklen_t*, int);
  static const Accept4 next = reinterpret_cast<Accept4>(dlsym(RTLD_NEXT, "accept4"));
  const int result = next(fd, address, length, flags);
  const int error = errno;
  testing_support::Hold& h = testing_support::hold();
  int wake = -1;
  {
    std::lock_guard<std::mutex> lock(h.mutex);
    if (!h.armed) {
      errno = error;
      return result;
    }
    if (result >= 0) h.took_one = true;
    if (result < 0 && error == EMFILE && h.took_one && !h.held && h.wake[0] >= 0) {
      h.held = h.holding = true;
      wake = h.wake[0];
    }
  }
  if (wake >= 0) {
    h.changed.notify_all();
    pollfd fds[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
    while (::poll(fds, 2, testing_support::kHeldBoundMs) < 0 && errno == EINTR) {
    }
    {
      std::lock_guard<std::mutex> lock(h.mutex);
      h.holding = false;
    }
    h.changed.notify_all();
  }
  errno = error;
  return result;
}
