#ifndef UPDATER_COPY_DATA_H_
#define UPDATER_COPY_DATA_H_

#include <cstdint>
#include <memory>
#include <string>

namespace helper {

// The message number under which a data record reaches a message window.
constexpr uint32_t kWmCopyData = 0x004A;

// One data record: the message id, the length of the text with its
// terminating zero (0 for an empty text) and the text (null when empty).
struct CopyData {
  uintptr_t dwData = 0;
  uint32_t cbData = 0;
  const void* lpData = nullptr;
};

// A record that owns its copy of the text.
class CopyDataRecord {
 public:
  CopyDataRecord(int msgId, const char* text);
  const CopyData& data() const { return data_; }

 private:
  CopyData data_;
  std::unique_ptr<char[]> copy_;
};

// The record's bytes up to the first zero byte; empty for a null or empty record.
std::string TextOfCopyData(const CopyData& data);

// On the socket a record travels as a frame: 8 bytes dwData, 4 bytes cbData
// (both in host order; both ends run on this machine), then cbData bytes.
// The receiver answers with the 8-byte result of the message.
constexpr size_t kCopyDataHeaderSize = 12;
// Larger records are refused; the protocol's texts are far smaller.
constexpr uint32_t kMaxCopyDataBytes = 16u << 20;

std::string EncodeCopyDataFrame(const CopyData& data);

// What the bytes a connection has received so far hold.
enum class FrameState { kIncomplete, kComplete, kRefused };
// Reads the record framed at the start of `frame`: kComplete, with `*record`
// pointing into `frame`, when it holds exactly one whole record; kRefused when
// the record would be larger than kMaxCopyDataBytes or bytes follow it.
FrameState ReadCopyDataFrame(const std::string& frame, CopyData* record);

}  // namespace helper

#endif  // UPDATER_COPY_DATA_H_
