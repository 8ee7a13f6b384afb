/*
 * Reads an upload stream to its end in 16 KiB chunks. A read error or a body over the limit stops
 * the read, and the bytes read so far are then dropped.
 */
#include "libcef/engine/browser/upload_body.h"

#include "include/base/cef_logging.h"

namespace cef_engine {

UploadBody ReadUploadBody(GInputStream* stream, size_t limit) {
  UploadBody upload;
  char buffer[16 * 1024];
  for (;;) {
    GError* error = nullptr;
    const gssize n = g_input_stream_read(stream, buffer, sizeof(buffer), nullptr, &error);
    if (n == 0) return upload;
    if (n < 0) {
      LOG(WARNING) << "upload of an intercepted request unreadable: "
                   << (error ? error->message : "no reason given");
      g_clear_error(&error);
      upload.status = UploadBody::Status::kReadFailed;
      break;
    }
    // Checked before appending, so a body of exactly limit bytes is still whole.
    if (upload.bytes.size() + static_cast<size_t>(n) > limit) {
      upload.status = UploadBody::Status::kTooLarge;
      break;
    }
    upload.bytes.append(buffer, static_cast<size_t>(n));
  }
  upload.bytes.clear();
  return upload;
}

}  // namespace cef_engine
