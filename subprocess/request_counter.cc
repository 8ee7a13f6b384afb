#include "subprocess/request_counter.h"

namespace {
int RequestCounter = 0;
}  // namespace

int TakeRequestId() { return RequestCounter++; }

void ResetRequestCounterForTesting() { RequestCounter = 0; }
