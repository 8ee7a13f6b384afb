#ifndef COMMON_UTIL_ANALYTICS_HTTP_SENDER_H_
#define COMMON_UTIL_ANALYTICS_HTTP_SENDER_H_

#include <chrono>
#include <string>

namespace analytics {

// The whole-transfer limit of one send.
inline constexpr std::chrono::milliseconds kDefaultSendTimeout{3000};

// Posts request bodies to the collector, one at a time.
class HttpSender {
 public:
  // Status values that are not HTTP statuses.
  static constexpr int kStatusNotSent = 0;  // the body could not be built
  static constexpr int kStatusTimedOut = 28;  // the time-out struck
  static constexpr int kStatusCertificateError = 58;
  static constexpr int kStatusTransferFailed = -1;  // any other failure

  HttpSender(std::string collector_url, std::chrono::milliseconds timeout);

  // POSTs `body` (the transfer library's default form content type, user
  // agent "ZumovaAnalytics CPP SDK 0.1", no redirects followed) and returns
  // whether the collector answered 200. The reply's body is ignored.
  bool Send(const std::string& body);

  const std::string& collector_url() const { return collector_url_; }
  int last_status() const { return last_status_; }
  void set_last_status(int status) { last_status_ = status; }

 private:
  int Post(const std::string& body) const;

  const std::string collector_url_;
  const std::chrono::milliseconds timeout_;
  int last_status_ = 0;
};

}  // namespace analytics

#endif  // COMMON_UTIL_ANALYTICS_HTTP_SENDER_H_
