/*
 * Chooses how to respond to a renderer crash from the count of earlier terminations. Also builds
 * the recovery address, which carries the crashed page's URL, percent-encoded, as the redirect
 * parameter of the start page's crash-recovery route.
 */
#include "common/browser/crash_recovery.h"

#include <cstring>

namespace {

constexpr int kSameUrlReopens = 2;
constexpr int kRecoveryLimit = 20;

}  // namespace

CrashRecovery ChooseCrashRecovery(int previous_terminations, bool debug) {
  if (previous_terminations < kSameUrlReopens && !debug) return CrashRecovery::kReopenSameUrl;
  // With 18 earlier terminations, 18 + 1 < 20 still takes the route; with 19 the sum is 20 and
  // nothing reopens.
  if (previous_terminations + 1 < kRecoveryLimit) return CrashRecovery::kRecoveryRoute;
  return CrashRecovery::kNothing;
}

std::string BuildRecoveryUrl(const std::string& start_url, const std::string& page_url) {
  return start_url + "#/crashrecovery?redirect=" + EncodeQueryComponent(page_url);
}

std::string EncodeQueryComponent(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (unsigned char c : text) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    // The '\0' test keeps strchr from matching the set's own terminator, which would let a NUL
    // byte through unencoded.
    if (alnum || (c != '\0' && std::strchr("-_.!~*'()", c))) {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      // The high and low nibbles index the hex digits, so '/' (0x2F) becomes "%2F".
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}
