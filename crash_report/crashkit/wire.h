#ifndef CRASH_REPORT_CRASHKIT_WIRE_H_
#define CRASH_REPORT_CRASHKIT_WIRE_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace crashkit {

// Our own messages on the crash socket (SOCK_SEQPACKET: one message per
// packet). Every message is an 8-byte header {u32 type, u32 payload size}
// and its payload, integers in the machine's byte order (both ends run on
// the same machine). Payloads:
//   kRegister      {u32 protocol version, u32 client pid}   client -> server
//   kRegistered    {u32 server pid}                         server -> client
//   kUploadRequest {u32 crash id}                           client -> server
// Dump requests are not ours: they are the crash-reporting library's own
// packets (see crash_generation_server.h). The server answers each on the
// descriptor that came with it with one byte, kDumpWritten or kDumpFailed,
// and closes it; the library's own client only waits for a byte or the
// end. A reader takes nothing on
// trust: the type and every size are checked before use.
enum class MessageType : uint32_t {
  kRegister = 1,
  kRegistered = 2,
  kUploadRequest = 5,
};

constexpr uint32_t kProtocolVersion = 2;
constexpr uint8_t kDumpWritten = 'W';
constexpr uint8_t kDumpFailed = 'F';
constexpr size_t kHeaderSize = 8;
constexpr size_t kMaxMessageSize = kHeaderSize + 8;

// Writes one message into `buffer` (`capacity` bytes); returns its size, or
// 0 when it does not fit.
size_t WriteRegister(uint8_t* buffer, size_t capacity, uint32_t pid);
size_t WriteRegistered(uint8_t* buffer, size_t capacity, uint32_t server_pid);
size_t WriteUploadRequest(uint8_t* buffer, size_t capacity, uint32_t crash_id);

// One message as read.
struct Message {
  MessageType type = MessageType::kRegister;
  uint32_t value = 0;  // client pid, server pid or crash id
};

// Reads one whole message; false (with the reason in `error`) for anything
// malformed: unknown type, payload size that disagrees with the packet or
// the type, a wrong protocol version.
bool ParseMessage(const uint8_t* data, size_t size, Message* message, std::string* error);

}  // namespace crashkit

#endif  // CRASH_REPORT_CRASHKIT_WIRE_H_
