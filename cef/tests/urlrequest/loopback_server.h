#ifndef CEF_TESTS_URLREQUEST_LOOPBACK_SERVER_H_
#define CEF_TESTS_URLREQUEST_LOOPBACK_SERVER_H_

// The former name of the shared loopback server, for tests that still use it;
// new tests include testing/support/loopback_http_server.h.
#include "testing/support/loopback_http_server.h"

using LoopbackServer = testing_support::LoopbackHttpServer;

#endif  // CEF_TESTS_URLREQUEST_LOOPBACK_SERVER_H_
