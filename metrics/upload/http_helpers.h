#ifndef METRICS_UPLOAD_HTTP_HELPERS_H_
#define METRICS_UPLOAD_HTTP_HELPERS_H_

#include <cstddef>
#include <string>

namespace qoe {

// libcurl's process-wide set-up, once; call before loops can make requests.
void ensureHttpReady();

// Requests over libcurl's easy interface. Each returns libcurl's result code
// (2 when no handle can be made) and appends the answer to `answer`; when
// `status` is given it receives the HTTP status (0 without an answer).
// https requests verify the peer and the host name.
int httpGet(const std::string& url, std::string* answer, long* status = nullptr);
int httpPostJson(const std::string& url, const std::string& body, std::string* answer,
                 long* status = nullptr);
// Shorter time-outs, and at most one such request in flight in the process.
int httpPostJsonLocked(const std::string& url, const std::string& body, std::string* answer,
                       const char* caFile, long* status = nullptr);

// The longest answer read; a longer one ends its transfer with an error.
inline constexpr size_t kMaxAnswerBytes = 4 * 1024 * 1024;

// libcurl's write callback: appends to the std::string behind `target`; data
// that would take it beyond kMaxAnswerBytes ends the transfer instead.
size_t appendToString(char* data, size_t size, size_t count, void* target);

// Whether a request's result means that its answer went past kMaxAnswerBytes
// and was cut there.
bool answerCut(int result);

// While set, transfers under way end at once (their sockets are shut down)
// and new ones are not made; set when the library unloads.
void setHttpAbort(bool abort);

}  // namespace qoe

#endif  // METRICS_UPLOAD_HTTP_HELPERS_H_
