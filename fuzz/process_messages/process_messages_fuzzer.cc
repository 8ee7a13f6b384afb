// The messages' readers with rules of their own, over what a web process or
// the updater can send: the first byte picks the input. Even: the bytes are a
// message's serialized arguments, decoded as the browser decodes them and
// read by every reader. Odd: the bytes are a download result text for the
// install rule.
#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/util/process_messages.h"
#include "include/base/cef_logging.h"
#include "libcef/engine/common/message.h"

namespace {

void ReadArguments(CefRefPtr<CefListValue> args) {
  const SetCookieRequest cookie = ReadSetCookieRequest(args);
  if (cookie.expiry.has_value() != (args->GetSize() > 3)) std::abort();
  const UpdateDownloadRequest download = ReadUpdateDownloadRequest(args);
  if (args->GetSize() < 2 && (download.request_id != 0 || !download.package_url.empty())) {
    std::abort();
  }
  const auto cookies = ReadGetCookieReply(args);
  CefRefPtr<CefDictionaryValue> dictionary = args->GetDictionary(1);
  if (cookies.size() != (dictionary ? dictionary->GetSize() : 0)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  cef_logging::SetLogSink([](std::string_view) {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  if (data[0] & 1) {
    IsInstallResult(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    return 0;
  }
  GBytes* bytes = g_bytes_new(data + 1, size - 1);
  GVariant* variant =
      g_variant_ref_sink(g_variant_new_from_bytes(G_VARIANT_TYPE("av"), bytes, FALSE));
  g_bytes_unref(bytes);
  if (CefRefPtr<CefProcessMessage> message = cef_engine::MessageFromWire("msg_fuzz", variant)) {
    ReadArguments(message->GetArgumentList());
  }
  g_variant_unref(variant);
  return 0;
}
