#ifndef TESTING_SUPPORT_ACCEPT_HOLD_H_
#define TESTING_SUPPORT_ACCEPT_HOLD_H_

#include <chrono>

namespace testing_support {

// Pins the moment after a listener shed a connection for want of a
// descriptor: Linux's accept4 takes a descriptor before it looks at the
// queue, so the next accept fails with EMFILE even on an empty queue, and a
// sender that comes back just then meets whatever the listener does next.
//
// A test program that uses it provides accept4() itself (every call goes on
// to the C library's unchanged). While an AcceptHold lives, the first
// accept4 of this process that fails with EMFILE after some accept4 took a
// connection is held before it returns: it answers its failure only once its
// listener has a connection waiting (or the hold ends).
class AcceptHold {
 public:
  AcceptHold();
  // Lets a held accept go.
  ~AcceptHold();
  AcceptHold(const AcceptHold&) = delete;
  AcceptHold& operator=(const AcceptHold&) = delete;

  // Waits until an accept is held, at most `bound` (a guard against
  // hanging); true when one is.
  bool WaitUntilHeld(std::chrono::milliseconds bound) const;
};

}  // namespace testing_support

#endif  // TESTING_SUPPORT_ACCEPT_HOLD_H_
