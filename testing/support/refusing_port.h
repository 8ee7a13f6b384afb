#ifndef TESTING_SUPPORT_REFUSING_PORT_H_
#define TESTING_SUPPORT_REFUSING_PORT_H_

#include "testing/support/loopback_port.h"

namespace testing_support {

// A loopback TCP port that refuses connections: bound, never listening.
class RefusingPort : public HeldLoopbackPort {};

}  // namespace testing_support

#endif  // TESTING_SUPPORT_REFUSING_PORT_H_
