#ifndef SUBPROCESS_REQUEST_COUNTER_H_
#define SUBPROCESS_REQUEST_COUNTER_H_

// Ids of the requests this renderer process sends to the browser process.
// The browser copies a request's id into every answer, which is how the
// answer finds the page callback kept for it. The first id is 0; the counter
// is never reset. Renderer main thread only.
int TakeRequestId();

// Back to 0 (tests only).
void ResetRequestCounterForTesting();

#endif  // SUBPROCESS_REQUEST_COUNTER_H_
