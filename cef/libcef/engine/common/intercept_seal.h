#ifndef CEF_LIBCEF_ENGINE_COMMON_INTERCEPT_SEAL_H_
#define CEF_LIBCEF_ENGINE_COMMON_INTERCEPT_SEAL_H_

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace cef_engine {

// Private scheme to which the renderer redirects requests to intercept:
// "<scheme>:<seal>/<original URL, percent-encoded>". The engine cannot hide
// the redirect (the page sees the redirected URL in responseURL, Response.url
// and resource timing), so the seal is good for one request only: a keyed
// hash, under the browser process's secret (new in every run), of the
// original URL, the request's method, the document that made it and its page,
// with a random nonce and the time it was made. A page can neither make one
// up nor use one it saw.
constexpr char kInterceptScheme[] = "zumova-intercept";

// How long a seal may take to reach the browser: the renderer seals a
// request as the engine hands it to the loader, so a real one arrives at
// once. Bounds what the browser must remember of the seals it has spent.
constexpr std::chrono::milliseconds kSealLifetime{60000};

// 128 random bits from the kernel, in hex; empty when the system has none to
// give. The run's secret and each seal's nonce are made of them.
std::string RandomHexToken();

// Whether a request of `method` may be intercepted: only bodiless ones (GET,
// HEAD). The engine cannot hand the browser process every kind of upload (a
// body holding a Blob or a File is resolved through a registry of the web
// process), so no request with one is ever redirected, and the browser ends
// any other method before it looks for a body.
bool IsInterceptedMethod(const char* method);

// What a seal binds a redirected request to, each as the engine itself
// writes it on the request, where no page's script can change it: the
// method, the requesting document (its Origin header, "" when it sent none,
// and its Sec-Fetch-Site) and the page the request belongs to.
struct SealedRequest {
  std::string method;
  std::string origin;
  std::string fetch_site;
  uint64_t page_id = 0;
};

// The redirected URL of `original` for `request`, sealed with `secret` at
// `now` (the monotonic clock, which every process of the machine shares);
// empty when no random nonce can be had.
std::string InterceptUrl(const std::string& secret, const std::string& original,
                         const SealedRequest& request, std::chrono::steady_clock::time_point now);

// A seal that was good when it was opened.
struct OpenedSeal {
  std::string url;  // the original URL
  std::string id;  // what tells this seal from every other
  std::chrono::steady_clock::time_point made;
};

// Opens the path of a redirected URL that arrived as `request` at `now`:
// the original URL when the path carries a seal under `secret` (which may not
// be empty) of that URL for exactly this method, document and page, made no
// longer than kSealLifetime ago; nothing otherwise. Whether it was used
// before is SpentSeals' to say.
std::optional<OpenedSeal> OpenSeal(const std::string& path, const std::string& secret,
                                   const SealedRequest& request,
                                   std::chrono::steady_clock::time_point now);

// The seals the browser has honoured, each until it could no longer open.
class SpentSeals {
 public:
  // True the first time `seal` is spent; false every time after.
  bool Spend(const OpenedSeal& seal, std::chrono::steady_clock::time_point now);
  size_t size() const { return spent_.size(); }

 private:
  std::map<std::string, std::chrono::steady_clock::time_point> spent_;  // id -> made
};

}  // namespace cef_engine

#endif  // CEF_LIBCEF_ENGINE_COMMON_INTERCEPT_SEAL_H_
