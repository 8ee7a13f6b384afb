#ifndef CRASH_REPORT_CRASHKIT_HTTP_UPLOAD_H_
#define CRASH_REPORT_CRASHKIT_HTTP_UPLOAD_H_

#include <atomic>
#include <map>
#include <string>

namespace crashkit {

class HttpUpload {
 public:
  // Sends a multipart form POST to `url` (http or https only): one text part
  // per entry of `parameters` and one file part per entry of `files` (part
  // name -> file path; sent with the file's base name as application/
  // octet-stream). Stores the HTTP status in `response_code` (0 when no
  // answer came) and the answer's body in `response_body` (either may be
  // null). True only for status 200. Setting `*cancel` (may be null) ends a
  // transfer that is under way within about a second.
  static bool SendMultipartPostRequest(const std::string& url,
                                       const std::map<std::string, std::string>& parameters,
                                       const std::map<std::string, std::string>& files,
                                       std::string* response_body, int* response_code,
                                       const std::atomic<bool>* cancel = nullptr);
};

}  // namespace crashkit

#endif  // CRASH_REPORT_CRASHKIT_HTTP_UPLOAD_H_
