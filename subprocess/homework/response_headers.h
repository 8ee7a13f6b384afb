#ifndef SUBPROCESS_HOMEWORK_RESPONSE_HEADERS_H_
#define SUBPROCESS_HOMEWORK_RESPONSE_HEADERS_H_

#include <cstddef>
#include <string>
#include <string_view>

// The most header text a download keeps from all the answers of one
// transfer, redirects included. A server that sends more is refused rather
// than let fill the renderer's memory.
inline constexpr size_t kMaxResponseHeaderBytes = 64 * 1024;

// Appends one received header line to `headers`. False, leaving `headers`
// as it was, when the total would pass kMaxResponseHeaderBytes: the
// transfer is then to be failed.
bool AppendResponseHeader(std::string* headers, std::string_view line);

#endif  // SUBPROCESS_HOMEWORK_RESPONSE_HEADERS_H_
