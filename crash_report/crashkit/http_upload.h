#ifndef CRASH_REPORT_CRASHKIT_HTTP_UPLOAD_H_
#define CRASH_REPORT_CRASHKIT_HTTP_UPLOAD_H_

#include <atomic>
#include <cstddef>
#include <map>
#include <string>

namespace crashkit {

// How long one upload may take. A collector (or a proxy on the way) that
// takes the connection and then stalls ends the transfer within these.
struct TransferLimits {
  long connect_seconds = 30;
  // A transfer slower than `low_speed_bytes` a second for `low_speed_seconds`
  // in a row is given up.
  long low_speed_bytes = 1024;
  long low_speed_seconds = 30;
  long total_seconds = 120;
};

// The most of an answer's body that is read; the transfer ends there.
constexpr size_t kMaxAnswerBodyBytes = 64 * 1024;

class HttpUpload {
 public:
  // Sends a multipart form POST to `url` (http or https only): one text part
  // per entry of `parameters` and one file part per entry of `files` (part
  // name -> file path; sent with the file's base name as application/
  // octet-stream). A file that is a link or no regular file is not sent: the
  // request fails without an answer. Stores the HTTP status in
  // `response_code` (0 when no answer came) and at most kMaxAnswerBodyBytes
  // of the answer's body in `response_body` (either may be null); a longer
  // body is not read further.
  // Redirects are not followed. True only for status 200. Setting `*cancel`
  // (may be null) ends a transfer that is under way within about a second.
  static bool SendMultipartPostRequest(const std::string& url,
                                       const std::map<std::string, std::string>& parameters,
                                       const std::map<std::string, std::string>& files,
                                       std::string* response_body, int* response_code,
                                       const std::atomic<bool>* cancel = nullptr,
                                       const TransferLimits& limits = TransferLimits());
};

}  // namespace crashkit

#endif  // CRASH_REPORT_CRASHKIT_HTTP_UPLOAD_H_
