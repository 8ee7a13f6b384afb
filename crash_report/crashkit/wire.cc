#include "crash_report/crashkit/wire.h"

#include <cstring>

namespace crashkit {
namespace {

// Appends fixed-size values to a caller buffer; memcpy only, so it is safe
// in a signal handler.
class Writer {
 public:
  Writer(uint8_t* buffer, size_t capacity) : buffer_(buffer), capacity_(capacity) {}
  void Put(const void* data, size_t size) {
    if (!ok_ || size > capacity_ - used_) {
      ok_ = false;
      return;
    }
    if (size) std::memcpy(buffer_ + used_, data, size);
    used_ += size;
  }
  void U32(uint32_t v) { Put(&v, sizeof v); }
  void I32(int32_t v) { Put(&v, sizeof v); }
  void U64(uint64_t v) { Put(&v, sizeof v); }
  size_t Finish() { return ok_ ? used_ : 0; }

 private:
  uint8_t* buffer_;
  size_t capacity_;
  size_t used_ = 0;
  bool ok_ = true;
};

class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Get(void* out, size_t size) {
    if (size > size_ - pos_) return false;
    if (size == 0) return true;
    std::memcpy(out, data_ + pos_, size);
    pos_ += size;
    return true;
  }
  bool U32(uint32_t* v) { return Get(v, sizeof *v); }
  bool I32(int32_t* v) { return Get(v, sizeof *v); }
  bool U64(uint64_t* v) { return Get(v, sizeof *v); }
  size_t left() const { return size_ - pos_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

size_t WriteSingle(uint8_t* buffer, size_t capacity, MessageType type, uint32_t value) {
  Writer w(buffer, capacity);
  w.U32(static_cast<uint32_t>(type));
  w.U32(sizeof value);
  w.U32(value);
  return w.Finish();
}

bool Fail(std::string* error, const char* reason) {
  if (error) *error = reason;
  return false;
}

}  // namespace

size_t WriteRegister(uint8_t* buffer, size_t capacity, uint32_t pid) {
  Writer w(buffer, capacity);
  w.U32(static_cast<uint32_t>(MessageType::kRegister));
  w.U32(8);
  w.U32(kProtocolVersion);
  w.U32(pid);
  return w.Finish();
}

size_t WriteRegistered(uint8_t* buffer, size_t capacity, uint32_t server_pid) {
  return WriteSingle(buffer, capacity, MessageType::kRegistered, server_pid);
}

size_t WriteDumpDone(uint8_t* buffer, size_t capacity, bool written) {
  return WriteSingle(buffer, capacity, MessageType::kDumpDone, written ? 1 : 0);
}

size_t WriteUploadRequest(uint8_t* buffer, size_t capacity, uint32_t crash_id) {
  return WriteSingle(buffer, capacity, MessageType::kUploadRequest, crash_id);
}

size_t WriteDumpRequest(uint8_t* buffer, size_t capacity, const DumpRequestView& r) {
  if (r.register_count > kMaxRegisters || r.stack_size > kMaxStackBytes) return 0;
  const size_t payload = kDumpRequestFixedSize + size_t{r.register_count} * 8 + r.stack_size;
  Writer w(buffer, capacity);
  w.U32(static_cast<uint32_t>(MessageType::kDumpRequest));
  w.U32(static_cast<uint32_t>(payload));
  w.U32(r.pid);
  w.U32(r.tid);
  w.I32(r.signal);
  w.I32(r.signal_code);
  w.U64(r.fault_address);
  w.U64(r.stack_start);
  w.U32(r.register_count);
  w.U32(r.stack_size);
  w.Put(r.registers, size_t{r.register_count} * 8);
  w.Put(r.stack, r.stack_size);
  return w.Finish();
}

bool ParseMessage(const uint8_t* data, size_t size, Message* message, std::string* error) {
  Reader r(data, size);
  uint32_t type = 0;
  uint32_t payload = 0;
  if (!r.U32(&type) || !r.U32(&payload)) return Fail(error, "short header");
  if (payload != r.left()) return Fail(error, "payload size disagrees with the packet");

  Message m;
  switch (static_cast<MessageType>(type)) {
    case MessageType::kRegister: {
      uint32_t version = 0;
      if (payload != 8) return Fail(error, "bad register size");
      r.U32(&version);
      r.U32(&m.value);
      if (version != kProtocolVersion) return Fail(error, "unknown protocol version");
      break;
    }
    case MessageType::kRegistered:
    case MessageType::kUploadRequest:
      if (payload != 4) return Fail(error, "bad message size");
      r.U32(&m.value);
      break;
    case MessageType::kDumpDone:
      if (payload != 4) return Fail(error, "bad message size");
      r.U32(&m.value);
      if (m.value > 1) return Fail(error, "bad written flag");
      break;
    case MessageType::kDumpRequest: {
      if (payload < kDumpRequestFixedSize) return Fail(error, "short dump request");
      uint32_t register_count = 0;
      uint32_t stack_size = 0;
      CrashContext& c = m.context;
      r.U32(&m.pid);
      r.U32(&c.tid);
      r.I32(&c.signal);
      r.I32(&c.signal_code);
      r.U64(&c.fault_address);
      r.U64(&c.stack_start);
      r.U32(&register_count);
      r.U32(&stack_size);
      if (register_count > kMaxRegisters) return Fail(error, "too many registers");
      if (stack_size > kMaxStackBytes) return Fail(error, "stack copy too large");
      if (r.left() != size_t{register_count} * 8 + stack_size) {
        return Fail(error, "dump request size disagrees with its counts");
      }
      if (c.signal < 0 || c.signal > kMaxSignal) return Fail(error, "bad signal number");
      if (m.pid == 0 || c.tid == 0) return Fail(error, "missing pid or tid");
      c.registers.resize(register_count);
      r.Get(c.registers.data(), size_t{register_count} * 8);
      c.stack.resize(stack_size);
      r.Get(c.stack.data(), stack_size);
      break;
    }
    default:
      return Fail(error, "unknown message type");
  }
  m.type = static_cast<MessageType>(type);
  *message = std::move(m);
  return true;
}

}  // namespace crashkit
