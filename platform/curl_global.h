#ifndef PLATFORM_CURL_GLOBAL_H_
#define PLATFORM_CURL_GLOBAL_H_

namespace platform {

// Sets up libcurl's process-wide state once, whichever part of the process
// makes the first transfer. Safe to call from any thread, any number of times.
void EnsureCurlGlobalInit();

}  // namespace platform

#endif  // PLATFORM_CURL_GLOBAL_H_
