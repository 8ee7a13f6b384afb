// The session-cookie file as anything that can write the user's profile
// leaves it. Every cookie read back is written again and read once more:
// those JSON can carry unchanged come back the same.
#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/input_file.h"
#include "libcef/engine/browser/session_cookie_file.h"

namespace {

bool IsUtf8(const std::string& text) {
  return g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
}

bool Carried(const cef_engine::SessionCookie& c) {
  return IsUtf8(c.name) && IsUtf8(c.value) && IsUtf8(c.domain) && IsUtf8(c.path) &&
         IsUtf8(c.same_site);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fuzz::InputFile file(cef_engine::kSessionCookieFileName);
  file.Write(data, size);
  const std::vector<cef_engine::SessionCookie> cookies =
      cef_engine::ReadSessionCookieFile(file.path());
  std::vector<cef_engine::SessionCookie> carried;
  for (const auto& cookie : cookies) {
    if (Carried(cookie)) carried.push_back(cookie);
  }
  const std::optional<std::vector<cef_engine::SessionCookie>> again =
      cef_engine::SessionCookiesFromJson(cef_engine::SessionCookiesToJson(cookies));
  if (!again || *again != carried) std::abort();
  return 0;
}
