/*
 * Reads a staging file in 64 KiB blocks, splits it at line feeds, and keeps a deque of at most
 * `room` lines, popping the oldest as newer ones arrive. A line past the limit is marked too long
 * and its held bytes are released, so the rest of it is skipped until the next line feed.
 */
#include "common/util/analytics/staging_lines.h"

#include <cstdint>
#include <cstring>
#include <utility>

namespace analytics {

std::deque<std::string> ReadNewestStagingLines(std::istream& in, size_t room,
                                               size_t max_line_bytes) {
  std::deque<std::string> newest;
  std::string line;
  bool too_long = false;
  // A line is held up to one byte beyond the limit: its carriage return.
  const size_t max_held = max_line_bytes == SIZE_MAX ? SIZE_MAX : max_line_bytes + 1;
  const auto end_line = [&] {
    if (!line.empty() && line.back() == '\r') line.pop_back();  // text-mode line ends
    if (!too_long && line.size() <= max_line_bytes && room > 0) {
      newest.push_back(std::move(line));
      if (newest.size() > room) newest.pop_front();
    }
    line.clear();
    too_long = false;
  };
  char buffer[64 * 1024];
  // The last, short block makes read fail, but gcount still has its bytes to split.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    const size_t count = static_cast<size_t>(in.gcount());
    size_t pos = 0;
    while (pos < count) {
      const void* feed = std::memchr(buffer + pos, '\n', count - pos);
      const size_t end =
          feed ? static_cast<size_t>(static_cast<const char*>(feed) - buffer) : count;
      const size_t piece = end - pos;
      if (!too_long) {
        // line.size() never exceeds max_held, so this subtraction cannot wrap.
        if (piece > max_held - line.size()) {
          too_long = true;
          std::string().swap(line);
        } else {
          line.append(buffer + pos, piece);
        }
      }
      pos = end;
      if (feed) {
        end_line();
        ++pos;
      }
    }
  }
  // Text after the final line feed counts as a line, but a file that ends in a line feed adds no
  // empty line.
  if (!line.empty() || too_long) end_line();
  return newest;
}

}  // namespace analytics
