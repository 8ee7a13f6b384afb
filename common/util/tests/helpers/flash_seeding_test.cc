/*
 * Tests the seeding of Flash shared objects. The fixture points the executable folder and
 * XDG_DATA_HOME at temporary folders, builds the cache and settings paths the seeder uses under
 * the data folder, and records each reported event and value. Seeding copies the executable's sys
 * folder into the settings path and clears older data from the cache.
 */
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/util/app_paths.h"
#include "common/util/flash_seeding.h"
#include "testing/support/scoped_env.h"
#include "testing/support/temp_folder.h"
#include "testing/support/whole_file.h"

namespace {

namespace fs = std::filesystem;

class FlashSeedingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OverrideExeDir(exe_.path());
    cache_ = data_.path() + "/ZUMOVA/Partitions/zumova";
    settings_ = cache_ +
                "/Pepper Data/Shockwave Flash/WritableRoot/#SharedObjects/NTL6SET6/"
                "macromedia.com/support/flashplayer";
  }
  void TearDown() override { OverrideExeDir(""); }
  void Seed() {
    // Reports are kept in the order the seeder makes them, for the tests to check.
    SeedFlashSharedObjects(
        [this](const std::string& e, const std::string& s) { reports_.emplace_back(e, s); });
  }

  testing_support::TempFolder exe_;
  testing_support::TempFolder data_;
  testing_support::ScopedEnv data_home_{"XDG_DATA_HOME", data_.path()};
  std::string cache_;
  std::string settings_;
  std::vector<std::pair<std::string, std::string>> reports_;
};

TEST_F(FlashSeedingTest, ReplacesOldDataWithACopyOfSys) {
  fs::create_directories(exe_ / "sys");
  testing_support::WriteWholeFile(exe_ / "sys/settings.sol", "s");
  fs::create_directories(cache_ + "/Pepper Data/old");
  testing_support::WriteWholeFile(cache_ + "/Pepper Data/old/stale", "x");

  Seed();
  EXPECT_TRUE(reports_.empty());
  EXPECT_EQ(testing_support::ReadWholeFile(settings_ + "/sys/settings.sol"), "s");
  // Old data elsewhere under Pepper Data is gone after a successful seed.
  EXPECT_FALSE(fs::exists(cache_ + "/Pepper Data/old"));
}

TEST_F(FlashSeedingTest, MissingSysGivesAnEmptyFolderAndNoReport) {
  Seed();
  EXPECT_TRUE(reports_.empty());
  EXPECT_TRUE(fs::is_directory(settings_ + "/sys"));
  EXPECT_TRUE(fs::is_empty(settings_ + "/sys"));
}

TEST_F(FlashSeedingTest, OldDataThatCannotBeRemovedOrMovedReports183) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  fs::create_directories(exe_ / "sys");
  fs::create_directories(settings_ + "/sys");
  // Neither the settings folder's entries nor "Pepper Data" itself can go.
  ::chmod(settings_.c_str(), 0555);
  ::chmod(cache_.c_str(), 0555);
  // With both folders read-only and a sys folder already in place, seeding gives exactly one
  // flash_copy_fail report with the value 183.
  Seed();
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_EQ(reports_[0], std::make_pair(std::string("flash_copy_fail"), std::string("183")));
}

}  // namespace
