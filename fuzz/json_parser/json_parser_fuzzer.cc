// CefParseJSON over any bytes: the first byte picks the parser options, the
// rest is the text. Whatever parses must write back to a text that parses to
// an equal value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "include/cef_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const cef_json_parser_options_t options =
      (data[0] & 1) ? JSON_PARSER_ALLOW_TRAILING_COMMAS : JSON_PARSER_RFC;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

  cef_json_parser_error_t code = JSON_NO_ERROR;
  CefString message;
  CefRefPtr<CefValue> value = CefParseJSONAndReturnError(text, options, code, message);
  if (!value) {
    if (code == JSON_NO_ERROR || message.empty()) std::abort();  // a refusal says why
    return 0;
  }
  const CefString written = CefWriteJSON(value, JSON_WRITER_DEFAULT);
  CefRefPtr<CefValue> again = CefParseJSON(written, JSON_PARSER_RFC);
  if (!again || !again->IsEqual(value)) std::abort();
  return 0;
}
