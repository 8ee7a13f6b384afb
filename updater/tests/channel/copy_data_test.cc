/*
 * Tests how ReadCopyDataFrame splits a byte frame into a CopyData record: an 8-byte id, a 4-byte
 * announced size at offset 8, then the payload. A frame is complete only when exactly the
 * announced bytes follow; more bytes, or an announced size past the maximum, are refused. The
 * parsed record points into the frame instead of copying it.
 */
#include "updater/copy_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using helper::CopyData;
using helper::FrameState;

// Builds a header in native byte order with any announced size, so the test can announce a size
// different from the bytes that follow.
std::string Frame(uint64_t id, uint32_t announced, const std::string& bytes) {
  std::string frame(helper::kCopyDataHeaderSize, '\0');
  std::memcpy(&frame[0], &id, sizeof id);
  std::memcpy(&frame[8], &announced, sizeof announced);
  return frame + bytes;
}

TEST(CopyDataFrame, WholeRecordIsReadOnlyWhenItsSizeMatches) {
  struct Case {
    std::string frame;
    FrameState state;
  } cases[] = {
      {"", FrameState::kIncomplete},
      {std::string(helper::kCopyDataHeaderSize - 1, '\0'), FrameState::kIncomplete},
      {Frame(6, 0, ""), FrameState::kComplete},
      {Frame(6, 3, "ab"), FrameState::kIncomplete},
      {Frame(6, 3, std::string("ab\0", 3)), FrameState::kComplete},
      {Frame(6, 3, std::string("ab\0c", 4)), FrameState::kRefused},
      {Frame(6, helper::kMaxCopyDataBytes + 1, ""), FrameState::kRefused},
      {Frame(6, 0xFFFFFFFFu, "x"), FrameState::kRefused},
  };
  for (const Case& c : cases) {
    CopyData record;
    EXPECT_EQ(helper::ReadCopyDataFrame(c.frame, &record), c.state) << c.frame.size();
  }
}

TEST(CopyDataFrame, RecordPointsIntoTheFrameAndRoundTripsTheEncoder) {
  helper::CopyDataRecord original(9, "{\"isall\":1}");
  const std::string frame = helper::EncodeCopyDataFrame(original.data());
  CopyData record;
  ASSERT_EQ(helper::ReadCopyDataFrame(frame, &record), FrameState::kComplete);
  EXPECT_EQ(record.dwData, 9u);
  EXPECT_EQ(record.cbData, original.data().cbData);
  // lpData aims into frame, so the record is valid only while frame lives.
  EXPECT_EQ(record.lpData, frame.data() + helper::kCopyDataHeaderSize);
  EXPECT_EQ(helper::TextOfCopyData(record), "{\"isall\":1}");

  CopyData empty;
  ASSERT_EQ(helper::ReadCopyDataFrame(Frame(1, 0, ""), &empty), FrameState::kComplete);
  // A record of zero bytes carries no data pointer at all.
  EXPECT_EQ(empty.lpData, nullptr);
}

}  // namespace
