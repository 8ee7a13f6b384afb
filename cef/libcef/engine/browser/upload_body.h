#ifndef CEF_LIBCEF_ENGINE_BROWSER_UPLOAD_BODY_H_
#define CEF_LIBCEF_ENGINE_BROWSER_UPLOAD_BODY_H_

#include <gio/gio.h>

#include <cstddef>
#include <string>

namespace cef_engine {

// An upload read to its end, or why it was not: a body that is cut short
// must never go out as if it were the page's whole body.
struct UploadBody {
  enum class Status { kWhole, kTooLarge, kReadFailed };
  Status status = Status::kWhole;
  std::string bytes;  // empty unless kWhole
};

// Reads `stream` to its end, at most `limit` bytes. Blocking.
UploadBody ReadUploadBody(GInputStream* stream, size_t limit);

}  // namespace cef_engine

#endif  // CEF_LIBCEF_ENGINE_BROWSER_UPLOAD_BODY_H_
