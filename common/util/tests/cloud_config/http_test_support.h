#ifndef COMMON_UTIL_TESTS_CLOUD_CONFIG_HTTP_TEST_SUPPORT_H_
#define COMMON_UTIL_TESTS_CLOUD_CONFIG_HTTP_TEST_SUPPORT_H_

#include "cef/testing/ui_thread_test.h"
#include "testing/support/handler_gate.h"
#include "testing/support/loopback_http_server.h"
#include "testing/support/refusing_port.h"

using cef_testing::UiThreadTest;
using testing_support::Gate;
using testing_support::LoopbackHttpServer;
using testing_support::OpenOnExit;
using testing_support::RefusingPort;

#endif  // COMMON_UTIL_TESTS_CLOUD_CONFIG_HTTP_TEST_SUPPORT_H_
