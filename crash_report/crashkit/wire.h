#ifndef CRASH_REPORT_CRASHKIT_WIRE_H_
#define CRASH_REPORT_CRASHKIT_WIRE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace crashkit {

// Messages on the crash socket (SOCK_SEQPACKET: one message per packet).
// Every message is an 8-byte header {u32 type, u32 payload size} and its
// payload, integers in the machine's byte order (both ends run on the same
// machine). Payloads:
//   kRegister      {u32 protocol version, u32 client pid}          client -> server
//   kRegistered    {u32 server pid}                                server -> client
//   kDumpRequest   {u32 pid, u32 tid, i32 signal, i32 signal code,
//                   u64 fault address, u64 stack start,
//                   u32 register count, u32 stack size,
//                   u64 registers[count], u8 stack[size]}          client -> server
//   kDumpDone      {u32 written: 0 or 1}                           server -> client
//   kUploadRequest {u32 crash id}                                  client -> server
// A reader takes nothing on trust: the type, every size and every count are
// checked before use.
enum class MessageType : uint32_t {
  kRegister = 1,
  kRegistered = 2,
  kDumpRequest = 3,
  kDumpDone = 4,
  kUploadRequest = 5,
};

constexpr uint32_t kProtocolVersion = 1;
constexpr size_t kHeaderSize = 8;
constexpr size_t kDumpRequestFixedSize = 40;
constexpr uint32_t kMaxRegisters = 64;
constexpr uint32_t kMaxStackBytes = 32 * 1024;
constexpr int kMaxSignal = 64;
constexpr size_t kMaxMessageSize =
    kHeaderSize + kDumpRequestFixedSize + kMaxRegisters * 8 + kMaxStackBytes;

// What a client knows about its crash: the crashing thread, the signal
// (0 for a dump asked for without a crash), its registers in the order of
// the machine's signal context, and a copy of the thread's stack from
// `stack_start` on.
struct CrashContext {
  uint32_t tid = 0;
  int32_t signal = 0;
  int32_t signal_code = 0;
  uint64_t fault_address = 0;
  std::vector<uint64_t> registers;
  uint64_t stack_start = 0;
  std::vector<uint8_t> stack;
};

// A dump request as the wire carries it, pointing into caller memory, so
// that a signal handler can write one without allocating.
struct DumpRequestView {
  uint32_t pid = 0;
  uint32_t tid = 0;
  int32_t signal = 0;
  int32_t signal_code = 0;
  uint64_t fault_address = 0;
  const uint64_t* registers = nullptr;
  uint32_t register_count = 0;
  uint64_t stack_start = 0;
  const uint8_t* stack = nullptr;
  uint32_t stack_size = 0;
};

// Writes one message into `buffer` (`capacity` bytes); returns its size, or
// 0 when it does not fit or a count is above its limit. Async-signal-safe.
size_t WriteRegister(uint8_t* buffer, size_t capacity, uint32_t pid);
size_t WriteRegistered(uint8_t* buffer, size_t capacity, uint32_t server_pid);
size_t WriteDumpRequest(uint8_t* buffer, size_t capacity, const DumpRequestView& request);
size_t WriteDumpDone(uint8_t* buffer, size_t capacity, bool written);
size_t WriteUploadRequest(uint8_t* buffer, size_t capacity, uint32_t crash_id);

// One message as read.
struct Message {
  MessageType type = MessageType::kRegister;
  uint32_t value = 0;  // pid, server pid, written flag or crash id
  uint32_t pid = 0;    // kDumpRequest: the pid the client names
  CrashContext context;  // kDumpRequest
};

// Reads one whole message; false (with the reason in `error`) for anything
// malformed: unknown type, payload size that disagrees with the packet or
// the type, counts above their limits, a wrong protocol version, a signal
// outside 0..64, a written flag other than 0 or 1.
bool ParseMessage(const uint8_t* data, size_t size, Message* message, std::string* error);

}  // namespace crashkit

#endif  // CRASH_REPORT_CRASHKIT_WIRE_H_
