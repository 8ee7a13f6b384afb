/*
 * Round-trips each message writer through ParseMessage, then checks that writers refuse a buffer
 * that is too small and that the parser refuses malformed bytes built by patching valid messages.
 * The patches show the layout the parser checks: a 32-bit type at offset 0, a 32-bit payload size
 * at offset 4 and, in a register message, a protocol version at offset 8.
 */
#include "crash_report/crashkit/wire.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace crashkit {
namespace {

TEST(WireTest, EveryMessageReadsBackAsWritten) {
  uint8_t buf[kMaxMessageSize];
  Message m;
  std::string error;

  // The writer's return value is the byte count and is passed straight to the parser as the
  // length, so a writer returning 0 would fail the parse.
  ASSERT_TRUE(ParseMessage(buf, WriteRegister(buf, sizeof buf, 77), &m, &error)) << error;
  EXPECT_EQ(m.type, MessageType::kRegister);
  EXPECT_EQ(m.value, 77u);
  ASSERT_TRUE(ParseMessage(buf, WriteRegistered(buf, sizeof buf, 78), &m, &error)) << error;
  EXPECT_EQ(m.type, MessageType::kRegistered);
  EXPECT_EQ(m.value, 78u);
  ASSERT_TRUE(ParseMessage(buf, WriteUploadRequest(buf, sizeof buf, 9), &m, &error)) << error;
  EXPECT_EQ(m.type, MessageType::kUploadRequest);
  EXPECT_EQ(m.value, 9u);
}

TEST(WireTest, WritersRefuseWhatDoesNotFit) {
  // Eleven bytes are too few for either message; a writer signals that by returning 0.
  uint8_t small[11];
  EXPECT_EQ(WriteRegistered(small, sizeof small, 1), 0u);
  EXPECT_EQ(WriteRegister(small, sizeof small, 1), 0u);
}

// Stores v in host byte order over four bytes at offset at; callers must keep at + 4 within the
// vector's size.
void Put32(std::vector<uint8_t>* b, size_t at, uint32_t v) { std::memcpy(b->data() + at, &v, 4); }

TEST(WireTest, MalformedMessagesAreRefused) {
  uint8_t buf[kMaxMessageSize];
  const std::vector<uint8_t> reg(buf, buf + WriteRegister(buf, sizeof buf, 5));
  const std::vector<uint8_t> upload(buf, buf + WriteUploadRequest(buf, sizeof buf, 1));
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases = {{"empty", {}}, {"short header", {1, 0, 0}}};
  // Takes the vector by value, so each case patches its own copy and reg and upload stay intact.
  auto with = [](std::vector<uint8_t> b, size_t at, uint32_t v) {
    Put32(&b, at, v);
    return b;
  };
  // Dropping the last byte leaves a size field that claims one byte more than is present.
  auto shorter = reg;
  shorter.pop_back();
  cases.push_back({"payload shorter than its size", shorter});
  auto longer = reg;
  longer.push_back(0);
  cases.push_back({"bytes after the payload", longer});
  cases.push_back({"unknown type", with(reg, 0, 99)});
  cases.push_back({"a type no longer in use", with(upload, 0, 3)});
  cases.push_back({"other protocol version", with(reg, 8, kProtocolVersion + 1)});
  // Type 1 on an upload request's payload: the parser checks the payload size against the type,
  // not only against the bytes present.
  cases.push_back({"register of 4 bytes", with(upload, 0, 1)});
  auto upload5 = upload;
  upload5.push_back(0);
  cases.push_back({"upload request of 5 bytes", with(upload5, 4, 5)});

  for (const Case& c : cases) {
    Message m;
    std::string error;
    EXPECT_FALSE(ParseMessage(c.bytes.data(), c.bytes.size(), &m, &error)) << c.name;
    // Every refusal must also explain itself through error.
    EXPECT_FALSE(error.empty()) << c.name;
  }
}

}  // namespace
}  // namespace crashkit
