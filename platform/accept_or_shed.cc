#include "platform/accept_or_shed.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {
namespace {

int OpenSpare() { return ::open("/dev/null", O_RDONLY | O_CLOEXEC); }

}  // namespace

AcceptOrShed::AcceptOrShed() : spare_fd_(OpenSpare()) {}

AcceptOrShed::~AcceptOrShed() {
  if (spare_fd_ >= 0) ::close(spare_fd_);
}

AcceptResult AcceptOrShed::Accept(int listener, int flags) {
  for (;;) {
    const int fd = ::accept4(listener, nullptr, nullptr, flags);
    if (fd >= 0) return {AcceptOutcome::kAccepted, fd, 0};
    const int error = errno;
    if (error == EINTR || error == ECONNABORTED) continue;
    if (error == EAGAIN || error == EWOULDBLOCK) return {AcceptOutcome::kNoneWaiting, -1, 0};
    if ((error == EMFILE || error == ENFILE) && spare_fd_ >= 0) {
      // Linux takes the new descriptor before it looks at the queue, so the
      // queue may have been empty; and descriptors may have come back since.
      // The connection taken in the spare's place is served when the spare
      // can be had again beside it, and shed only when it cannot.
      ::close(spare_fd_);
      const int taken = ::accept4(listener, nullptr, nullptr, flags);
      const int taken_error = errno;
      spare_fd_ = OpenSpare();
      if (taken >= 0 && spare_fd_ >= 0) return {AcceptOutcome::kAccepted, taken, 0};
      if (taken >= 0) {
        ::close(taken);
        spare_fd_ = OpenSpare();
        return {AcceptOutcome::kShed, -1, error};
      }
      if (taken_error == EINTR || taken_error == ECONNABORTED) continue;
      if (taken_error == EAGAIN || taken_error == EWOULDBLOCK) {
        return {AcceptOutcome::kNoneWaiting, -1, 0};
      }
    }
    return {AcceptOutcome::kFailed, -1, error};
  }
}

}  // namespace platform
