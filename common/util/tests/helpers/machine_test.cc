/*
 * Tests the machine id, the adapter listing and the machine description helpers. The machine id
 * fixture swaps the adapter list source for a lambda that counts calls, appends the prepared
 * adapters and returns a prepared result, so each test controls what GetMachineId sees.
 * ResetMachineIdForTesting clears the kept id between cases.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/util/machine_id.h"
#include "common/util/machine_info.h"

namespace {

AdapterInfo Adapter(const std::string& mac) {
  AdapterInfo a;
  a.mac = mac;
  return a;
}

class MachineIdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetMachineIdForTesting();
    SetAdapterListSourceForTesting([this](std::vector<AdapterInfo>* list) {
      ++calls_;
      for (const auto& a : adapters_) list->push_back(a);
      return result_;
    });
  }
  void TearDown() override {
    SetAdapterListSourceForTesting(nullptr);
    ResetMachineIdForTesting();
  }

  std::vector<AdapterInfo> adapters_;
  int result_ = 0;
  int calls_ = 0;
};

TEST_F(MachineIdTest, TheLastAdapterWinsAndIsKept) {
  adapters_ = {Adapter("aa-aa-aa-aa-aa-aa"), Adapter("bb-bb-bb-bb-bb-bb")};
  // The id is the last adapter's address and is kept: a later list is never asked for, so the
  // source runs once.
  EXPECT_EQ(GetMachineId(), "bb-bb-bb-bb-bb-bb");
  adapters_ = {Adapter("cc-cc-cc-cc-cc-cc")};
  EXPECT_EQ(GetMachineId(), "bb-bb-bb-bb-bb-bb");
  EXPECT_EQ(calls_, 1);

  // The next process start without B gets A's address.
  ResetMachineIdForTesting();
  adapters_ = {Adapter("aa-aa-aa-aa-aa-aa")};
  EXPECT_EQ(GetMachineId(), "aa-aa-aa-aa-aa-aa");
}

TEST_F(MachineIdTest, NoAdapterGivesEmptyAndTheNextCallTriesAgain) {
  // An empty list is not kept, so the second call asks the source again.
  EXPECT_EQ(GetMachineId(), "");
  adapters_ = {Adapter("01-02-03-04-05-06")};
  EXPECT_EQ(GetMachineId(), "01-02-03-04-05-06");
  EXPECT_EQ(calls_, 2);
}

TEST_F(MachineIdTest, AnUnreadableListGivesUnknownForGood) {
  for (int failure : {1, -1}) {
    ResetMachineIdForTesting();
    result_ = failure;
    // Any nonzero result, 1 or -1, gives "unknown" and keeps it, even once a valid adapter
    // appears.
    EXPECT_EQ(GetMachineId(), "unknown");
    result_ = 0;
    adapters_ = {Adapter("01-02-03-04-05-06")};
    EXPECT_EQ(GetMachineId(), "unknown");
    adapters_.clear();
  }
}

TEST(AdapterListTest, TheSystemListHasNoLoopbackAndWellFormedAddresses) {
  std::vector<AdapterInfo> list;
  ASSERT_EQ(GetAdapterInfoList(&list), 0);
  for (const AdapterInfo& a : list) {
    EXPECT_NE(a.name, "lo");
    // Each address has 17 characters with '-' at positions 2, 5, 8, 11 and 14 and no uppercase A
    // to F, and the adapter named lo is left out.
    ASSERT_EQ(a.mac.size(), 17u) << a.mac;
    for (size_t i = 2; i < 17; i += 3) EXPECT_EQ(a.mac[i], '-');
    EXPECT_EQ(a.mac.find_first_of("ABCDEF"), std::string::npos);
  }
}

TEST(MachineDescriptionTest, JoinsTheTextsMemoryAndWorkArea) {
  MachineFacts none;
  none.memory_bytes = 512ull * 1048576 + 1048575;
  none.work_area_width = 800;
  none.work_area_height = 600;
  // Seven text fields, memory in whole megabytes and the work area are joined by "--". Empty texts
  // leave bare separators, and 512 MB plus 1048575 bytes still rounds down to 512MB.
  EXPECT_EQ(BuildMachineDescription(none), "--------------512MB--800x600");

  MachineFacts full = none;
  full.system_manufacturer = "M";
  full.system_family = "F";
  full.system_product_name = "P";
  full.baseboard_manufacturer = "BM";
  full.baseboard_product = "BP";
  full.baseboard_version = "BV";
  full.processor_name = "CPU";
  full.memory_bytes = 16ull << 30;
  // 16 << 30 bytes is 16384 MB.
  EXPECT_EQ(BuildMachineDescription(full), "M--F--P--BM--BP--BV--CPU--16384MB--800x600");
}

TEST(MachineDescriptionTest, ReportsUnderMachineInfo) {
  std::string id, sender;
  ReportMachineInfo([&](const std::string& e, const std::string& s) {
    id = e;
    sender = s;
  });
  EXPECT_EQ(id, "machine_info");
  EXPECT_NE(sender.find("MB--"), std::string::npos) << sender;
}

TEST(RegReadStringTest, UnknownValuesLeaveTheOutputUnchanged) {
  std::string out = "kept";
  EXPECT_EQ(RegReadString(RegistryRoot::kLocalMachine, kBiosKey, "NoSuchValue", &out), 0);
  EXPECT_EQ(RegReadString(RegistryRoot::kLocalMachine, "SOFTWARE\\Other", "SystemFamily", &out), 0);
  // Both lookups return 0 and leave the output string as it was.
  EXPECT_EQ(out, "kept");
}

}  // namespace
