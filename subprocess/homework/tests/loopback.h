#ifndef SUBPROCESS_HOMEWORK_TESTS_LOOPBACK_H_
#define SUBPROCESS_HOMEWORK_TESTS_LOOPBACK_H_

#include <httplib.h>

#include <thread>

#include "cef/tests/urlrequest/loopback_server.h"

// Starts `server` and returns once it accepts: a server stopped before its
// loop began would never notice the stop.
inline void StartAndWait(LoopbackServer& server) {
  server.Start();
  while (!server.server().is_running()) std::this_thread::yield();
}

#endif  // SUBPROCESS_HOMEWORK_TESTS_LOOPBACK_H_
