// The learning service's answer to a class-event poll, as the network
// delivers it: the first byte picks the HTTP status (even: 200), the rest is
// the body. A class start is only ever read from a 200 answer with a JSON
// object holding one of the known supplier codes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/browser/class_start.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int status = (data[0] & 1) ? 200 + data[0] : 200;
  const std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
  const ClassEventAnswer answer = ReadClassEventAnswer(status, body);
  if (answer.start) {
    const int code = answer.start->supplier_code;
    if (status != 200 || !answer.json_object || (code != 0 && code != 8 && code != 9)) {
      std::abort();
    }
  }
  return 0;
}
