/*
 * Collects the header lines of a response as they arrive, one at a time. A status line starts a
 * fresh head and throws away the earlier one's status and headers, so each later query sees only
 * the latest hop. TakeHead copies that head out and derives the media type and a trusted length
 * from it. When a content coding other than identity was named, TakeHead also strips the coding
 * and length headers. MimeTypeOf and ParseAuthChallenge are standalone helpers for reading single
 * header values.
 */
#include "libcef/urlrequest/response_head_parser.h"

#include <cstdlib>

#include "libcef/urlrequest/header_util.h"

namespace cef_net_internal {

// Trailing CR and LF are stripped first, so a line with its line end and one without give the same
// result; the blank line that ends a head is ignored.
void ResponseHeadParser::AddLine(const std::string& raw) {
  std::string line = raw;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  if (line.empty()) return;  // the end of a head

  if (line.compare(0, 5, "HTTP/") == 0) {
    // "HTTP/1.1 404 Not Found", "HTTP/2 200"
    ++head_count_;
    headers_.clear();
    status_text_.clear();
    status_ = 0;
    // For "HTTP/1.1 404 Not Found" the first space is at 8, atoi reads 404 and stops at the next
    // space, and the text from 13 is "Not Found". For "HTTP/2 200" there is no second space, so
    // the text stays empty. With no space at all the status stays 0, so has_head() is false.
    const size_t code_start = line.find(' ');
    if (code_start == std::string::npos) return;
    status_ = std::atoi(line.c_str() + code_start + 1);
    const size_t text_start = line.find(' ', code_start + 1);
    if (text_start != std::string::npos) status_text_ = TrimBlanks(line.substr(text_start + 1));
    return;
  }
  // A line that starts with a blank before any header of this head is not folded; it falls through
  // and is read as an ordinary header.
  if ((line[0] == ' ' || line[0] == '\t') && !headers_.empty()) {
    // An obsolete folded continuation of the previous header.
    headers_.back().second += " " + TrimBlanks(line);
    return;
  }
  const size_t colon = line.find(':');
  // Lines with no colon or with an empty name are dropped.
  if (colon == std::string::npos || colon == 0) return;
  headers_.emplace_back(TrimBlanks(line.substr(0, colon)), TrimBlanks(line.substr(colon + 1)));
}

std::vector<std::string> ResponseHeadParser::ValuesOf(const std::string& name) const {
  std::vector<std::string> values;
  for (const auto& header : headers_) {
    if (HeaderNameEquals(header.first, name)) values.push_back(header.second);
  }
  return values;
}

ResponseHead ResponseHeadParser::TakeHead(const std::string& url) const {
  ResponseHead head;
  head.status = status_;
  head.status_text = status_text_;
  head.headers = headers_;
  head.url = url;
  bool encoded = false;
  for (const auto& header : headers_) {
    // Only the first Content-Type counts; later ones are ignored.
    if (HeaderNameEquals(header.first, "Content-Type") && head.mime_type.empty()) {
      head.mime_type = MimeTypeOf(header.second);
    } else if (HeaderNameEquals(header.first, "Content-Length")) {
      char* end = nullptr;
      const long long length = std::strtoll(header.second.c_str(), &end, 10);
      // The whole value must be a non-negative decimal, so "12abc" or "-5" is skipped. When
      // several values are valid, the last one wins.
      if (end && *end == '\0' && length >= 0) head.content_length = length;
    } else if (HeaderNameEquals(header.first, "Content-Encoding")) {
      // "Identity" in any case does not count as a coding.
      encoded = encoded || AsciiLower(header.second) != "identity";
    }
  }
  if (encoded) {
    // The body is handed over decoded: the coding and the coded length no
    // longer describe it, and a reader that decoded again would fail.
    HeaderList kept;
    for (auto& header : head.headers) {
      if (!HeaderNameEquals(header.first, "Content-Encoding") &&
          !HeaderNameEquals(header.first, "Content-Length")) {
        kept.push_back(std::move(header));
      }
    }
    head.headers = std::move(kept);
    head.content_length = -1;
  }
  return head;
}

std::string MimeTypeOf(const std::string& content_type) {
  // "Text/HTML; charset=utf-8" gives "text/html". With no ';', find gives npos and the whole value
  // is used.
  return AsciiLower(TrimBlanks(content_type.substr(0, content_type.find(';'))));
}

AuthChallenge ParseAuthChallenge(const std::string& value) {
  AuthChallenge challenge;
  const std::string text = TrimBlanks(value);
  const size_t scheme_end = text.find_first_of(" \t");
  challenge.scheme = AsciiLower(text.substr(0, scheme_end));
  // A bare scheme such as "Negotiate" has no parameters and therefore no realm.
  if (scheme_end == std::string::npos) return challenge;
  const std::string params = text.substr(scheme_end);
  const std::string lower = AsciiLower(params);
  size_t at = lower.find("realm=");
  // Skip matches inside other names, such as "xrealm=".
  while (at != std::string::npos && at > 0 && lower[at - 1] != ' ' && lower[at - 1] != ',' &&
         lower[at - 1] != '\t') {
    at = lower.find("realm=", at + 1);
  }
  if (at == std::string::npos) return challenge;
  // 6 is the length of "realm=".
  size_t pos = at + 6;
  if (pos < params.size() && params[pos] == '"') {
    ++pos;
    std::string realm;
    while (pos < params.size() && params[pos] != '"') {
      // A backslash takes the next character literally; an unclosed quote takes everything to the
      // end.
      if (params[pos] == '\\' && pos + 1 < params.size()) ++pos;
      realm += params[pos++];
    }
    challenge.realm = realm;
  } else {
    // An unquoted realm runs to the next comma, or to the end when there is none.
    challenge.realm = TrimBlanks(params.substr(pos, params.find(',', pos) - pos));
  }
  return challenge;
}

}  // namespace cef_net_internal
