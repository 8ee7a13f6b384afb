// One packet on the crash socket, from a client the server does not trust.
// A packet the reader accepts must be exactly what the writers make of the
// message it read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "crash_report/crashkit/wire.h"

namespace {

using crashkit::Message;
using crashkit::MessageType;

size_t Rewrite(const Message& m, uint8_t* buffer, size_t capacity) {
  switch (m.type) {
    case MessageType::kRegister:
      return crashkit::WriteRegister(buffer, capacity, m.value);
    case MessageType::kRegistered:
      return crashkit::WriteRegistered(buffer, capacity, m.value);
    case MessageType::kUploadRequest:
      return crashkit::WriteUploadRequest(buffer, capacity, m.value);
  }
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Message message;
  std::string error;
  if (!crashkit::ParseMessage(data, size, &message, &error)) {
    if (error.empty()) std::abort();  // a refusal says why
    return 0;
  }
  if (size > crashkit::kMaxMessageSize) std::abort();
  uint8_t again[crashkit::kMaxMessageSize];
  const size_t written = Rewrite(message, again, sizeof again);
  if (written != size || std::memcmp(again, data, size) != 0) std::abort();
  return 0;
}
