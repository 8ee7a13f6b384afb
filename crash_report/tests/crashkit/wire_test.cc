#include "crash_report/crashkit/wire.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace crashkit {
namespace {

std::vector<uint8_t> DumpRequestBytes(uint32_t registers, uint32_t stack) {
  std::vector<uint64_t> regs(registers, 0x1122334455667788ull);
  std::vector<uint8_t> bytes(stack, 0xAB);
  DumpRequestView v;
  v.pid = 42;
  v.tid = 43;
  v.signal = 11;
  v.signal_code = 1;
  v.fault_address = 0xdead;
  v.registers = regs.data();
  v.register_count = registers;
  v.stack_start = 0x7ff000;
  v.stack = bytes.data();
  v.stack_size = stack;
  std::vector<uint8_t> out(kMaxMessageSize);
  out.resize(WriteDumpRequest(out.data(), out.size(), v));
  return out;
}

TEST(WireTest, EveryMessageReadsBackAsWritten) {
  uint8_t buf[16];
  Message m;
  std::string error;

  ASSERT_TRUE(ParseMessage(buf, WriteRegister(buf, sizeof buf, 77), &m, &error)) << error;
  EXPECT_EQ(m.type, MessageType::kRegister);
  EXPECT_EQ(m.value, 77u);
  ASSERT_TRUE(ParseMessage(buf, WriteRegistered(buf, sizeof buf, 78), &m, &error)) << error;
  EXPECT_EQ(m.type, MessageType::kRegistered);
  EXPECT_EQ(m.value, 78u);
  ASSERT_TRUE(ParseMessage(buf, WriteDumpDone(buf, sizeof buf, true), &m, &error)) << error;
  EXPECT_EQ(m.type, MessageType::kDumpDone);
  EXPECT_EQ(m.value, 1u);
  ASSERT_TRUE(ParseMessage(buf, WriteUploadRequest(buf, sizeof buf, 9), &m, &error)) << error;
  EXPECT_EQ(m.type, MessageType::kUploadRequest);
  EXPECT_EQ(m.value, 9u);

  const std::vector<uint8_t> dump = DumpRequestBytes(kMaxRegisters, kMaxStackBytes);
  ASSERT_EQ(dump.size(), kMaxMessageSize);
  ASSERT_TRUE(ParseMessage(dump.data(), dump.size(), &m, &error)) << error;
  EXPECT_EQ(m.type, MessageType::kDumpRequest);
  EXPECT_EQ(m.pid, 42u);
  EXPECT_EQ(m.context.tid, 43u);
  EXPECT_EQ(m.context.signal, 11);
  EXPECT_EQ(m.context.signal_code, 1);
  EXPECT_EQ(m.context.fault_address, 0xdeadu);
  EXPECT_EQ(m.context.stack_start, 0x7ff000u);
  EXPECT_EQ(m.context.registers, std::vector<uint64_t>(kMaxRegisters, 0x1122334455667788ull));
  EXPECT_EQ(m.context.stack, std::vector<uint8_t>(kMaxStackBytes, 0xAB));
}

TEST(WireTest, WritersRefuseWhatDoesNotFitOrIsOverTheLimits) {
  uint8_t small[11];
  EXPECT_EQ(WriteRegistered(small, sizeof small, 1), 0u);
  std::vector<uint8_t> big(kMaxMessageSize + 1024);
  DumpRequestView v;
  v.pid = v.tid = 1;
  v.register_count = kMaxRegisters + 1;
  std::vector<uint64_t> regs(kMaxRegisters + 1);
  v.registers = regs.data();
  EXPECT_EQ(WriteDumpRequest(big.data(), big.size(), v), 0u);
}

void Put32(std::vector<uint8_t>* b, size_t at, uint32_t v) { std::memcpy(b->data() + at, &v, 4); }

struct MalformedCase {
  const char* name;
  std::vector<uint8_t> bytes;
};

std::vector<MalformedCase> MalformedCases() {
  std::vector<MalformedCase> cases;
  uint8_t buf[16];
  auto single = [&](size_t n) { return std::vector<uint8_t>(buf, buf + n); };

  cases.push_back({"empty", {}});
  cases.push_back({"short header", {1, 0, 0}});
  auto reg = single(WriteRegister(buf, sizeof buf, 5));
  auto bad = reg;
  bad.pop_back();
  cases.push_back({"payload shorter than its size", bad});
  bad = reg;
  bad.push_back(0);
  cases.push_back({"bytes after the payload", bad});
  bad = reg;
  Put32(&bad, 0, 99);
  cases.push_back({"unknown type", bad});
  bad = reg;
  Put32(&bad, 8, kProtocolVersion + 1);
  cases.push_back({"other protocol version", bad});
  auto done = single(WriteDumpDone(buf, sizeof buf, true));
  Put32(&done, 8, 2);
  cases.push_back({"written flag 2", done});
  auto upload = single(WriteUploadRequest(buf, sizeof buf, 1));
  upload.push_back(0);
  Put32(&upload, 4, 5);
  cases.push_back({"upload request of 5 bytes", upload});

  auto dump = DumpRequestBytes(2, 16);
  bad = dump;
  Put32(&bad, 8 + 32, kMaxRegisters + 1);
  cases.push_back({"too many registers", bad});
  bad = dump;
  Put32(&bad, 8 + 36, kMaxStackBytes + 1);
  cases.push_back({"stack above the limit", bad});
  bad = dump;
  Put32(&bad, 8 + 36, 17);
  cases.push_back({"stack count larger than the bytes", bad});
  bad = dump;
  Put32(&bad, 8 + 32, 0xFFFFFFFF);
  cases.push_back({"register count that would overflow", bad});
  bad = dump;
  Put32(&bad, 8 + 8, 65);
  cases.push_back({"signal 65", bad});
  bad = dump;
  Put32(&bad, 8 + 8, static_cast<uint32_t>(-1));
  cases.push_back({"negative signal", bad});
  bad = dump;
  Put32(&bad, 8, 0);
  cases.push_back({"pid 0", bad});
  bad = std::vector<uint8_t>(dump.begin(), dump.begin() + 8 + 20);
  Put32(&bad, 4, 20);
  cases.push_back({"dump request shorter than its fixed part", bad});
  return cases;
}

TEST(WireTest, MalformedMessagesAreRefused) {
  for (const MalformedCase& c : MalformedCases()) {
    Message m;
    std::string error;
    EXPECT_FALSE(ParseMessage(c.bytes.data(), c.bytes.size(), &m, &error)) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
  }
}

}  // namespace
}  // namespace crashkit
