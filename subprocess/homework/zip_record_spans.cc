/*
 * Keeps claimed half-open byte ranges keyed by begin, and refuses a range that is empty or shares
 * a byte with any range already claimed.
 */
#include "subprocess/homework/zip_record_spans.h"

#include <iterator>

bool ZipRecordSpans::Claim(int64_t begin, int64_t end) {
  if (begin >= end) return false;
  auto next = spans_.lower_bound(begin);
  if (next != spans_.end() && next->first < end) return false;
  if (next != spans_.begin() && std::prev(next)->second > begin) return false;
  spans_.emplace_hint(next, begin, end);
  return true;
}
