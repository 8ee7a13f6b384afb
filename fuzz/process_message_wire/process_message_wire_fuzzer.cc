// The serialized parameters of a user message from a web process, which the
// browser cannot trust: the first byte picks what they are read as (a
// process message's arguments "av" or the start data "(avasss(sss))"), the rest
// are the serialized bytes. Arguments that are read must encode back to
// arguments that read as an equal list.
#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "include/base/cef_logging.h"
#include "libcef/engine/common/message.h"
#include "libcef/engine/common/wire.h"

namespace {

void CheckRoundTrip(CefRefPtr<CefListValue> list) {
  GVariant* encoded = g_variant_ref_sink(cef_engine::ListToVariant(list));
  CefRefPtr<CefListValue> again = CefListValue::Create();
  if (!cef_engine::VariantToList(encoded, again) || !again->IsEqual(list)) std::abort();
  g_variant_unref(encoded);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  cef_logging::SetLogSink([](std::string_view) {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool start_data = data[0] & 1;
  GBytes* bytes = g_bytes_new(data + 1, size - 1);
  GVariant* variant = g_variant_ref_sink(
      g_variant_new_from_bytes(G_VARIANT_TYPE(start_data ? "(avasss(sss))" : "av"), bytes, FALSE));
  g_bytes_unref(bytes);
  if (start_data) {
    cef_engine::StartData out;
    if (cef_engine::VariantToStartData(variant, &out)) CheckRoundTrip(out.extra_info);
  } else if (CefRefPtr<CefProcessMessage> message =
                 cef_engine::MessageFromWire("msg_fuzz", variant)) {
    CheckRoundTrip(message->GetArgumentList());
  }
  g_variant_unref(variant);
  return 0;
}
