// The analytics staging file "Report.dat" as anything that can write the
// cache folder leaves it, through the reader that takes its newest lines.
// The first byte sets the room left in the queue (0 to 15), the second the
// longest line kept (255: the real limit), the rest is the file. The answer
// is checked against the plain reading: split at line feeds, a carriage
// return before one dropped, longer lines skipped, the newest that fit kept.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <sstream>
#include <string>

#include "common/util/analytics/staging_lines.h"

namespace {

std::deque<std::string> PlainReading(const std::string& text, size_t room, size_t max_line) {
  std::deque<std::string> kept;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    const bool last = end == std::string::npos;
    if (last) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() <= max_line && room > 0) {
      kept.push_back(line);
      if (kept.size() > room) kept.pop_front();
    }
    start = end + 1;
  }
  return kept;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t room = data[0] % 16;
  const size_t max_line = data[1] == 255 ? analytics::kMaxStagingLineBytes : data[1];
  const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
  std::istringstream in(text);
  const std::deque<std::string> read = analytics::ReadNewestStagingLines(in, room, max_line);
  if (read != PlainReading(text, room, max_line)) std::abort();
  return 0;
}
