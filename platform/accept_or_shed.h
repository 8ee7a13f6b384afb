#ifndef PLATFORM_ACCEPT_OR_SHED_H_
#define PLATFORM_ACCEPT_OR_SHED_H_

namespace platform {

// How long a listener rests after an accept failure that would otherwise
// repeat at once.
constexpr int kAcceptBackOffMs = 100;

enum class AcceptOutcome {
  kAccepted,  // a new connection
  kNoneWaiting,  // the queue is empty
  kShed,  // no descriptor was left: one waiting connection was closed
  kFailed,  // the failure would repeat at once: rest the listener a while
};

struct AcceptResult {
  AcceptOutcome outcome;
  int fd;  // the connection, with kAccepted; -1 otherwise
  int error;  // errno of the accept that failed, with kShed and kFailed
};

// Takes connections off non-blocking listening sockets. When the process has
// no descriptor left, a waiting connection cannot be taken, stays queued,
// and the listener reports it ready again at once, for ever. So one
// descriptor is kept in reserve: at that moment it is let go, the waiting
// connection is taken in its place and the reserve is taken again. Only
// when the reserve cannot be had beside it (no descriptor came back) is the
// connection closed, its sender seeing the end; otherwise it is served.
class AcceptOrShed {
 public:
  AcceptOrShed();
  ~AcceptOrShed();
  AcceptOrShed(const AcceptOrShed&) = delete;
  AcceptOrShed& operator=(const AcceptOrShed&) = delete;

  // One connection of `listener`, accepted with accept4's `flags`.
  AcceptResult Accept(int listener, int flags);

 private:
  int spare_fd_ = -1;
};

}  // namespace platform

#endif  // PLATFORM_ACCEPT_OR_SHED_H_
