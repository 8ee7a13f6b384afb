/*
 * Runs one HTTP or HTTPS request on a libcurl easy handle and turns libcurl's callbacks into calls
 * on a TransferObserver. The constructor sets every option from TransferParams and builds the
 * request headers; after that only the worker thread uses the transfer. Header lines feed the
 * parser, Set-Cookie values are reported once per head, the head goes out with the first body byte
 * or at Finish, and Finish maps the result to a network error.
 */
#include "libcef/urlrequest/curl_transfer.h"

#include <utility>

#include "libcef/urlrequest/header_util.h"
#include "libcef/urlrequest/net_error_map.h"
#include "platform/debug_output.h"

namespace cef_net_internal {
namespace {

// Passed to CURLOPT_MAXREDIRS; a longer chain ends with CURLE_TOO_MANY_REDIRECTS, which ToNetError
// maps to ERR_TOO_MANY_REDIRECTS.
constexpr long kMaxRedirects = 20;

// Header text may not smuggle in more header lines or a second request.
bool IsSafeHeaderText(const std::string& text) {
  // The explicit length 3 keeps the NUL in the set, since a literal alone would stop at it, so a
  // value with an embedded NUL is refused too.
  return text.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

bool HasHeader(const HeaderList& headers, const char* name) {
  for (const auto& header : headers) {
    if (HeaderNameEquals(header.first, name)) return true;
  }
  return false;
}

}  // namespace

CurlTransfer::CurlTransfer(TransferParams params, std::shared_ptr<TransferObserver> observer,
                           const std::string& default_user_agent)
    : params_(std::move(params)), observer_(std::move(observer)), easy_(curl_easy_init()) {
  // Unbinds the checker so the worker thread's first callback binds it, not this constructing
  // thread.
  worker_thread_.Detach();
  curl_easy_setopt(easy_, CURLOPT_URL, params_.url.c_str());
  curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, error_text_);
  curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy_, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, params_.follow_redirects ? 1L : 0L);
  curl_easy_setopt(easy_, CURLOPT_MAXREDIRS, kMaxRedirects);
  // Offer every coding libcurl can decode; the body is handed over decoded.
  curl_easy_setopt(easy_, CURLOPT_ACCEPT_ENCODING, "");

  curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &CurlTransfer::OnHeaderLine);
  curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &CurlTransfer::OnBody);
  curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
  if (params_.report_upload_progress) {
    curl_easy_setopt(easy_, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy_, CURLOPT_XFERINFOFUNCTION, &CurlTransfer::OnProgress);
    curl_easy_setopt(easy_, CURLOPT_XFERINFODATA, this);
  }

  const std::string& method = params_.method;
  if (params_.has_body) {
    curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(params_.body.size()));
    // libcurl reads the body from this pointer during the transfer without copying it, so params_
    // is const and lives as long as the handle.
    curl_easy_setopt(easy_, CURLOPT_POSTFIELDS, params_.body.data());
    if (method != "POST") curl_easy_setopt(easy_, CURLOPT_CUSTOMREQUEST, method.c_str());
  } else if (method == "HEAD") {
    curl_easy_setopt(easy_, CURLOPT_NOBODY, 1L);
  } else if (method == "POST") {
    curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
    curl_easy_setopt(easy_, CURLOPT_POSTFIELDS, "");
  } else if (method != "GET") {
    curl_easy_setopt(easy_, CURLOPT_CUSTOMREQUEST, method.c_str());
  }

  if (params_.use_credentials) {
    if (params_.credentials_for_proxy) {
      curl_easy_setopt(easy_, CURLOPT_PROXYUSERNAME, params_.username.c_str());
      curl_easy_setopt(easy_, CURLOPT_PROXYPASSWORD, params_.password.c_str());
      // CURLAUTH_ANY lets libcurl pick whichever scheme the proxy offers; the server branch below
      // does the same.
      curl_easy_setopt(easy_, CURLOPT_PROXYAUTH, CURLAUTH_ANY);
    } else {
      curl_easy_setopt(easy_, CURLOPT_USERNAME, params_.username.c_str());
      curl_easy_setopt(easy_, CURLOPT_PASSWORD, params_.password.c_str());
      curl_easy_setopt(easy_, CURLOPT_HTTPAUTH, CURLAUTH_ANY);
    }
  }

  BuildHeaderList(default_user_agent);
  curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, header_list_);
}

// The easy handle goes first because it refers to header_list_ until cleanup.
CurlTransfer::~CurlTransfer() {
  curl_easy_cleanup(easy_);
  curl_slist_free_all(header_list_);
}

// E.g. ("Accept", "a/b") becomes "Accept: a/b". A caller entry named "Expect", "Content-Type" or
// "User-Agent", in any case, stops the matching default from being added.
void CurlTransfer::BuildHeaderList(const std::string& default_user_agent) {
  auto append = [this](const std::string& line) {
    header_list_ = curl_slist_append(header_list_, line.c_str());
  };
  for (const auto& header : params_.headers) {
    if (header.first.empty() || header.first.find(':') != std::string::npos ||
        !IsSafeHeaderText(header.first) || !IsSafeHeaderText(header.second)) {
      platform::WriteDebugOutput("CefURLRequest: header with a line break or bad name dropped");
      continue;
    }
    // "Name;" is how an empty value is sent; "Name:" would remove the header.
    append(header.second.empty() ? header.first + ";" : header.first + ": " + header.second);
  }
  // Send the body at once instead of waiting for a "100 Continue".
  if (!HasHeader(params_.headers, "Expect")) append("Expect:");
  // A body goes out with the type the caller gave it, or none.
  if (params_.has_body && !HasHeader(params_.headers, "Content-Type")) append("Content-Type:");
  if (!default_user_agent.empty() && !HasHeader(params_.headers, "User-Agent")) {
    append("User-Agent: " + default_user_agent);
  }
}

// Runs once per received header line, including each hop's status line and trailers. Returning the
// full byte count tells libcurl the line was consumed; any other value would abort the transfer.
size_t CurlTransfer::OnHeaderLine(char* data, size_t size, size_t count, void* self) {
  auto* transfer = static_cast<CurlTransfer*>(self);
  DCHECK_ON_BOUND_THREAD(transfer->worker_thread_);
  std::string line(data, size * count);
  if (line.compare(0, 5, "HTTP/") == 0) {
    // A new hop: the effective address is that of the request being answered
    // (libcurl moves it on before a failed redirect, so take it now).
    char* url = nullptr;
    curl_easy_getinfo(transfer->easy_, CURLINFO_EFFECTIVE_URL, &url);
    transfer->hop_url_ = url ? url : transfer->params_.url;
  }
  transfer->parser_.AddLine(line);
  // A blank line ends a head (trailers end with one too; the once-per-head
  // guard keeps them from repeating the head's cookies).
  if (line.find_first_not_of("\r\n") == std::string::npos) transfer->ReportSetCookiesOnce();
  return size * count;
}

// Cookies go out only when head_count differs from the count last reported, under the address of
// the hop that sent them, so a second blank line for the same head sends nothing.
void CurlTransfer::ReportSetCookiesOnce() {
  if (!parser_.has_head() || cookies_reported_for_ == parser_.head_count()) return;
  cookies_reported_for_ = parser_.head_count();
  std::vector<std::string> values = parser_.ValuesOf("Set-Cookie");
  if (!values.empty()) observer_->OnSetCookies(hop_url_, std::move(values));
}

// Returning CURL_WRITEFUNC_PAUSE when the observer refuses the chunk makes libcurl hold it and
// deliver it again once the handle is unpaused.
size_t CurlTransfer::OnBody(char* data, size_t size, size_t count, void* self) {
  auto* transfer = static_cast<CurlTransfer*>(self);
  DCHECK_ON_BOUND_THREAD(transfer->worker_thread_);
  // The first body byte belongs to the final head: redirects and challenges
  // libcurl answers itself carry no body to here.
  transfer->ReportHeadOnce();
  if (!transfer->observer_->OnData(data, size * count)) return CURL_WRITEFUNC_PAUSE;
  return size * count;
}

// Reports only when the uploaded count moved and something is known; last_upload_ starts at -1, so
// the first nonzero count goes out, and 0/0 calls are skipped. Returning 0 lets the transfer go
// on.
int CurlTransfer::OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t ul_total,
                             curl_off_t ul_now) {
  auto* transfer = static_cast<CurlTransfer*>(self);
  DCHECK_ON_BOUND_THREAD(transfer->worker_thread_);
  if (ul_now != transfer->last_upload_ && (ul_now > 0 || ul_total > 0)) {
    transfer->last_upload_ = ul_now;
    transfer->observer_->OnUploadProgress(ul_now, ul_total);
  }
  return 0;
}

void CurlTransfer::ReportHeadOnce() {
  if (head_reported_ || !parser_.has_head()) return;
  head_reported_ = true;
  observer_->OnHead(parser_.TakeHead(hop_url_));
}

// On failure also gathers the OS errno, the certificate check code and whether the last head was a
// 3xx; e.g. status 302 followed by CURLE_UNSUPPORTED_PROTOCOL gives ERR_UNSAFE_REDIRECT.
void CurlTransfer::Finish(CURLcode result) {
  DCHECK_ON_BOUND_THREAD(worker_thread_);
  ReportHeadOnce();
  TransferFailure failure;
  failure.result = result;
  if (result != CURLE_OK) {
    curl_easy_getinfo(easy_, CURLINFO_OS_ERRNO, &failure.os_errno);
    curl_easy_getinfo(easy_, CURLINFO_SSL_VERIFYRESULT, &failure.verify_result);
    failure.after_redirect = parser_.status() >= 300 && parser_.status() < 400;
    platform::WriteDebugOutput(std::string("CefURLRequest failed: ") +
                               (error_text_[0] ? error_text_ : curl_easy_strerror(result)));
  }
  observer_->OnComplete(ToNetError(failure));
}

}  // namespace cef_net_internal
