#ifndef COMMON_UTIL_ANALYTICS_STAGING_LINES_H_
#define COMMON_UTIL_ANALYTICS_STAGING_LINES_H_

#include <cstddef>
#include <deque>
#include <istream>
#include <string>

namespace analytics {

// The longest staging-file line taken as a record. The file is shared with
// every process of the program and anyone who can write it; a longer line is
// skipped on its own, and the lines after it are still read.
inline constexpr size_t kMaxStagingLineBytes = 1024 * 1024;

// The newest `room` lines of a staging file, oldest first. A line ends at a
// line feed (a carriage return before it is dropped); a last line without one
// counts; lines longer than `max_line_bytes` are skipped without being held
// in memory.
std::deque<std::string> ReadNewestStagingLines(std::istream& in, size_t room,
                                               size_t max_line_bytes = kMaxStagingLineBytes);

}  // namespace analytics

#endif  // COMMON_UTIL_ANALYTICS_STAGING_LINES_H_
