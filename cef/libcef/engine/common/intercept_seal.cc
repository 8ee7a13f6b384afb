/*
 * Makes and checks one-use seals on redirected requests. InterceptUrl draws a nonce, stamps the
 * monotonic time in milliseconds and writes an HMAC over these, the request's fields and the
 * original URL ahead of the escaped URL. OpenSeal splits the fields back out, checks their form,
 * recomputes the MAC over the decoded URL and checks the age. SpentSeals then lets each opened
 * seal through once.
 */
#include "libcef/engine/common/intercept_seal.h"

#include <glib.h>

#include <cstdio>

#include "platform/random_guid.h"

namespace cef_engine {
namespace {

using Clock = std::chrono::steady_clock;

// 32 hex digits: the GUID's 16 bytes, two digits each, as RandomHexToken prints them.
constexpr size_t kNonceHexLength = 32;
constexpr size_t kMacHexLength = 64;  // HMAC-SHA256
// A non-negative int64_t has at most 19 decimal digits, so a longer time field is refused before
// it is parsed.
constexpr size_t kMaxMadeDigits = 19;

bool IsHex(const std::string& text, size_t length) {
  if (text.size() != length) return false;
  for (char c : text) {
    // Uppercase is refused: the tokens and GLib's HMAC hex are lowercase, so each seal has only
    // one spelling that opens.
    if (!g_ascii_isxdigit(c) || g_ascii_isupper(c)) return false;
  }
  return true;
}

int64_t MadeMs(Clock::time_point made) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(made.time_since_epoch()).count();
}

// Each field with its length before it, so no two lists of fields read alike.
void AddField(std::string* message, const std::string& field) {
  *message += std::to_string(field.size());
  *message += ':';
  *message += field;
}

// HMAC-SHA256 in hex, under `secret`, of everything the seal binds.
std::string Mac(const std::string& secret, const std::string& nonce, const std::string& made_ms,
                const SealedRequest& request, const std::string& url) {
  std::string message;
  // Length prefixes keep fields apart: "ab" then "c" give "2:ab1:c", while "a" then "bc" give
  // "1:a2:bc".
  for (const std::string* field :
       {&nonce, &made_ms, &request.method, &request.origin, &request.fetch_site, &url}) {
    AddField(&message, *field);
  }
  AddField(&message, std::to_string(request.page_id));
  gchar* hex = g_compute_hmac_for_data(
      G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(secret.data()), secret.size(),
      reinterpret_cast<const guchar*>(message.data()), message.size());
  // An empty MAC never equals a 64-digit one, since SameMac compares sizes first.
  std::string mac = hex ? hex : "";
  g_free(hex);
  return mac;
}

// Compares without stopping at the first difference, so the time taken
// tells nothing about how much of a guess was right.
bool SameMac(const std::string& given, const std::string& mac) {
  if (given.size() != mac.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < given.size(); ++i) {
    diff |= static_cast<unsigned char>(given[i] ^ mac[i]);
  }
  return diff == 0;
}

}  // namespace

std::string RandomHexToken() {
  platform::Guid guid;
  if (!platform::NewRandomGuid(&guid)) return std::string();
  char text[kNonceHexLength + 1];
  // 8 + 4 + 4 + 8×2 = 32 hex digits, which with the NUL fill the buffer exactly.
  std::snprintf(text, sizeof(text), "%08x%04x%04x%02x%02x%02x%02x%02x%02x%02x%02x", guid.data1,
                guid.data2, guid.data3, guid.data4[0], guid.data4[1], guid.data4[2], guid.data4[3],
                guid.data4[4], guid.data4[5], guid.data4[6], guid.data4[7]);
  return text;
}

bool IsInterceptedMethod(const char* method) {
  // Case-sensitive: a method spelled "get" is not intercepted.
  return method && (g_strcmp0(method, "GET") == 0 || g_strcmp0(method, "HEAD") == 0);
}

std::string InterceptUrl(const std::string& secret, const std::string& original,
                         const SealedRequest& request, Clock::time_point now) {
  const std::string nonce = RandomHexToken();
  if (nonce.empty()) return std::string();
  const std::string made = std::to_string(MadeMs(now));
  // With no reserved characters allowed, every '/' of the original is escaped, so the first slash
  // of the path always ends the seal.
  gchar* escaped = g_uri_escape_string(original.c_str(), nullptr, FALSE);
  std::string url = std::string(kInterceptScheme) + ":" + nonce + "." + made + "." +
                    Mac(secret, nonce, made, request, original) + "/" + escaped;
  g_free(escaped);
  return url;
}

std::optional<OpenedSeal> OpenSeal(const std::string& path, const std::string& secret,
                                   const SealedRequest& request, Clock::time_point now) {
  const size_t slash = path.find('/');
  // No seal is ever accepted under an empty secret.
  if (secret.empty() || slash == std::string::npos) return std::nullopt;
  // "<nonce>.<made>.<mac>"
  const std::string seal = path.substr(0, slash);
  const size_t first = seal.find('.');
  // With no first dot, second stays npos and the path is refused.
  const size_t second = first == std::string::npos ? first : seal.find('.', first + 1);
  if (second == std::string::npos) return std::nullopt;
  const std::string nonce = seal.substr(0, first);
  const std::string made = seal.substr(first + 1, second - first - 1);
  const std::string mac = seal.substr(second + 1);
  if (!IsHex(nonce, kNonceHexLength) || !IsHex(mac, kMacHexLength) || made.empty() ||
      made.size() > kMaxMadeDigits || made.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  // An escaped NUL, or an escape that is not one, decodes to nothing.
  gchar* original = g_uri_unescape_string(path.c_str() + slash + 1, nullptr);
  if (!original) return std::nullopt;
  std::string url(original);
  g_free(original);
  // The MAC is recomputed over the decoded URL, which is what InterceptUrl sealed, with the
  // arriving request's own fields.
  if (url.empty() || !SameMac(mac, Mac(secret, nonce, made, request, url))) return std::nullopt;
  const Clock::time_point made_at{
      std::chrono::milliseconds(g_ascii_strtoll(made.c_str(), nullptr, 10))};
  // A time after now cannot come from a real seal. Made at 1000 ms and opened at 62000 ms: 61000 >
  // 60000, refused.
  if (made_at > now || now - made_at > kSealLifetime) return std::nullopt;
  // The MAC serves as the seal's id: a new nonce gives a different one.
  return OpenedSeal{std::move(url), mac, made_at};
}

bool SpentSeals::Spend(const OpenedSeal& seal, Clock::time_point now) {
  // Entries older than the lifetime are dropped first: OpenSeal already refuses a seal that old,
  // so forgetting it cannot let it through twice, and the map stays bounded.
  for (auto it = spent_.begin(); it != spent_.end();) {
    it = now - it->second > kSealLifetime ? spent_.erase(it) : std::next(it);
  }
  // emplace fails on an id already present, which makes a second spend false.
  return spent_.emplace(seal.id, seal.made).second;
}

}  // namespace cef_engine
