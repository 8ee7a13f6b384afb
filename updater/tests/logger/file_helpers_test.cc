/*
 * Exercises the path and folder helpers and the copy-data record type against real temporary
 * folders, checking return codes (0 for success, -1 for failure, or an entry count) and what
 * happens to output parameters. The listing and deletion tests build small trees with symbolic
 * links. They show that a link is reported as a non-folder and is never entered. Deletion is
 * checked through the debug print lines it emits, captured by DebugLogCapture. The copy-data tests
 * pin how the byte count is derived from text and how text is read back from a record.
 */
#include "updater/file_helpers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "testing/support/debug_log_capture.h"
#include "testing/support/temp_folder.h"
#include "updater/copy_data.h"
#include "updater/logger.h"
#include "updater/tests/support/renovix_test_util.h"

namespace {

using renovix_test::WriteFile;
using testing_support::DebugLogCapture;
using testing_support::TempFolder;

// Empty input returns -1 and leaves the output untouched. A path that already ends in either '/'
// or '\\' is copied as is; otherwise one '/' is appended, so "/opt/app" becomes "/opt/app/".
// JoinPath is checked to put exactly one separator between its parts.
TEST(EnsureTrailingSlash, KeepsEitherSeparatorAddsOneOtherwise) {
  std::string out = "unchanged";
  EXPECT_EQ(helper::EnsureTrailingSlash("", &out), -1);
  EXPECT_EQ(out, "unchanged");
  EXPECT_EQ(helper::EnsureTrailingSlash("/opt/app/", &out), 0);
  EXPECT_EQ(out, "/opt/app/");
  EXPECT_EQ(helper::EnsureTrailingSlash("C:\\app\\", &out), 0);
  EXPECT_EQ(out, "C:\\app\\");
  EXPECT_EQ(helper::EnsureTrailingSlash("/opt/app", &out), 0);
  EXPECT_EQ(out, "/opt/app/");
  EXPECT_EQ(helper::JoinPath("/a", "b"), "/a/b");
}

// The path is cut at its last separator of either kind, but only when that separator is past index
// 0. A name directly under the root has its only separator at index 0 and fails with -1, as does a
// path with no separator at all.
TEST(SplitPath, LastSeparatorBeyondTheFirstCharacter) {
  struct Case {
    const char* path;
    int result;
    const char* folder;
    const char* name;
  } cases[] = {
      {"/usr/bin/zumova", 0, "/usr/bin", "zumova"},
      {"C:\\Program Files\\zumova.exe", 0, "C:\\Program Files", "zumova.exe"},
      {"\\x/y", 0, "\\x", "y"},  // "\" first: the last "/" is taken
      {"/zumova", -1, "keep", "keep"},
      {"zumova", -1, "keep", "keep"},
  };
  for (const Case& c : cases) {
    // Both outputs start as "keep" so that each failing case can show that neither output was
    // written.
    std::string folder = "keep", name = "keep";
    EXPECT_EQ(helper::SplitPath(c.path, &folder, &name), c.result) << c.path;
    EXPECT_EQ(folder, c.folder) << c.path;
    EXPECT_EQ(name, c.name) << c.path;
  }
}

// Only the name part is checked; the folder part depends on where the test binary runs from.
TEST(SplitModulePath, NamesTheRunningProgram) {
  std::string folder, name;
  ASSERT_EQ(helper::SplitModulePath(&folder, &name), 0);
  EXPECT_EQ(name, "renovix_logger_test");
}

// A longer name that starts with a shorter one is greater than it, and equal names are not
// greater. This makes the comparator a strict ordering that a sort can use.
TEST(DirEntryNameGreater, ComparesUtf16UnitsLongerWinsOnEqualPrefix) {
  // Both entries are built as non-folders, so only the names differ.
  auto greater = [](const std::string& a, const std::string& b) {
    return helper::DirEntryNameGreater({false, a}, {false, b});
  };
  EXPECT_TRUE(greater("ab", "a"));
  EXPECT_FALSE(greater("a", "ab"));
  EXPECT_FALSE(greater("a", "a"));
  // The first differing unit decides before length does: 'b' beats 'a', so "b" is greater than
  // "ab".
  EXPECT_TRUE(greater("b", "ab"));
  EXPECT_TRUE(greater("a", "B"));  // code units, not letters
  // U+FF21 sorts above a character outside the basic plane in UTF-16
  // (surrogates D800..DFFF), though its UTF-8 bytes sort below.
  EXPECT_TRUE(greater("\xEF\xBC\xA1", "\xF0\x9F\x98\x80"));
}

// Builds s/f plus s/link, which points at a sibling folder that holds a file. A recursive listing
// of s must still count exactly two entries, so the link's target is not descended into.
TEST(ListDirectory, RecursiveListingNamesSubPathsAndNeverFollowsLinks) {
  TempFolder dir;
  mkdir((dir / "s").c_str(), 0700);
  WriteFile(dir / "s/f", "x");
  mkdir((dir / "elsewhere").c_str(), 0700);
  WriteFile(dir / "elsewhere/secret", "x");
  // symlink takes the target first and the link to create second.
  symlink((dir / "elsewhere").c_str(), (dir / "s/link").c_str());

  std::vector<helper::DirEntry> entries;
  EXPECT_EQ(helper::ListDirectory(dir / "s", &entries, true), 2);
  // These checks do not rely on the listing order, so the entries are sorted by name before they
  // are indexed.
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.name < b.name; });
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "f");
  EXPECT_EQ(entries[1].name, "link");
  // A link that points at a folder is not flagged as a directory.
  EXPECT_FALSE(entries[1].isDirectory);

  entries.clear();
  // From the top the entries are s, s/f, s/link, elsewhere and elsewhere/secret, giving 5. Entries
  // below the top are named by their path relative to the listed folder.
  EXPECT_EQ(helper::ListDirectory(dir.path(), &entries, true), 5);
  auto at = [&](const std::string& name) {
    return std::find_if(entries.begin(), entries.end(),
                        [&](const auto& e) { return e.name == name; });
  };
  ASSERT_NE(at("s"), entries.end());
  EXPECT_TRUE(at("s")->isDirectory);
  ASSERT_NE(at("s/f"), entries.end());
  EXPECT_LT(at("s"), at("s/f"));  // the folder comes before its contents

  // An empty path and a missing folder both give -1.
  EXPECT_EQ(helper::ListDirectory("", &entries, false), -1);
  EXPECT_EQ(helper::ListDirectory(dir / "missing", &entries, false), -1);
}

// The tree under w holds files at two levels plus a link up to the temporary root. Deletion must
// empty w, which then lists 0 entries but still exists, and must leave "kept" beside it intact, so
// the link is removed rather than followed.
TEST(DeleteDirectoryContents, RemovesTreePrintsEachFileAndSparesLinkTargets) {
  TempFolder dir;
  mkdir((dir / "w").c_str(), 0700);
  mkdir((dir / "w/sub").c_str(), 0700);
  WriteFile(dir / "w/a", "1");
  WriteFile(dir / "w/sub/b", "2");
  WriteFile(dir / "kept", "3");
  symlink(dir.path().c_str(), (dir / "w/up").c_str());

  DebugLogCapture out;
  // The second argument asks for recursion into sub-folders.
  EXPECT_EQ(helper::DeleteDirectoryContents(dir / "w", true), 0);
  std::vector<helper::DirEntry> left;
  EXPECT_EQ(helper::ListDirectory(dir / "w", &left, true), 0);
  EXPECT_EQ(renovix_test::ReadFile(dir / "kept"), "3");
  // Each deleted file produces a debug print, after the fixed prefix, of the form "delete file
  // <result> path:<full path> errno:<errno>"; here the result is 1 and errno is 0.
  EXPECT_TRUE(out.ContainsPart("ZUMOVA:delete file 1 path:" + dir.path() + "/w/a errno:0"));
  EXPECT_TRUE(out.ContainsPart("ZUMOVA:delete file 1 path:" + dir.path() + "/w/sub/b errno:0"));
  EXPECT_EQ(helper::DeleteDirectoryContents("", true), -1);
  EXPECT_EQ(helper::DeleteDirectoryContents(dir / "missing", true), -1);
}

// Without recursion an empty sub-folder is removed, but a non-empty one keeps its contents. The
// call still returns 0.
TEST(DeleteDirectoryContents, WithoutRecursionAFullSubFolderStays) {
  TempFolder dir;
  mkdir((dir / "full").c_str(), 0700);
  WriteFile(dir / "full/x", "1");
  mkdir((dir / "empty").c_str(), 0700);
  EXPECT_EQ(helper::DeleteDirectoryContents(dir.path(), false), 0);
  struct stat st {};
  EXPECT_EQ(stat((dir / "full/x").c_str(), &st), 0);
  // stat failing shows that the empty folder is gone.
  EXPECT_NE(stat((dir / "empty").c_str(), &st), 0);
}

// A record made from text stores the id in dwData, and cbData counts the terminating zero, so
// "hello" gives 6. Empty text gives size 0 and a null data pointer.
TEST(CopyDataRecord, LengthCountsTheZeroEmptyTextHasNoData) {
  helper::CopyDataRecord five(4, "hello");
  EXPECT_EQ(five.data().dwData, 4u);
  EXPECT_EQ(five.data().cbData, 6u);
  EXPECT_EQ(helper::TextOfCopyData(five.data()), "hello");
  helper::CopyDataRecord empty(8, "");
  EXPECT_EQ(empty.data().cbData, 0u);
  EXPECT_EQ(empty.data().lpData, nullptr);
  EXPECT_EQ(helper::TextOfCopyData(empty.data()), "");
  // Reading stops at the first zero within cbData, so the six bytes "ab\0cd" read back as "ab".
  const char inner_zero[] = "ab\0cd";
  helper::CopyData raw{1, 6, inner_zero};
  EXPECT_EQ(helper::TextOfCopyData(raw), "ab");
  // With no zero inside the byte count, exactly cbData bytes are returned.
  const char no_zero[] = {'x', 'y'};
  helper::CopyData unterminated{1, 2, no_zero};
  EXPECT_EQ(helper::TextOfCopyData(unterminated), "xy");
}

}  // namespace
