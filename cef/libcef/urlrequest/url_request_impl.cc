#include "libcef/urlrequest/url_request_impl.h"

#include <utility>

#include "include/wrapper/cef_closure_task.h"
#include "include/wrapper/cef_helpers.h"
#include "libcef/urlrequest/curl_worker.h"
#include "libcef/urlrequest/download_window.h"
#include "libcef/urlrequest/header_util.h"
#include "libcef/urlrequest/request_cookies.h"
#include "libcef/urlrequest/request_impl.h"
#include "libcef/urlrequest/url_parts.h"
#include "libcef/urlrequest/urlrequest_internal.h"
#include "platform/debug_output.h"

using cef_net_internal::CurlWorker;
using cef_net_internal::DownloadWindow;
using cef_net_internal::ResponseHead;

namespace {

// Carries the worker's reports to the creating thread, one task each, so
// they keep their order.
class EventPoster : public cef_net_internal::TransferObserver {
 public:
  EventPoster(CefRefPtr<CefURLRequestImpl> request, CefRefPtr<CefTaskRunner> runner,
              uint64_t attempt, std::shared_ptr<DownloadWindow> window)
      : request_(std::move(request)),
        runner_(std::move(runner)),
        attempt_(attempt),
        window_(std::move(window)) {}

  // Stored at once, on the worker: the cookies are the store's as soon as
  // the answer has set them, whatever becomes of the request.
  void OnSetCookies(const std::string& url, std::vector<std::string> values) override {
    cef_net_internal::StoreAnswerCookies(url, values);
  }
  void OnHead(ResponseHead head) override {
    Post([request = request_, attempt = attempt_, head = std::move(head)]() mutable {
      request->HandleHead(attempt, std::move(head));
    });
  }
  bool OnData(const char* data, size_t size) override {
    if (!window_->TryTake(size)) return false;
    Post([request = request_, attempt = attempt_, window = window_,
          chunk = std::string(data, size)]() mutable {
      request->HandleData(attempt, std::move(chunk), *window);
    });
    return true;
  }
  void OnUploadProgress(int64_t current, int64_t total) override {
    Post([request = request_, attempt = attempt_, current, total] {
      request->HandleUploadProgress(attempt, current, total);
    });
  }
  void OnComplete(cef_errorcode_t error) override {
    Post([request = request_, attempt = attempt_, error] {
      request->HandleComplete(attempt, error);
    });
  }

 private:
  // A creating thread that has stopped gets nothing; the request is then
  // released with the dropped task.
  void Post(std::function<void()> closure) {
    runner_->PostTask(CefCreateClosureTask(std::move(closure)));
  }

  const CefRefPtr<CefURLRequestImpl> request_;
  const CefRefPtr<CefTaskRunner> runner_;
  const uint64_t attempt_;
  const std::shared_ptr<DownloadWindow> window_;
};

// The client's handle for answering a challenge, from any thread, once. A
// callback dropped unanswered counts as Cancel, so the request still ends.
class AuthCallbackImpl : public CefAuthCallback {
 public:
  AuthCallbackImpl(CefRefPtr<CefURLRequestImpl> request, CefRefPtr<CefTaskRunner> runner,
                   uint64_t attempt)
      : request_(std::move(request)), runner_(std::move(runner)), attempt_(attempt) {}
  ~AuthCallbackImpl() override { Answer(false, std::string(), std::string()); }

  void Continue(const CefString& username, const CefString& password) override {
    Answer(true, username.ToString(), password.ToString());
  }
  void Cancel() override { Answer(false, std::string(), std::string()); }
  // The client declined synchronously; later calls change nothing.
  void Disarm() { answered_.store(true); }

 private:
  void Answer(bool proceed, std::string username, std::string password) {
    if (answered_.exchange(true)) return;
    runner_->PostTask(
        CefCreateClosureTask([request = request_, attempt = attempt_, proceed,
                              username = std::move(username), password = std::move(password)] {
          request->HandleAuthAnswer(attempt, proceed, username, password);
        }));
  }

  const CefRefPtr<CefURLRequestImpl> request_;
  const CefRefPtr<CefTaskRunner> runner_;
  const uint64_t attempt_;
  std::atomic<bool> answered_{false};
  IMPLEMENT_REFCOUNTING(AuthCallbackImpl);
};

}  // namespace

// The layer has one request context, so every request, whatever context it
// names, shares the global cookie manager's cookies.
CefRefPtr<CefURLRequest> CefURLRequest::Create(CefRefPtr<CefRequest> request,
                                               CefRefPtr<CefURLRequestClient> client,
                                               CefRefPtr<CefRequestContext>) {
  if (!request || !client) {
    platform::WriteDebugOutput("CefURLRequest::Create: a request and a client are required");
    return nullptr;
  }
  // Every report goes back to the creating thread, so it must be one that
  // runs tasks.
  CefRefPtr<CefTaskRunner> runner = CefTaskRunner::GetForCurrentThread();
  if (!runner) {
    platform::WriteDebugOutput(
        "CefURLRequest::Create: called on a thread without a task runner (use the UI, IO or "
        "renderer thread)");
    return nullptr;
  }
  CefRefPtr<CefURLRequestImpl> impl = new CefURLRequestImpl(request, client, runner);
  impl->Start();
  return impl.get();
}

CefURLRequestImpl::CefURLRequestImpl(CefRefPtr<CefRequest> request,
                                     CefRefPtr<CefURLRequestClient> client,
                                     CefRefPtr<CefTaskRunner> runner)
    : request_(std::move(request)),
      client_(std::move(client)),
      runner_(std::move(runner)),
      response_(CefResponse::Create()) {}

void CefURLRequestImpl::Start() {
  CEF_REQUIRE_RUNNER_THREAD(runner_);
  status_.store(UR_IO_PENDING);
  params_.url = request_->GetURL().ToString();
  params_.method = request_->GetMethod().ToString();
  CefRequest::HeaderMap headers;
  request_->GetHeaderMap(headers);
  for (const auto& header : headers) {
    params_.headers.emplace_back(header.first.ToString(), header.second.ToString());
    if (cef_net_internal::HeaderNameEquals(header.first, "Cookie")) sends_own_cookies_ = true;
  }
  CefRefPtr<CefPostData> post_data = request_->GetPostData();
  params_.has_body = post_data && post_data->GetElementCount() > 0;
  params_.body = FlattenPostData(post_data);
  flags_ = request_->GetFlags();
  params_.follow_redirects = !(flags_ & UR_FLAG_STOP_ON_REDIRECT);
  params_.report_upload_progress = (flags_ & UR_FLAG_REPORT_UPLOAD_PROGRESS) != 0;

  const cef_errorcode_t url_error = cef_net_internal::ParseHttpUrl(params_.url, nullptr);
  if (url_error != ERR_NONE) {
    FailSoon(url_error);
    return;
  }
  if (flags_ & UR_FLAG_ONLY_FROM_CACHE) {
    // Nothing is cached here, so nothing can come from the cache.
    FailSoon(ERR_CACHE_MISS);
    return;
  }
  StartTransfer();
}

void CefURLRequestImpl::StartTransfer() {
  ++attempt_;
  challenged_ = false;
  DropHeldChunks();
  transfer_ended_ = false;
  received_ = 0;
  total_ = -1;
  if (sends_own_cookies_) {
    // The creator's own Cookie header goes out as it is, with nothing added.
    StartCurl(std::string());
    return;
  }
  // Every request carries the store's cookies (no flag of this layer opts
  // out). Looked up again for each attempt: an answer before it may have set
  // some.
  cef_net_internal::LookUpCookieHeader(
      params_.url, [self = CefRefPtr<CefURLRequestImpl>(this), runner = runner_,
                    attempt = attempt_](std::string cookie_header) {
        runner->PostTask(
            CefCreateClosureTask([self, attempt, cookie_header = std::move(cookie_header)] {
              self->HandleCookieHeader(attempt, cookie_header);
            }));
      });
}

void CefURLRequestImpl::HandleCookieHeader(uint64_t attempt, const std::string& cookie_header) {
  CEF_REQUIRE_RUNNER_THREAD(runner_);
  if (finished_ || attempt != attempt_) return;
  StartCurl(cookie_header);
}

void CefURLRequestImpl::StartCurl(const std::string& cookie_header) {
  cef_net_internal::TransferParams params = params_;
  if (!cookie_header.empty()) params.headers.emplace_back("Cookie", cookie_header);
  window_ = std::make_shared<DownloadWindow>();
  transfer_id_ = CurlWorker::Start(std::move(params),
                                   std::make_shared<EventPoster>(this, runner_, attempt_, window_));
}

void CefURLRequestImpl::FailSoon(cef_errorcode_t error) {
  // Completion never happens inside Create.
  runner_->PostTask(CefCreateClosureTask([self = CefRefPtr<CefURLRequestImpl>(this), error] {
    if (!self->finished_) self->Complete(UR_FAILED, error);
  }));
}

void CefURLRequestImpl::Cancel() {
  if (!runner_->BelongsToCurrentThread()) {
    runner_->PostTask(
        CefCreateClosureTask([self = CefRefPtr<CefURLRequestImpl>(this)] { self->Cancel(); }));
    return;
  }
  if (finished_) return;
  finished_ = true;
  waiting_for_credentials_ = false;
  if (transfer_id_) CurlWorker::Cancel(transfer_id_);
  DropHeldChunks();
  status_.store(UR_CANCELED);
  error_.store(ERR_ABORTED);
  response_->SetError(ERR_ABORTED);
  // Reports already queued are dropped (finished_); the completion follows them.
  runner_->PostTask(CefCreateClosureTask([self = CefRefPtr<CefURLRequestImpl>(this)] {
    self->client_->OnRequestComplete(self.get());
  }));
}

void CefURLRequestImpl::HandleHead(uint64_t attempt, ResponseHead head) {
  CEF_REQUIRE_RUNNER_THREAD(runner_);
  if (finished_ || attempt != attempt_) return;
  CefResponse::HeaderMap headers;
  for (const auto& header : head.headers) headers.emplace(header.first, header.second);
  response_->SetStatus(head.status);
  response_->SetStatusText(head.status_text);
  response_->SetMimeType(head.mime_type);
  response_->SetHeaderMap(headers);
  response_->SetURL(head.url);
  total_ = head.content_length;

  const bool server_challenge = head.status == 401;
  const bool proxy_challenge = head.status == 407;
  if (server_challenge || proxy_challenge) {
    const CefString challenge =
        response_->GetHeader(proxy_challenge ? "Proxy-Authenticate" : "WWW-Authenticate");
    if (!challenge.empty()) {
      challenged_ = true;
      challenge_from_proxy_ = proxy_challenge;
      challenge_ = cef_net_internal::ParseAuthChallenge(challenge.ToString());
      // Asked now, not after the body: the body waits in the window, which
      // pauses the transfer, so a large one is never held whole.
      AskForCredentials();
    }
  }
}

void CefURLRequestImpl::HandleData(uint64_t attempt, std::string chunk, DownloadWindow& window) {
  CEF_REQUIRE_RUNNER_THREAD(runner_);
  if (finished_ || attempt != attempt_) {
    window.Release(chunk.size());  // that transfer is gone: nothing to resume
    return;
  }
  if (challenged_) {
    // Kept, with its room in the window, until the client has answered.
    held_chunks_.push_back(std::move(chunk));
    return;
  }
  Deliver(chunk);
}

void CefURLRequestImpl::Deliver(const std::string& chunk) {
  received_ += static_cast<int64_t>(chunk.size());
  if (!(flags_ & UR_FLAG_NO_DOWNLOAD_DATA)) {
    client_->OnDownloadData(this, chunk.data(), chunk.size());
  }
  if (!finished_) client_->OnDownloadProgress(this, received_, total_);  // unless cancelled
  if (window_->Release(chunk.size()) && transfer_id_ && !finished_) {
    CurlWorker::Resume(transfer_id_);
  }
}

void CefURLRequestImpl::DropHeldChunks() {
  for (const std::string& chunk : held_chunks_) window_->Release(chunk.size());
  held_chunks_.clear();
}

void CefURLRequestImpl::HandleUploadProgress(uint64_t attempt, int64_t current, int64_t total) {
  CEF_REQUIRE_RUNNER_THREAD(runner_);
  if (finished_ || attempt != attempt_) return;
  client_->OnUploadProgress(this, current, total);
}

void CefURLRequestImpl::HandleComplete(uint64_t attempt, cef_errorcode_t error) {
  CEF_REQUIRE_RUNNER_THREAD(runner_);
  if (finished_ || attempt != attempt_) return;
  transfer_id_ = 0;
  if (challenged_) {
    // The client has not answered the challenge yet: its answer decides.
    transfer_ended_ = true;
    transfer_error_ = error;
    return;
  }
  Complete(error == ERR_NONE ? UR_SUCCESS : UR_FAILED, error);
}

void CefURLRequestImpl::AskForCredentials() {
  cef_net_internal::UrlParts where;
  cef_net_internal::ParseHttpUrl(response_->GetURL().ToString(), &where);
  CefRefPtr<AuthCallbackImpl> callback = new AuthCallbackImpl(this, runner_, attempt_);
  waiting_for_credentials_ = true;
  if (!client_->GetAuthCredentials(challenge_from_proxy_, where.host, where.port, challenge_.realm,
                                   challenge_.scheme, callback.get())) {
    callback->Disarm();
    waiting_for_credentials_ = false;
    if (!finished_) DeliverChallengeAsAnswer();
  }
}

void CefURLRequestImpl::HandleAuthAnswer(uint64_t attempt, bool proceed,
                                         const std::string& username, const std::string& password) {
  CEF_REQUIRE_RUNNER_THREAD(runner_);
  if (finished_ || attempt != attempt_ || !waiting_for_credentials_) return;
  waiting_for_credentials_ = false;
  if (!proceed) {
    DeliverChallengeAsAnswer();
    return;
  }
  // The challenge's own body is not wanted any more.
  if (transfer_id_) CurlWorker::Cancel(transfer_id_);
  transfer_id_ = 0;
  params_.use_credentials = true;
  params_.credentials_for_proxy = challenge_from_proxy_;
  params_.username = username;
  params_.password = password;
  StartTransfer();
}

void CefURLRequestImpl::DeliverChallengeAsAnswer() {
  // The challenge is the answer: what came of its body goes out now, the
  // rest as it arrives.
  challenged_ = false;
  std::vector<std::string> chunks;
  chunks.swap(held_chunks_);
  for (const std::string& chunk : chunks) {
    if (finished_) {
      window_->Release(chunk.size());
    } else {
      Deliver(chunk);
    }
  }
  if (finished_ || !transfer_ended_) return;
  Complete(transfer_error_ == ERR_NONE ? UR_SUCCESS : UR_FAILED, transfer_error_);
}

void CefURLRequestImpl::Complete(Status status, cef_errorcode_t error) {
  finished_ = true;
  status_.store(status);
  error_.store(error);
  response_->SetError(error);
  client_->OnRequestComplete(this);
}

namespace cef_urlrequest_internal {

void Shutdown() { CurlWorker::Shutdown(); }

void SetUserAgent(const std::string& user_agent) { CurlWorker::SetUserAgent(user_agent); }

}  // namespace cef_urlrequest_internal
