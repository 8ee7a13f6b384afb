/*
 * Converts between a message id with its text and the CopyData records delivered to a message
 * window, and frames those records for a socket. EncodeCopyDataFrame writes the 12-byte header
 * followed by the bytes. ReadCopyDataFrame checks a received buffer and points a record into it
 * without copying. TextOfCopyData recovers the text from either kind of record.
 */
#include "updater/copy_data.h"

#include <cstring>

namespace helper {

CopyDataRecord::CopyDataRecord(int msgId, const char* text) {
  data_.dwData = static_cast<uintptr_t>(msgId);
  size_t length = text ? std::strlen(text) : 0;
  // A null or empty text leaves cbData 0 and lpData null, so only the id travels.
  if (length == 0) return;
  copy_.reset(new char[length + 1]);
  std::memcpy(copy_.get(), text, length + 1);
  data_.cbData = static_cast<uint32_t>(length + 1);
  data_.lpData = copy_.get();
}

std::string TextOfCopyData(const CopyData& data) {
  if (!data.lpData || data.cbData == 0) return std::string();
  const char* bytes = static_cast<const char*>(data.lpData);
  const void* zero = std::memchr(bytes, 0, data.cbData);
  // Without a zero byte the whole cbData is taken; with one, for example cbData 6 holding "abc", a
  // zero and two more bytes, the text is "abc".
  size_t length = zero ? static_cast<size_t>(static_cast<const char*>(zero) - bytes) : data.cbData;
  return std::string(bytes, length);
}

std::string EncodeCopyDataFrame(const CopyData& data) {
  std::string frame(kCopyDataHeaderSize, '\0');
  uint64_t id = data.dwData;
  uint32_t size = data.lpData ? data.cbData : 0;
  std::memcpy(&frame[0], &id, sizeof id);
  std::memcpy(&frame[8], &size, sizeof size);
  if (size > 0) frame.append(static_cast<const char*>(data.lpData), size);
  return frame;
}

FrameState ReadCopyDataFrame(const std::string& frame, CopyData* record) {
  if (frame.size() < kCopyDataHeaderSize) return FrameState::kIncomplete;
  uint64_t id = 0;
  uint32_t size = 0;
  std::memcpy(&id, frame.data(), sizeof id);
  std::memcpy(&size, frame.data() + 8, sizeof size);
  if (size > kMaxCopyDataBytes || frame.size() > kCopyDataHeaderSize + size) {
    return FrameState::kRefused;  // not a record of ours
  }
  if (frame.size() < kCopyDataHeaderSize + size) return FrameState::kIncomplete;
  record->dwData = static_cast<uintptr_t>(id);
  record->cbData = size;
  record->lpData = size ? frame.data() + kCopyDataHeaderSize : nullptr;
  return FrameState::kComplete;
}

}  // namespace helper
