// The response headers of a homework transfer, from any mirror and every
// redirect: the input is cut after each line feed into the lines libcurl
// hands over one by one, and the first byte repeats the whole of them that
// many times, so that inputs of any size reach the cap.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "subprocess/homework/response_headers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string headers;
  for (int round = 0; round <= data[0]; ++round) {
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      end = end == std::string_view::npos ? text.size() : end + 1;
      const std::string_view line = text.substr(start, end - start);
      const std::string before = headers;
      if (AppendResponseHeader(&headers, line)) {
        if (headers != before + std::string(line)) std::abort();
      } else if (headers != before || before.size() + line.size() <= kMaxResponseHeaderBytes) {
        std::abort();
      }
      if (headers.size() > kMaxResponseHeaderBytes) std::abort();
      start = end;
    }
  }
  return 0;
}
