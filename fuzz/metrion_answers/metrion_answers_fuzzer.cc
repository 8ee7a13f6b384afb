// What the metrics services answer, from the network. The first byte picks
// the reader (bit 0 clear: the autoconf service's answer, set: the
// collector's answer to an upload) and how the rest makes the answer (bit 1
// clear: as it is, set: repeated until the answer is as long as the cap
// lets an answer be, so that a seed of a few bytes stands for the longest
// answers). Inputs run up to the cap (the target's maximum length).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "metrics/upload/http_helpers.h"
#include "metrics/upload/qoe_time_diff_task.h"
#include "metrics/upload/upload_body.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
  // A longer answer is cut and never read.
  if (body.size() > qoe::kMaxAnswerBytes) return 0;
  std::string answer = body;
  if ((data[0] & 2) && !body.empty()) {
    answer.reserve(qoe::kMaxAnswerBytes);
    while (answer.size() < qoe::kMaxAnswerBytes) answer += body;
    answer.resize(qoe::kMaxAnswerBytes);
  }
  if (data[0] & 1) {
    qoe::checkUploadAnswer(answer, "{\"records\":[]}", "fuzz");
    return 0;
  }
  const qoe::AutoconfAnswer read = qoe::QoETimeDiffTask::parseAutoconf(answer);
  if (!read.success && (read.tm2 || read.tm3 || read.uploadType)) std::abort();
  return 0;
}
