/*
 * Formats a log line, cuts it to what the debug output can hold, and writes it after a fixed
 * prefix. The UTF-16 length is counted from the UTF-8 lead bytes.
 */
#include "crash_report/server_log.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "platform/debug_output.h"

namespace {

// The line buffer holds 1024 UTF-16 characters with the terminating zero.
constexpr size_t kMaxUnits = 1023;

}  // namespace

std::string CutToUtf16Units(const std::string& text, size_t max_units) {
  size_t units = 0;
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    size_t bytes = 1;
    if (lead >= 0xF0) {
      bytes = 4;
    } else if (lead >= 0xE0) {
      bytes = 3;
    } else if (lead >= 0xC0) {
      bytes = 2;
    }
    // A lead byte of 0xF0 (4 bytes) counts as 2 units, and 0xC3 (2 bytes) as 1. The cut ends
    // before any character that would pass the limit.
    const size_t need = bytes == 4 ? 2 : 1;  // beyond the BMP: a surrogate pair
    if (units + need > max_units) break;
    units += need;
    i += bytes;
  }
  // A lead byte near the end can claim more bytes than remain, which leaves i past the size.
  return text.substr(0, i < text.size() ? i : text.size());
}

void server_log(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  // The first vsnprintf only measures and uses up args, so the second call needs its own copy.
  va_copy(again, args);
  const int size = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text;
  if (size > 0) {
    std::vector<char> buffer(static_cast<size_t>(size) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, again);
    text.assign(buffer.data(), static_cast<size_t>(size));
  }
  va_end(again);
  platform::WriteDebugOutput("Update:" + CutToUtf16Units(text, kMaxUnits));
}
