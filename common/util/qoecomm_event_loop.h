#ifndef COMMON_UTIL_QOECOMM_EVENT_LOOP_H_
#define COMMON_UTIL_QOECOMM_EVENT_LOOP_H_

// The metrics library names the event loop under its own namespace; it is the
// same class, with the same behaviour.
#include "common/util/event_loop.h"

namespace qoecomm {

using comm::DelayEvent;
using comm::EventLoop;
using comm::Task;

}  // namespace qoecomm

#endif  // COMMON_UTIL_QOECOMM_EVENT_LOOP_H_
