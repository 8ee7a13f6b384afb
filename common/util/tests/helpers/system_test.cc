/*
 * Tests the system helpers: the shape of GUID text, local-time formatting, the work area from an
 * installed provider, OS facts, and paths beside the program and under the user data folder.
 * AppPathsTest points the program folder at one temporary folder and XDG_DATA_HOME at another. It
 * also resets Config before and after each test, so config.json is read afresh.
 */
#include <cctype>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/util/app_paths.h"
#include "common/util/config.h"
#include "common/util/system_info.h"
#include "platform/work_area.h"
#include "testing/support/scoped_env.h"
#include "testing/support/temp_folder.h"
#include "testing/support/whole_file.h"

namespace {

TEST(NewGuidStringTest, UpperCaseExceptTheThirdGroup) {
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    const std::string g = NewGuidString();
    ASSERT_EQ(g.size(), 36u);
    for (size_t p = 0; p < g.size(); ++p) {
      const char c = g[p];
      // Positions 8, 13, 18 and 23 hold the dashes of the 8-4-4-4-12 layout. Positions 14 to 17,
      // the third group, are the only place where lowercase hex digits are expected.
      if (p == 8 || p == 13 || p == 18 || p == 23) {
        EXPECT_EQ(c, '-') << g;
      } else if (p > 13 && p < 18) {
        EXPECT_TRUE(std::isdigit(c) || (c >= 'a' && c <= 'f')) << g;
      } else {
        EXPECT_TRUE(std::isdigit(c) || (c >= 'A' && c <= 'F')) << g;
      }
    }
    EXPECT_EQ(g[14], '4') << g;
    seen.insert(g);
  }
  // All 100 draws must differ; any duplicate would leave the set smaller than 100.
  EXPECT_EQ(seen.size(), 100u);
}

TEST(FormatIsoTimeTest, FormatsLocalTime) {
  // With the zone forced to UTC, local time equals UTC, so each number of seconds maps to one
  // fixed text.
  testing_support::ScopedTimeZone utc("UTC");
  EXPECT_EQ(FormatIsoTime(0), "1970-01-01T00:00:00");
  EXPECT_EQ(FormatIsoTime(1700000000), "2023-11-14T22:13:20");
}

TEST(WorkAreaTest, ComesFromTheInstalledProvider) {
  auto previous = platform::SetWorkAreaProvider([] {
    return std::optional<platform::WorkArea>(platform::WorkArea{0, 30, 800, 600});
  });
  EXPECT_EQ(GetWorkAreaWidth(), 800);
  EXPECT_EQ(GetWorkAreaHeight(), 600);
  // A provider that reports no work area makes the width read as 0.
  platform::SetWorkAreaProvider([] { return std::optional<platform::WorkArea>(); });
  EXPECT_EQ(GetWorkAreaWidth(), 0);
  // Puts the previous provider back, so later tests do not see these stubs.
  platform::SetWorkAreaProvider(std::move(previous));
}

TEST(SystemFactsTest, OsNameAndVersionShape) {
  EXPECT_EQ(GetOsName(), "Windows");
  const std::string v = GetOsVersion();
  // Exactly two dots means the version has three parts.
  EXPECT_EQ(std::count(v.begin(), v.end(), '.'), 2) << v;
  EXPECT_FALSE(LoadAppTitle().empty());
}

class AppPathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OverrideExeDir(exe_.path());
    Config::ResetForTesting();
  }
  void TearDown() override {
    OverrideExeDir("");
    Config::ResetForTesting();
  }

  testing_support::TempFolder exe_;
  testing_support::TempFolder data_;
  // This member is declared after data_ because members are initialized in declaration order, and
  // data_.path() must already exist when this one is set.
  testing_support::ScopedEnv data_home_{"XDG_DATA_HOME", data_.path()};
};

TEST_F(AppPathsTest, RenderFolderFollowsTheConfiguredVersion) {
  testing_support::WriteWholeFile(exe_ / "config.json", R"({"version": "1.2.3"})");
  // Without a render_1_2_3 folder, the plain render folder is used, with a trailing slash.
  EXPECT_EQ(GetRenderDir(), exe_.path() + "/render/");
  EXPECT_EQ(GetRenderResourcePath("web/index.html"), exe_.path() + "/render/web/index.html");

  // Once the folder named after version 1.2.3, with dots turned into underscores, exists, it is
  // chosen instead and has no trailing slash. A leading slash on the resource name is not doubled.
  std::filesystem::create_directory(exe_ / "render_1_2_3");
  EXPECT_EQ(GetRenderDir(), exe_.path() + "/render_1_2_3");
  EXPECT_EQ(GetRenderResourcePath("/web/preload.js"), exe_.path() + "/render_1_2_3/web/preload.js");
}

TEST_F(AppPathsTest, FoldersBesideTheProgram) {
  EXPECT_EQ(GetExeDir(), exe_.path());
  EXPECT_EQ(GetExeDirUtf8(), exe_.path());
  EXPECT_EQ(GetFlashPluginPath(), exe_.path() + "/pepflashplayer.dll");
}

TEST_F(AppPathsTest, WithoutOverrideTheFolderIsTheProgramsOwn) {
  OverrideExeDir("");
  // With the override cleared, the folder comes from the path of the running executable.
  EXPECT_EQ(GetExeDir(), std::filesystem::canonical("/proc/self/exe").parent_path().string());
}

TEST_F(AppPathsTest, CacheFolderIsCreatedUnderTheUserDataFolder) {
  const std::string expected = data_.path() + "/ZUMOVA/Partitions/zumova";
  EXPECT_EQ(GetCacheDir(), expected);
  // Asking for the cache folder creates it as well as naming it.
  EXPECT_TRUE(std::filesystem::is_directory(expected));
  EXPECT_EQ(GetCacheDirA(), expected);
  EXPECT_EQ(GetCookieStoragePath(), expected);
}

}  // namespace
