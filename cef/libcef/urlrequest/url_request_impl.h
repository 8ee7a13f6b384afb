#ifndef CEF_LIBCEF_URLREQUEST_URL_REQUEST_IMPL_H_
#define CEF_LIBCEF_URLREQUEST_URL_REQUEST_IMPL_H_

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "include/cef_task.h"
#include "include/cef_urlrequest.h"
#include "libcef/urlrequest/download_window.h"
#include "libcef/urlrequest/response_head_parser.h"
#include "libcef/urlrequest/transfer_types.h"

// A URL request as its creating thread sees it. Each attempt first looks up
// the cookies of its URL; the answer comes back as a posted task, and only
// then does the worker get the transfer. The worker's reports arrive
// here as tasks posted to that thread, in the order the worker made them;
// everything below runs there, so the state needs no lock (status and error
// are atomic because a caller may look at them from elsewhere).
class CefURLRequestImpl : public CefURLRequest {
 public:
  CefURLRequestImpl(CefRefPtr<CefRequest> request, CefRefPtr<CefURLRequestClient> client,
                    CefRefPtr<CefTaskRunner> runner);

  // Starts the load, or schedules the failure of a request that cannot be sent.
  void Start();

  CefRefPtr<CefRequest> GetRequest() override { return request_; }
  CefRefPtr<CefURLRequestClient> GetClient() override { return client_; }
  Status GetRequestStatus() override { return status_.load(); }
  ErrorCode GetRequestError() override { return error_.load(); }
  CefRefPtr<CefResponse> GetResponse() override { return response_; }
  bool ResponseWasCached() override { return false; }
  void Cancel() override;

  // The worker's reports, for transfer `attempt`; reports of an attempt
  // that is no longer current, or after completion, are dropped.
  void HandleHead(uint64_t attempt, cef_net_internal::ResponseHead head);
  // `window` is the one of the transfer that read the chunk; its room is
  // given back once the chunk is delivered or dropped.
  void HandleData(uint64_t attempt, std::string chunk, cef_net_internal::DownloadWindow& window);
  void HandleUploadProgress(uint64_t attempt, int64_t current, int64_t total);
  void HandleComplete(uint64_t attempt, cef_errorcode_t error);
  // The Cookie header looked up for `attempt`; starts its transfer.
  void HandleCookieHeader(uint64_t attempt, const std::string& cookie_header);
  // The client's answer to the challenge of `attempt`.
  void HandleAuthAnswer(uint64_t attempt, bool proceed, const std::string& username,
                        const std::string& password);

 private:
  // Begins an attempt: looks up its cookies, then starts the transfer.
  void StartTransfer();
  void StartCurl(const std::string& cookie_header);
  void AskForCredentials();
  void DeliverChallengeAsAnswer();
  void Deliver(const std::string& chunk);
  void DropHeldChunks();
  void Complete(Status status, cef_errorcode_t error);
  void FailSoon(cef_errorcode_t error);

  const CefRefPtr<CefRequest> request_;
  const CefRefPtr<CefURLRequestClient> client_;
  const CefRefPtr<CefTaskRunner> runner_;
  const CefRefPtr<CefResponse> response_;
  std::atomic<Status> status_{UR_UNKNOWN};
  std::atomic<ErrorCode> error_{ERR_NONE};

  cef_net_internal::TransferParams params_;
  int flags_ = UR_FLAG_NONE;
  bool sends_own_cookies_ = false;  // the creator set a Cookie header
  bool finished_ = false;
  uint64_t attempt_ = 0;
  uint64_t transfer_id_ = 0;  // the current attempt's, until it ends
  std::shared_ptr<cef_net_internal::DownloadWindow> window_ =
      std::make_shared<cef_net_internal::DownloadWindow>();  // the current attempt's
  int64_t received_ = 0;
  int64_t total_ = -1;

  // An answer that challenges for credentials is held back until the
  // client decides whether to answer the challenge; the transfer may end
  // before that.
  bool challenged_ = false;
  bool transfer_ended_ = false;
  cef_errorcode_t transfer_error_ = ERR_NONE;
  bool challenge_from_proxy_ = false;
  cef_net_internal::AuthChallenge challenge_;
  std::vector<std::string> held_chunks_;
  bool waiting_for_credentials_ = false;

  IMPLEMENT_REFCOUNTING(CefURLRequestImpl);
};

#endif  // CEF_LIBCEF_URLREQUEST_URL_REQUEST_IMPL_H_
