/*
 * Maps a finished libcurl transfer's result to a cef_errorcode_t, using the OS errno, the
 * certificate check code and the redirect flag gathered at failure. Connect, send and receive
 * failures are refined by errno and certificate failures by the check code, and any result without
 * its own case becomes ERR_FAILED.
 */
#include "libcef/urlrequest/net_error_map.h"

#include <cerrno>

namespace cef_net_internal {
namespace {

// X.509 check codes (as OpenSSL numbers them) that name a date problem.
constexpr long kCertNotYetValid = 9;
constexpr long kCertHasExpired = 10;

// E.g. ECONNREFUSED gives ERR_CONNECTION_REFUSED; an errno of 0 or one not listed gives
// ERR_CONNECTION_FAILED.
cef_errorcode_t ConnectError(long os_errno) {
  switch (os_errno) {
    case ECONNREFUSED:
      return ERR_CONNECTION_REFUSED;
    case ENETUNREACH:
    case EHOSTUNREACH:
      return ERR_ADDRESS_UNREACHABLE;
    case ETIMEDOUT:
      return ERR_CONNECTION_TIMED_OUT;
    case ECONNRESET:
      return ERR_CONNECTION_RESET;
    case ECONNABORTED:
      return ERR_CONNECTION_ABORTED;
    case EADDRNOTAVAIL:
      return ERR_ADDRESS_INVALID;
    default:
      return ERR_CONNECTION_FAILED;
  }
}

// For a connection that broke while sending or receiving; an unlisted errno is reported as
// ERR_CONNECTION_CLOSED.
cef_errorcode_t TransportError(long os_errno) {
  switch (os_errno) {
    case ECONNRESET:
    case EPIPE:
      return ERR_CONNECTION_RESET;
    case ECONNABORTED:
      return ERR_CONNECTION_ABORTED;
    case ETIMEDOUT:
      return ERR_TIMED_OUT;
    default:
      return ERR_CONNECTION_CLOSED;
  }
}

// Any check code other than 0 and the two date codes is reported as an untrusted issuer.
cef_errorcode_t CertificateError(long verify_result) {
  switch (verify_result) {
    case 0:
      // The chain was good: what failed is the name check.
      return ERR_CERT_COMMON_NAME_INVALID;
    case kCertNotYetValid:
    case kCertHasExpired:
      return ERR_CERT_DATE_INVALID;
    default:
      return ERR_CERT_AUTHORITY_INVALID;
  }
}

}  // namespace

cef_errorcode_t ToNetError(const TransferFailure& f) {
  switch (f.result) {
    case CURLE_OK:
      return ERR_NONE;
    case CURLE_UNSUPPORTED_PROTOCOL:
      // CurlTransfer allows only http and https, for redirects too, so a 3xx head followed by this
      // code means a redirect led to another scheme.
      return f.after_redirect ? ERR_UNSAFE_REDIRECT : ERR_UNKNOWN_URL_SCHEME;
    case CURLE_URL_MALFORMAT:
      return ERR_INVALID_URL;
    case CURLE_COULDNT_RESOLVE_HOST:
      return ERR_NAME_NOT_RESOLVED;
    case CURLE_COULDNT_RESOLVE_PROXY:
      return ERR_PROXY_CONNECTION_FAILED;
    case CURLE_COULDNT_CONNECT:
      return ConnectError(f.os_errno);
    case CURLE_OPERATION_TIMEDOUT:
      return ERR_TIMED_OUT;
    case CURLE_GOT_NOTHING:
      return ERR_EMPTY_RESPONSE;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
      return TransportError(f.os_errno);
    case CURLE_PARTIAL_FILE:
      return ERR_CONTENT_LENGTH_MISMATCH;
    case CURLE_TOO_MANY_REDIRECTS:
      return ERR_TOO_MANY_REDIRECTS;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_HTTP3:
      return ERR_INVALID_RESPONSE;
    case CURLE_BAD_CONTENT_ENCODING:
      return ERR_CONTENT_DECODING_FAILED;
    // The certificate check code picks between a name, date or issuer error.
    case CURLE_PEER_FAILED_VERIFICATION:
      return CertificateError(f.verify_result);
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_USE_SSL_FAILED:
      return ERR_SSL_PROTOCOL_ERROR;
    case CURLE_SSL_CERTPROBLEM:
      return ERR_SSL_CLIENT_AUTH_CERT_NEEDED;
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
      return ERR_CERT_INVALID;
    case CURLE_ABORTED_BY_CALLBACK:
      return ERR_ABORTED;
    case CURLE_OUT_OF_MEMORY:
      return ERR_OUT_OF_MEMORY;
    case CURLE_FILESIZE_EXCEEDED:
      return ERR_FILE_TOO_BIG;
    default:
      return ERR_FAILED;
  }
}

}  // namespace cef_net_internal
