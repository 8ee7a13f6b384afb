/*
 * Formats the library's diagnostic lines and writes them to the debug output. Log checks the
 * level, formats printf-style through FormatV and hands the text to the Logger singleton. The
 * logger puts a name, clock, level and source header in front of each line. DebugPrint bypasses
 * the logger entirely. All formatted text is cut with CutToUtf16Units to at most 1023 UTF-16
 * units.
 */
#include "updater/logger.h"

#include <stdarg.h>
#include <stdio.h>
#include <time.h>

#include <vector>

#include "platform/debug_output.h"
#include "updater/file_helpers.h"
#include "updater/protocol.h"

namespace helper {
namespace {

// The formatting buffer holds 1024 UTF-16 units with the terminating zero.
constexpr size_t kMaxTextUnits = 1023;

std::string FormatV(const char* format, va_list args) {
  va_list copy;
  // The copy is used up by the first vsnprintf, leaving `args` for the second pass when the text
  // does not fit; for example, a 1500-byte result gets a 1501-byte buffer.
  va_copy(copy, args);
  char small[1024];
  int n = vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (n < 0) return std::string();
  std::string text;
  if (static_cast<size_t>(n) < sizeof small) {
    text.assign(small, static_cast<size_t>(n));
  } else {
    std::vector<char> big(static_cast<size_t>(n) + 1);
    vsnprintf(big.data(), big.size(), format, args);
    text.assign(big.data(), static_cast<size_t>(n));
  }
  return CutToUtf16Units(text, kMaxTextUnits);
}

// Length in bytes of the UTF-8 sequence that `lead` begins and how many
// UTF-16 units it makes; a stray byte counts as one unit of its own.
void SequenceOf(unsigned char lead, size_t* bytes, size_t* units) {
  *units = 1;
  if (lead >= 0xF0 && lead < 0xF8) {
    *bytes = 4;
    *units = 2;
  } else if (lead >= 0xE0 && lead < 0xF0) {
    *bytes = 3;
  } else if (lead >= 0xC0 && lead < 0xE0) {
    *bytes = 2;
  } else {
    *bytes = 1;
  }
}

}  // namespace

std::string CutToUtf16Units(const std::string& text, size_t max_units) {
  size_t units = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t bytes = 0, add = 0;
    SequenceOf(static_cast<unsigned char>(text[pos]), &bytes, &add);
    // A sequence cut short by the end of the text counts only the bytes that remain.
    if (pos + bytes > text.size()) bytes = text.size() - pos;
    // Example: with max 1023, 1022 ASCII bytes followed by a 4-byte character would reach 1024
    // units, so the text ends after the 1022 bytes.
    if (units + add > max_units) return text.substr(0, pos);
    units += add;
    pos += bytes;
  }
  return text;
}

Logger& Logger::instance() {
  static Logger logger;
  return logger;
}

void Logger::configure(int level) {
  std::string folder, name;
  // If the path cannot be split, the name stays empty and the logger stays silent.
  SplitModulePath(&folder, &name);
  configure(name, level);
}

void Logger::configure(const std::string& program_name, int level) {
  name_ = program_name;
  level_ = level;
}

void Logger::write(const char* function, int line, int level, const std::string& text) const {
  if (level < level_ || name_.empty()) return;
  time_t now = time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  char clock[16];
  strftime(clock, sizeof clock, "%H:%M:%S", &local);
  std::string head = "[" + name_ + "][" + clock + "][" + LogLevelName(level) + "]" +
                     (function ? function : "") + "(" + std::to_string(line) + "): ";
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string piece = text.substr(start, end - start);
    size_t cr = piece.find('\r');
    // Everything from the first carriage return on is dropped; an empty text writes nothing, and a
    // final line feed adds no empty record.
    if (cr != std::string::npos) piece.resize(cr);
    // One debug record per line, carrying its own line end as the debugger
    // output shows it.
    platform::WriteDebugOutput(head + piece + "\r\n");
    start = end + 1;
  }
}

void Log(const char* function, int line, int level, const char* format, ...) {
  const Logger& logger = Logger::instance();
  // Checked here as well, so a dropped message is never formatted.
  if (level < logger.level()) return;
  va_list args;
  va_start(args, format);
  std::string text = FormatV(format, args);
  va_end(args);
  logger.write(function, line, level, text);
}

void DebugPrint(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = FormatV(format, args);
  va_end(args);
  // No line end is added.
  platform::WriteDebugOutput("ZUMOVA:" + text);
}

}  // namespace helper
