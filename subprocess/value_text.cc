// The text of a script value, as every bridge function that takes a value as
// text reads it.
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "subprocess/my_v8_handler.h"
#include "subprocess/renderer_report.h"

namespace {

// Doubles in [-2^63, 2^63) truncate to a 64-bit integer without overflow.
constexpr double kInt64Bound = 9223372036854775808.0;

CefString Reported(const char* event, const std::string& text) {
  RendererReport(event, text);
  return CefString(text);
}

}  // namespace

CefString MyV8Handler::getStringFromCefValue(CefRefPtr<CefV8Value> value) {
  char buffer[32];
  if (value && value->IsString()) {
    CefString text = value->GetStringValue();
    RendererReport("bridge_getStringFromCefValue_string", text.ToString());
    return text;
  }
  if (value && value->IsInt()) {
    snprintf(buffer, sizeof(buffer), "%d", value->GetIntValue());
    return Reported("bridge_getStringFromCefValue_int", buffer);
  }
  if (value && value->IsUInt()) {
    snprintf(buffer, sizeof(buffer), "%u", value->GetUIntValue());
    return Reported("bridge_getStringFromCefValue_uint", buffer);
  }
  if (value && value->IsDouble()) {
    const double number = value->GetDoubleValue();
    // NaN, the infinities and numbers beyond the 64-bit range have no
    // truncated integer: they read as a value of the wrong type.
    if (std::isfinite(number) && number >= -kInt64Bound && number < kInt64Bound) {
      const int64_t whole = static_cast<int64_t>(number);
      snprintf(buffer, sizeof(buffer), "%.0f", static_cast<double>(whole));
      return Reported("bridge_getStringFromCefValue_double", buffer);
    }
  }
  RendererReport("bridge_getStringFromCefValue_fail", "arg type wrong");
  return CefString();
}
