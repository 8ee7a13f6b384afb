/*
 * Packs and checks the crash socket's own messages. Each writer passes its 32-bit values to one
 * shared routine, which lays down a header of type and payload size and then the values.
 * ParseMessage reverses this: it checks the header against the packet's length and against the
 * type's fixed payload size before reading any value. Nothing is shared between calls.
 */
#include "crash_report/crashkit/wire.h"

#include <cstring>

namespace crashkit {
namespace {

// memcpy lets the buffer have any alignment, and the bytes stay in the machine's order.
void Put32(uint8_t* at, uint32_t v) { std::memcpy(at, &v, sizeof v); }

uint32_t Get32(const uint8_t* at) {
  uint32_t v;
  std::memcpy(&v, at, sizeof v);
  return v;
}

size_t Write(uint8_t* buffer, size_t capacity, MessageType type, const uint32_t* values,
             size_t count) {
  // A register message is 8 + 2 * 4 = 16 bytes, which is kMaxMessageSize.
  const size_t size = kHeaderSize + count * 4;
  if (capacity < size) return 0;
  Put32(buffer, static_cast<uint32_t>(type));
  Put32(buffer + 4, static_cast<uint32_t>(count * 4));
  for (size_t i = 0; i < count; ++i) Put32(buffer + kHeaderSize + i * 4, values[i]);
  return size;
}

bool Fail(std::string* error, const char* reason) {
  if (error) *error = reason;
  return false;
}

}  // namespace

size_t WriteRegister(uint8_t* buffer, size_t capacity, uint32_t pid) {
  const uint32_t values[] = {kProtocolVersion, pid};
  return Write(buffer, capacity, MessageType::kRegister, values, 2);
}

size_t WriteRegistered(uint8_t* buffer, size_t capacity, uint32_t server_pid) {
  return Write(buffer, capacity, MessageType::kRegistered, &server_pid, 1);
}

size_t WriteUploadRequest(uint8_t* buffer, size_t capacity, uint32_t crash_id) {
  return Write(buffer, capacity, MessageType::kUploadRequest, &crash_id, 1);
}

bool ParseMessage(const uint8_t* data, size_t size, Message* message, std::string* error) {
  if (size < kHeaderSize) return Fail(error, "short header");
  const uint32_t type = Get32(data);
  const uint32_t payload = Get32(data + 4);
  // This is checked before the type. The earlier size >= kHeaderSize check keeps the subtraction
  // from wrapping, so every later read lies inside the packet.
  if (payload != size - kHeaderSize) return Fail(error, "payload size disagrees with the packet");
  Message m;
  switch (static_cast<MessageType>(type)) {
    case MessageType::kRegister:
      if (payload != 8) return Fail(error, "bad register size");
      if (Get32(data + kHeaderSize) != kProtocolVersion)
        return Fail(error, "unknown protocol version");
      m.value = Get32(data + kHeaderSize + 4);
      break;
    case MessageType::kRegistered:
    case MessageType::kUploadRequest:
      if (payload != 4) return Fail(error, "bad message size");
      m.value = Get32(data + kHeaderSize);
      break;
    default:
      return Fail(error, "unknown message type");
  }
  // The type is stored, and *message written, only after every check has passed; on failure
  // *message keeps its old contents.
  m.type = static_cast<MessageType>(type);
  *message = m;
  return true;
}

}  // namespace crashkit
