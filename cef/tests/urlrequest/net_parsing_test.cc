/*
 * Checks the cef_net_internal helpers that turn libcurl transfers into CEF network results.
 * ToNetError maps a curl code, together with an OS errno, a certificate result and a redirect
 * flag, to a cef_errorcode_t. ResponseHeadParser collects header lines and keeps the head of the
 * last response only. ParseAuthChallenge extracts the scheme and realm, and ParseHttpUrl accepts
 * only absolute http or https URLs that have a host.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "libcef/urlrequest/net_error_map.h"
#include "libcef/urlrequest/response_head_parser.h"
#include "libcef/urlrequest/url_parts.h"

namespace {

using namespace cef_net_internal;

TEST(NetErrorMapTest, TransferFailuresBecomeNetworkErrors) {
  struct Case {
    TransferFailure failure;
    cef_errorcode_t expected;
  };
  // Each case gives the curl result, the OS errno, a certificate result and whether a redirect was
  // being followed. The same curl code can map to different errors depending on the other fields.
  const Case cases[] = {
      {{CURLE_OK, 0, 0, false}, ERR_NONE},
      {{CURLE_COULDNT_CONNECT, ECONNREFUSED, 0, false}, ERR_CONNECTION_REFUSED},
      {{CURLE_COULDNT_CONNECT, EHOSTUNREACH, 0, false}, ERR_ADDRESS_UNREACHABLE},
      {{CURLE_COULDNT_CONNECT, ETIMEDOUT, 0, false}, ERR_CONNECTION_TIMED_OUT},
      {{CURLE_COULDNT_CONNECT, 0, 0, false}, ERR_CONNECTION_FAILED},
      {{CURLE_COULDNT_RESOLVE_HOST, 0, 0, false}, ERR_NAME_NOT_RESOLVED},
      {{CURLE_OPERATION_TIMEDOUT, 0, 0, false}, ERR_TIMED_OUT},
      {{CURLE_GOT_NOTHING, 0, 0, false}, ERR_EMPTY_RESPONSE},
      {{CURLE_RECV_ERROR, ECONNRESET, 0, false}, ERR_CONNECTION_RESET},
      {{CURLE_RECV_ERROR, 0, 0, false}, ERR_CONNECTION_CLOSED},
      {{CURLE_PARTIAL_FILE, 0, 0, false}, ERR_CONTENT_LENGTH_MISMATCH},
      {{CURLE_TOO_MANY_REDIRECTS, 0, 0, true}, ERR_TOO_MANY_REDIRECTS},
      {{CURLE_UNSUPPORTED_PROTOCOL, 0, 0, false}, ERR_UNKNOWN_URL_SCHEME},
      {{CURLE_UNSUPPORTED_PROTOCOL, 0, 0, true}, ERR_UNSAFE_REDIRECT},
      {{CURLE_URL_MALFORMAT, 0, 0, false}, ERR_INVALID_URL},
      {{CURLE_SSL_CONNECT_ERROR, 0, 0, false}, ERR_SSL_PROTOCOL_ERROR},
      {{CURLE_PEER_FAILED_VERIFICATION, 0, 10, false}, ERR_CERT_DATE_INVALID},
      {{CURLE_PEER_FAILED_VERIFICATION, 0, 20, false}, ERR_CERT_AUTHORITY_INVALID},
      {{CURLE_PEER_FAILED_VERIFICATION, 0, 0, false}, ERR_CERT_COMMON_NAME_INVALID},
      {{CURLE_BAD_CONTENT_ENCODING, 0, 0, false}, ERR_CONTENT_DECODING_FAILED},
      {{CURLE_WEIRD_SERVER_REPLY, 0, 0, false}, ERR_INVALID_RESPONSE},
      {{CURLE_SEND_FAIL_REWIND, 0, 0, false}, ERR_FAILED},
  };
  // Traced examples: with CURLE_COULDNT_CONNECT, ECONNREFUSED gives refused, EHOSTUNREACH gives
  // unreachable, ETIMEDOUT gives timed out, and 0 gives a generic failure. With
  // CURLE_PEER_FAILED_VERIFICATION, a third field of 10 gives a date error, 20 an authority error,
  // and 0 a name error. CURLE_UNSUPPORTED_PROTOCOL gives ERR_UNSAFE_REDIRECT only when the
  // redirect flag is set.
  for (const Case& c : cases) {
    // On failure, the message names the case's curl code and errno.
    EXPECT_EQ(ToNetError(c.failure), c.expected)
        << curl_easy_strerror(c.failure.result) << " errno " << c.failure.os_errno;
  }
}

TEST(ResponseHeadParserTest, KeepsTheLastHopsHead) {
  ResponseHeadParser parser;
  for (const char* line :
       {"HTTP/1.1 302 Found\r\n", "Location: /next\r\n", "\r\n", "HTTP/1.1 404 Not Found\r\n",
        "Content-Type: Text/HTML; charset=utf-8\r\n", "X-Folded: one\r\n", "\t two\r\n",
        "Set-Cookie: a=1\r\n", "Set-Cookie: b=2\r\n", "Content-Length: 12\r\n", "\r\n"}) {
    // Each line is added with its CRLF. A blank line closes a head, and the next status line
    // starts a new one.
    parser.AddLine(line);
  }
  // Two heads were seen: the 302 and the 404.
  EXPECT_EQ(parser.head_count(), 2);
  // TakeHead returns the last head, stamped with the final URL it is given.
  ResponseHead head = parser.TakeHead("http://h/next");
  EXPECT_EQ(head.status, 404);
  EXPECT_EQ(head.status_text, "Not Found");
  // The MIME type is lowercased and its parameters dropped, so "Text/HTML; charset=utf-8" gives
  // text/html.
  EXPECT_EQ(head.mime_type, "text/html");
  EXPECT_EQ(head.content_length, 12);
  EXPECT_EQ(head.url, "http://h/next");
  // Header names and values keep their case and order, and repeated headers stay as separate
  // entries. A continuation line starting with a tab joins the previous value with one space.
  EXPECT_EQ(head.headers, (HeaderList{{"Content-Type", "Text/HTML; charset=utf-8"},
                                      {"X-Folded", "one two"},
                                      {"Set-Cookie", "a=1"},
                                      {"Set-Cookie", "b=2"},
                                      {"Content-Length", "12"}}));
}

TEST(ResponseHeadParserTest, DecodedBodyDropsCodingAndLength) {
  ResponseHeadParser parser;
  for (const char* line :
       {"HTTP/2 200\r\n", "content-encoding: gzip\r\n", "content-length: 99\r\n", "etag: x\r\n"}) {
    parser.AddLine(line);
  }
  // No blank line ends this head, and TakeHead still returns it.
  ResponseHead head = parser.TakeHead("https://h/");
  EXPECT_EQ(head.status, 200);
  // An HTTP/2 status line has no reason text, so status_text is empty.
  EXPECT_EQ(head.status_text, "");
  // Because content-encoding is present, the content-encoding and content-length headers are both
  // dropped, and content_length is -1.
  EXPECT_EQ(head.content_length, -1);
  EXPECT_EQ(head.headers, (HeaderList{{"etag", "x"}}));
}

TEST(ResponseHeadParserTest, AuthChallengeSchemeAndRealm) {
  struct Case {
    const char* value;
    const char* scheme;
    const char* realm;
  };
  const Case cases[] = {
      {"Basic realm=\"school\"", "basic", "school"},
      {"Digest qop=\"auth\", realm=\"a \\\"b\\\"\", nonce=\"1\"", "digest", "a \"b\""},
      {"Basic xrealm=\"no\", realm=plain", "basic", "plain"},
      {"Negotiate", "negotiate", ""},
  };
  for (const Case& c : cases) {
    // The scheme is lowercased. The realm may be quoted with backslash escapes or left bare, and
    // xrealm is not taken as realm. An empty realm means none was given.
    AuthChallenge challenge = ParseAuthChallenge(c.value);
    EXPECT_EQ(challenge.scheme, c.scheme) << c.value;
    EXPECT_EQ(challenge.realm, c.realm) << c.value;
  }
}

TEST(UrlPartsTest, OnlyAbsoluteHttpUrlsWithAHostPass) {
  struct Case {
    const char* url;
    cef_errorcode_t expected;
  };
  const Case cases[] = {
      {"http://127.0.0.1:8080/a?b=c", ERR_NONE},
      {"HTTPS://Example.test/", ERR_NONE},
      {"/api/public/cloud/config/prefix?keyPrefix=student_common", ERR_INVALID_URL},
      {"example.test/path", ERR_INVALID_URL},
      {"", ERR_INVALID_URL},
      {"http://", ERR_INVALID_URL},
      {"ftp://example.test/file", ERR_UNKNOWN_URL_SCHEME},
      {"file:///etc/passwd", ERR_UNKNOWN_URL_SCHEME},
  };
  // Relative, scheme-less, empty and host-less URLs give ERR_INVALID_URL, while a well-formed
  // non-http scheme gives ERR_UNKNOWN_URL_SCHEME. A null out pointer only validates the URL.
  for (const Case& c : cases) EXPECT_EQ(ParseHttpUrl(c.url, nullptr), c.expected) << c.url;

  UrlParts parts;
  ASSERT_EQ(ParseHttpUrl("https://Example.test/x", &parts), ERR_NONE);
  EXPECT_EQ(parts.scheme, "https");
  EXPECT_EQ(parts.host, "example.test") << "host names are reported in lower case";
  // The URL gives no port, so the https default of 443 is filled in.
  EXPECT_EQ(parts.port, 443);
}

}  // namespace
