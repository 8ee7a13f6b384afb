/*
 * Both logging functions format through one WriteLine, which builds the prefixed text in a
 * 1024-byte stack buffer and passes it to the platform debug output in a single call.
 */
#include "common/util/debug_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/debug_output.h"

namespace {

constexpr char kPrefix[] = "zcef ";
// sizeof counts the closing zero, so the prefix length is 5.
constexpr size_t kPrefixLength = sizeof(kPrefix) - 1;
constexpr size_t kLineBuffer = 1024;

void WriteLine(const char* format, va_list args) {
  char line[kLineBuffer] = {};
  std::memcpy(line, kPrefix, kPrefixLength);
  // At most kLineBuffer - kPrefixLength - 1 = 1018 characters and a zero.
  std::vsnprintf(line + kPrefixLength, kLineBuffer - kPrefixLength, format, args);
  // Keeps a zero in the last byte so that strlen stays inside the buffer.
  line[kLineBuffer - 1] = '\0';
  platform::WriteDebugOutput(std::string_view(line, std::strlen(line)));
}

}  // namespace

void DebugLog(const char* format, ...) {
  va_list args;
  va_start(args, format);
  WriteLine(format, args);
  va_end(args);
}

void LogFormat(const char* format, ...) {
  va_list args;
  va_start(args, format);
  WriteLine(format, args);
  va_end(args);
}
