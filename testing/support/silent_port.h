#ifndef TESTING_SUPPORT_SILENT_PORT_H_
#define TESTING_SUPPORT_SILENT_PORT_H_

#include <sys/socket.h>

#include "testing/support/loopback_port.h"

namespace testing_support {

// A loopback TCP port that takes connections (the kernel does, for the
// listening socket) and never answers: a client waits there until its own
// bounds end the transfer.
class SilentPort : public HeldLoopbackPort {
 public:
  SilentPort() { listen(fd(), 16); }
};

}  // namespace testing_support

#endif  // TESTING_SUPPORT_SILENT_PORT_H_
