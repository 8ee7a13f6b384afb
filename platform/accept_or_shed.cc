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
      ::close(spare_fd_);
      const int shed = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      const int shed_error = errno;
      if (shed >= 0) ::close(shed);
      spare_fd_ = OpenSpare();
      if (shed >= 0) return {AcceptOutcome::kShed, -1, error};
      if (shed_error == EAGAIN || shed_error == EWOULDBLOCK) {
        return {AcceptOutcome::kNoneWaiting, -1, 0};
      }
    }
    return {AcceptOutcome::kFailed, -1, error};
  }
}

}  // namespace platform
