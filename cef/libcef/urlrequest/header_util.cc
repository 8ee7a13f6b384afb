/*
 * ASCII-only helpers for header names and values; characters outside A to Z, including non-ASCII
 * ones, are compared and kept unchanged.
 */
#include "libcef/urlrequest/header_util.h"

namespace cef_net_internal {
namespace {

template <typename Char>
Char LowerAscii(Char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<Char>(c - 'A' + 'a') : c;
}

template <typename String>
bool EqualsIgnoringAsciiCase(const String& a, const String& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

}  // namespace

// Both names are compared as UTF-16 with only ASCII letters folded, e.g. "Content-type" equals
// "CONTENT-TYPE".
bool HeaderNameEquals(const CefString& a, const CefString& b) {
  return EqualsIgnoringAsciiCase(a.ToString16(), b.ToString16());
}

bool HeaderNameEquals(const std::string& a, const std::string& b) {
  return EqualsIgnoringAsciiCase(a, b);
}

std::string AsciiLower(std::string text) {
  for (char& c : text) c = LowerAscii(c);
  return text;
}

// E.g. "  a b\r\n" becomes "a b"; a string of only blanks gives an empty string.
std::string TrimBlanks(const std::string& text) {
  const char* blanks = " \t\r\n";
  const size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return std::string();
  const size_t last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

}  // namespace cef_net_internal
