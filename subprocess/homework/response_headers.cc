/*
 * Appends a header line only while the kept total stays within kMaxResponseHeaderBytes.
 */
#include "subprocess/homework/response_headers.h"

bool AppendResponseHeader(std::string* headers, std::string_view line) {
  if (line.size() > kMaxResponseHeaderBytes - headers->size()) return false;
  headers->append(line);
  return true;
}
