#ifndef CEF_LIBCEF_URLREQUEST_RESPONSE_HEAD_PARSER_H_
#define CEF_LIBCEF_URLREQUEST_RESPONSE_HEAD_PARSER_H_

#include <string>
#include <vector>

#include "libcef/urlrequest/transfer_types.h"

namespace cef_net_internal {

// Collects header lines as the transfer layer hands them over, one head per
// hop: a status line starts a new head, so the kept head is always that of
// the latest hop.
class ResponseHeadParser {
 public:
  // One line, with or without its line end.
  void AddLine(const std::string& line);

  bool has_head() const { return status_ > 0; }
  int status() const { return status_; }
  // Heads seen so far (each redirect or challenge is one).
  int head_count() const { return head_count_; }
  // The values of every header called `name` in the latest head, in order.
  std::vector<std::string> ValuesOf(const std::string& name) const;

  // The latest head; `url` is the address that answered.
  ResponseHead TakeHead(const std::string& url) const;

 private:
  int status_ = 0;
  int head_count_ = 0;
  std::string status_text_;
  HeaderList headers_;
};

// The media type of a Content-Type value: lower case, parameters cut off.
std::string MimeTypeOf(const std::string& content_type);

// The scheme (lower case) and realm of an authentication challenge such as
// `Basic realm="school"`.
struct AuthChallenge {
  std::string scheme;
  std::string realm;
};
AuthChallenge ParseAuthChallenge(const std::string& value);

}  // namespace cef_net_internal

#endif  // CEF_LIBCEF_URLREQUEST_RESPONSE_HEAD_PARSER_H_
