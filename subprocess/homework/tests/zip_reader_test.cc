/*
 * Exercises the ZIP reader and its entry-field helpers on archives that the test builder writes
 * into a temporary folder. Most tests use the fixture, which writes the archive, opens a reader
 * rooted at that folder and expects opening to succeed. They then walk entries by index with
 * GetItem or GetItemW, unzip a folder entry, or stream entry data with OpenEntry, ReadEntry and
 * CloseEntry. Other tests call free functions directly: attribute mapping and name escaping. One
 * opens hand-altered archives whose end records disagree.
 */
#include "subprocess/homework/zip_reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <iterator>
#include <string>
#include <vector>

#include "platform/code_page.h"
#include "subprocess/homework/tests/zip_builder.h"
#include "subprocess/homework/zip_entry_fields.h"
#include "testing/support/temp_folder.h"
#include "testing/support/whole_file.h"

namespace {

constexpr time_t kDosTime = 1615714012;  // the builder's DOS date and time, read as UTC

// The default external attributes put a regular-file Unix mode with owner write in the high half,
// so AttributesFromExternal adds only the normal bit. The data is built from the name, so a test
// can work out the expected uncompressed size from the name alone.
TestEntry Entry(std::string name, uint32_t external = 0100644u << 16) {
  TestEntry e;
  e.name = std::move(name);
  e.data = "data of " + e.name;
  e.external_attributes = external;
  return e;
}

class ZipReaderTest : public ::testing::Test {
 protected:
  // Writes the entries to a.zip in the fixture's folder and opens it with that folder as root. The
  // result starts at -1, so the expectation fails unless Open writes 0. The reader can still be
  // null, and callers check it with ASSERT_TRUE.
  std::unique_ptr<ZipReader> OpenArchive(const std::vector<TestEntry>& entries) {
    path_ = dir_ / "a.zip";
    testing_support::WriteWholeFile(path_, BuildZip(entries));
    int result = -1;
    std::unique_ptr<ZipReader> reader =
        ZipReader::Open(ZipSource::OpenFile(path_), dir_.path(), &result);
    EXPECT_EQ(result, 0);
    return reader;
  }

  testing_support::TempFolder dir_;
  std::string path_;
};

TEST_F(ZipReaderTest, AttributesFollowUnixModeAndDosBits) {
  // Traced through AttributesFromExternal: 0100444 << 16 lacks bit 23 (owner write), so read-only
  // is set. 040755 << 16 sets bit 30, the directory bit. 0x10 | 0x20 has a zero high half, so bit
  // 23 is clear and read-only joins directory and archive. In the last case owner write is
  // present, but DOS bit 0x01 still forces read-only.
  struct Case {
    uint32_t external;
    uint32_t attributes;
  } cases[] = {
      {0100644u << 16, kZipAttrNormal},  // rw-r--r--
      {0100444u << 16, kZipAttrNormal | kZipAttrReadOnly},  // no owner write
      {040755u << 16, kZipAttrNormal | kZipAttrDirectory},  // Unix folder
      {0x10 | 0x20, kZipAttrNormal | kZipAttrDirectory | kZipAttrArchive | kZipAttrReadOnly},
      {(0100644u << 16) | 0x01 | 0x02 | 0x04,
       kZipAttrNormal | kZipAttrReadOnly | kZipAttrHidden | kZipAttrSystem},
  };
  for (const Case& c : cases) {
    // Tags any failure with the external value of the case being checked.
    SCOPED_TRACE(c.external);
    EXPECT_EQ(AttributesFromExternal(c.external), c.attributes);
  }
}

TEST_F(ZipReaderTest, ItemsCarryTimesSizesAndTheCount) {
  TestEntry ut_write = Entry("write-only.txt");
  // A non-UT record comes first, so FindExtraRecord must step over it by its size field to reach
  // the UT record. UtRecord's flags of 1 ask for a write time only.
  ut_write.local_extra = std::string(
                             "\x01\x00\x02\x00"
                             "ab",
                             6) +
                         UtRecord(1, {1600000000u});
  TestEntry ut_all = Entry("all.txt");
  // Flags 7 set all three bits, so three times are read in write, access, creation order.
  ut_all.local_extra = UtRecord(7, {1600000000u, 1600000100u, 1600000200u});
  TestEntry ut_claims_too_much = Entry("broken.txt");
  // This UT record's size field claims more bytes than follow it, so FindExtraRecord stops the
  // walk and the entry keeps its DOS time.
  ut_claims_too_much.local_extra = std::string("UT\xff\x00\x01", 5) + "1234";
  std::unique_ptr<ZipReader> reader =
      OpenArchive({Entry("plain.txt"), ut_write, ut_all, ut_claims_too_much});
  ASSERT_TRUE(reader);

  ZipEntry item;
  // Index -1 describes the archive as a whole: index holds the entry count and the name is empty.
  ASSERT_EQ(reader->GetItem(-1, &item), 0);
  EXPECT_EQ(item.index, 4);
  EXPECT_EQ(item.name, "");

  ASSERT_EQ(reader->GetItem(0, &item), 0);
  EXPECT_EQ(item.name, "plain.txt");
  EXPECT_EQ(item.uncompressed_size, std::string("data of plain.txt").size());
  // With no UT record, both the write and the access time come from the DOS date and time.
  EXPECT_EQ(item.last_write_time, kDosTime);
  EXPECT_EQ(item.last_access_time, kDosTime);

  ASSERT_EQ(reader->GetItem(1, &item), 0);
  // Only the write flag was set, so the access and creation times fall back to the DOS time.
  EXPECT_EQ(item.last_write_time, 1600000000);
  EXPECT_EQ(item.last_access_time, kDosTime);
  EXPECT_EQ(item.creation_time, kDosTime);

  ASSERT_EQ(reader->GetItem(2, &item), 0);
  EXPECT_EQ(item.last_write_time, 1600000000);
  EXPECT_EQ(item.last_access_time, 1600000100);
  EXPECT_EQ(item.creation_time, 1600000200);

  ASSERT_EQ(reader->GetItem(3, &item), 0);
  EXPECT_EQ(item.last_write_time, kDosTime);

  // Going back starts again from the first entry.
  ASSERT_EQ(reader->GetItem(0, &item), 0);
  EXPECT_EQ(item.name, "plain.txt");
  // Valid indexes run from -1 to count - 1, so 4 and -2 are both out of range.
  EXPECT_EQ(reader->GetItem(4, &item), kZipBadArgument);
  EXPECT_EQ(reader->GetItem(-2, &item), kZipBadArgument);
}

TEST_F(ZipReaderTest, TheSameIndexTwiceReadsTheArchiveOnce) {
  std::unique_ptr<ZipReader> reader = OpenArchive({Entry("one.txt"), Entry("two.txt")});
  ASSERT_TRUE(reader);
  ZipEntry first;
  ASSERT_EQ(reader->GetItem(0, &first), 0);
  // From here on every read of the archive fails.
  ASSERT_EQ(::truncate(path_.c_str(), 0), 0);

  ZipEntry again;
  // Index 0 again is answered from the record the reader kept, without touching the emptied file.
  // Moving to index 1 needs a read, which fails on the header.
  EXPECT_EQ(reader->GetItem(0, &again), 0);
  EXPECT_EQ(again.name, "one.txt");
  EXPECT_EQ(reader->GetItem(1, &again), kZipItemBadHeader);
}

TEST_F(ZipReaderTest, WideItemsCheckTheirHandle) {
  std::unique_ptr<ZipReader> reader = OpenArchive({Entry("h\xc3\xa9.txt")});
  ASSERT_TRUE(reader);
  ZipEntryW item;
  // A null handle is a bad argument.
  EXPECT_EQ(ZipReader::GetItemW(nullptr, 0, &item), kZipBadArgument);
  ZipReaderHandle other{2, reader.get()};
  // A handle of any kind other than kArchiveReader is refused, even when it points at a real
  // reader.
  EXPECT_EQ(ZipReader::GetItemW(&other, 0, &item), kZipNotAReader);
  ZipReaderHandle handle{ZipReaderHandle::kArchiveReader, reader.get()};
  ASSERT_EQ(ZipReader::GetItemW(&handle, 0, &item), 0);
  EXPECT_EQ(item.name, L"h\u00e9.txt");
}

// UTF-8 when flagged or valid, else GB18030; what neither decodes keeps
// its bytes.
TEST_F(ZipReaderTest, WideNamesFollowTheirEncoding) {
  // Each case gives an entry's raw name bytes, whether its UTF-8 flag is set, and the wide name
  // GetItemW must return. Names that decode neither way are expected exactly as WidenBytes carries
  // them.
  const struct {
    std::string name;
    bool utf8_flag;
    std::wstring text;
  } cases[] = {
      {"h\xc3\xa9.txt", false, L"h\u00e9.txt"},
      {"\xE4\xBD\x9C\xE4\xB8\x9A.txt", true, L"\u4f5c\u4e1a.txt"},
      {"\xC6\xDF\xB8\xF6\xB7\xBF\xBC\xE4.txt", false, L"\u4e03\u4e2a\u623f\u95f4.txt"},
      {"\xD5\\\xD0\xC5.txt", false, L"\u8aa0\u4fe1.txt"},  // 0x5C is part of a character
      {"\xD6\xD0\xCE\xC4", true, platform::WidenBytes("\xD6\xD0\xCE\xC4")},  // wrongly flagged
      {"caf\x82.txt", false, platform::WidenBytes("caf\x82.txt")},
  };
  std::vector<TestEntry> entries;
  // Entries are built in case order, so case i is entry i.
  for (const auto& c : cases) {
    entries.push_back(Entry(c.name));
    entries.back().utf8_name = c.utf8_flag;
  }
  std::unique_ptr<ZipReader> reader = OpenArchive(entries);
  ASSERT_TRUE(reader);
  ZipReaderHandle handle{ZipReaderHandle::kArchiveReader, reader.get()};
  for (size_t i = 0; i < std::size(cases); ++i) {
    ZipEntryW item;
    ASSERT_EQ(ZipReader::GetItemW(&handle, static_cast<int>(i), &item), 0);
    EXPECT_EQ(item.name, cases[i].text) << cases[i].name;
  }
}

// A folder entry of Chinese Windows makes its folder under its characters.
TEST_F(ZipReaderTest, UnzipItemMakesFoldersOfDecodedNames) {
  TestEntry folder = Entry("\xD7\xF7\xD2\xB5\\");  // "作业\" in GBK
  // Empty data and the trailing separator make the entry a folder by its name.
  folder.data.clear();
  std::unique_ptr<ZipReader> reader = OpenArchive({folder});
  ASSERT_TRUE(reader);
  // The target is the decoded name, and the lstat below checks that a real folder, not a link,
  // stands there.
  ASSERT_EQ(reader->UnzipItem(0, dir_ / "作业"), 0);
  struct stat st;
  ASSERT_EQ(::lstat((dir_ / "作业").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

// Bytes that end an entry's name may look like a ZIP64 end locator. With no
// ZIP64 end record where it points, the plain end record decides, unless
// it holds the markers that send a reader to the ZIP64 record.
TEST(ZipOpenTest, ALocatorWithoutItsRecord) {
  const std::string plain = BuildZip({Entry(std::string("PK\x06\x07", 4) + "_lesson_notes.md")});
  std::string counts_marked = plain;
  // Taking the plain end record as the last 22 bytes, offset 8 starts its two 16-bit entry counts.
  // Both are set to all ones, the marker that points a reader to the ZIP64 record.
  counts_marked.replace(counts_marked.size() - 22 + 8, 4, "\xFF\xFF\xFF\xFF");
  const struct {
    const char* label;
    std::string archive;
    int result;
  } cases[] = {
      {"a consistent plain end record", plain, kZipOk},
      {"its entry counts marked as in the ZIP64 record", counts_marked, kZipBadArchive},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    testing_support::TempFolder dir;
    testing_support::WriteWholeFile(dir / "a.zip", c.archive);
    // The result starts nonzero, so success has to be written by Open.
    int result = 1;
    std::unique_ptr<ZipReader> reader =
        ZipReader::Open(ZipSource::OpenFile(dir / "a.zip"), dir.path(), &result);
    EXPECT_EQ(result, c.result);
    // A reader comes back exactly when opening succeeds.
    EXPECT_EQ(reader != nullptr, c.result == kZipOk);
  }
}

TEST_F(ZipReaderTest, EntriesStreamInBlocksAndCheckTheirCrc) {
  TestEntry big = Entry("big.bin");
  big.data.clear();
  // 100000 bytes span many 1000-byte blocks, and the pattern varies with i, so a dropped or
  // reordered block changes the output.
  for (int i = 0; i < 100000; ++i) big.data += static_cast<char>((i * 7919) >> 3);
  TestEntry bad = Entry("bad.txt");
  // A wrong CRC only shows once all the data has been read, at CloseEntry.
  bad.crc = 0xdeadbeef;
  std::unique_ptr<ZipReader> reader = OpenArchive({big, bad});
  ASSERT_TRUE(reader);

  ASSERT_EQ(reader->OpenEntry(), 0);
  std::string out;
  char block[1000];
  for (int n; (n = reader->ReadEntry(block, sizeof(block))) > 0;) out.append(block, n);
  EXPECT_EQ(out, big.data);
  EXPECT_EQ(reader->CloseEntry(), 0);

  ASSERT_EQ(reader->GoToNextEntry(), 0);
  ASSERT_EQ(reader->OpenEntry(), 0);
  while (reader->ReadEntry(block, sizeof(block)) > 0) {
  }
  EXPECT_EQ(reader->CloseEntry(), kZipCrcMismatch);
  // After CloseEntry no entry is open, so reading answers kZipNoEntry.
  EXPECT_EQ(reader->ReadEntry(block, sizeof(block)), kZipNoEntry);
}

TEST(ZipNameTest, EscapingNames) {
  // Traced through EntryNameEscapes: "a..b/c" holds ".." but neither "../" nor a ".." component.
  // "a/.." escapes by its last component, "C:x" by ':' as its second character, and "a..\\b" by
  // holding "..\".
  const struct {
    const char* name;
    bool escapes;
  } cases[] = {
      {"story.html", false}, {"a/b/c.js", false}, {"a..b/c", false},   {"./a", false},
      {"../x", true},        {"..\\x", true},     {"a/../../x", true}, {"a/..", true},
      {"..", true},          {"/etc/x", true},    {"\\x", true},       {"C:x", true},
      {"a..\\b", true},
  };
  for (const auto& c : cases) EXPECT_EQ(EntryNameEscapes(c.name), c.escapes) << c.name;
  // The string is built with its length so the zero byte is kept; that byte alone makes an
  // otherwise relative name escape.
  EXPECT_TRUE(EntryNameEscapes(std::string("a\0/b", 4)));
}

}  // namespace
