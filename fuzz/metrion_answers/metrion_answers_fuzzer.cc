// What the metrics services answer, from the network: the first byte picks
// the reader (even: the autoconf service's answer, odd: the collector's
// answer to an upload), the rest is the answer's body.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "metrics/upload/qoe_time_diff_task.h"
#include "metrics/upload/upload_body.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string answer(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] & 1) {
    qoe::checkUploadAnswer(answer, "{\"records\":[]}", "fuzz");
    return 0;
  }
  const qoe::AutoconfAnswer read = qoe::QoETimeDiffTask::parseAutoconf(answer);
  if (!read.success && (read.tm2 || read.tm3 || read.uploadType)) std::abort();
  return 0;
}
