/*
 * Hands out request ids from one counter: each call returns the current value, then advances it.
 */
#include "subprocess/request_counter.h"
#include "include/wrapper/cef_helpers.h"

namespace {
int RequestCounter = 0;
}  // namespace

int TakeRequestId() {
  CEF_REQUIRE_RENDERER_THREAD();
  return RequestCounter++;
}

void ResetRequestCounterForTesting() { RequestCounter = 0; }
