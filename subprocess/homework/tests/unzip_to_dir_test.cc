/*
 * Tests UnzipToDir on archives built in memory with the zip_builder helpers, and on archives
 * packed by the system's zip tool. Each test checks the code returned (0, -1 when the archive
 * cannot be opened, or a kZipItem* code) and what is left on disk under the target. The Cases()
 * table covers stored and deflated data, names that try to climb out of the target, size and ratio
 * caps, inconsistent records, ZIP64 and the decoding of names. Separate tests cover names that
 * collide after decoding, whole-archive limits, links in the target, running short of threads or
 * memory, entry times and counts above 65535.
 */
#include "subprocess/homework/unzip_to_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utime.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "include/base/cef_logging.h"
#include "subprocess/homework/tests/scarce_resources.h"
#include "subprocess/homework/tests/zip_builder.h"
#include "subprocess/homework/zip_types.h"
#include "testing/support/temp_folder.h"
#include "testing/support/whole_file.h"

namespace {

// A Unix file mode sits in the upper 16 bits of a ZIP entry's external attributes: 040755 is a
// directory with rwxr-xr-x, and 0120777 is a symbolic link.
constexpr uint32_t kDirectoryMode = 040755u << 16;
constexpr uint32_t kSymlinkMode = 0120777u << 16;

// A directory entry is an empty stored entry. Its attributes can be overridden so a case can test
// other ways a folder is recognized: a trailing slash with no mode, or the 0x10 attribute bit.
TestEntry Folder(std::string name, uint32_t attributes = kDirectoryMode) {
  TestEntry e = Stored(std::move(name), "");
  e.external_attributes = attributes;
  return e;
}

// Takes the entry by value, so the change applies to this copy only.
template <typename F>
TestEntry With(TestEntry e, F change) {
  change(e);
  return e;
}

TestEntry AsZip64(TestEntry e) {
  e.zip64 = true;
  return e;
}

// Builds n short lines of repetitive text; the result deflates well and grows with n.
std::string Html(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += "<p>line " + std::to_string(i) + " of the story</p>\n";
  return text;
}

// Bytes that do not deflate, as a photo's.
std::string Noise(size_t size) {
  std::string bytes(size, '\0');
  uint32_t seed = 12345;
  // Each byte takes bits 24 to 31 of a linear congruential state that starts from a fixed seed.
  // Two calls of the same size therefore give the same bytes, which the "moderate as a whole" case
  // relies on when it builds Noise(5 << 20) once for the archive and again for the expected file.
  for (char& c : bytes) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);
  return bytes;
}

// lstat does not follow links, so a symbolic link to a regular file does not count here; this
// helper, IsRealFolder and Exists all see the link itself.
bool IsRegularFile(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsRealFolder(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// A name whose last 20 bytes begin with a ZIP64 end locator's signature:
// as the last entry's, it puts that signature where a locator would be.
std::string LocatorInName() { return std::string("PK\x06\x07", 4) + "_lesson_notes.md"; }

// One archive, what UnzipToDir answers for it, and what it leaves on disk.
// Paths are relative to the test's folder; the target is "out".
struct UnzipCase {
  // Shown by SCOPED_TRACE, so a failing check names its case.
  const char* label;
  // Receives the test's folder, so a case can put an absolute path into an entry name.
  std::function<std::string(const std::string& test_dir)> archive;
  // The code UnzipToDir must return.
  int result;
  // Paths below the test folder that must be regular files with exactly these bytes.
  std::vector<std::pair<std::string, std::string>> files;
  // Paths that must be real folders, not links.
  std::vector<std::string> folders;
  // Paths that must not exist at all, not even as a dangling link. Some are outside "out", which
  // checks that nothing escaped the target.
  std::vector<std::string> absent;
};

// The table keeps one case per paragraph, which the formatter would spread a field a line.
// clang-format off
const std::vector<UnzipCase>& Cases() {
  // Built once on first use. The table holds several megabytes of expected bytes.
  static const std::vector<UnzipCase> cases = {
      {"stored and deflated entries come out byte for byte",
       [](const std::string&) {
         return BuildZip({Stored("story.html", Html(50)), Deflated("js/app.js", Html(400)),
                          Deflated("img/bin.dat", std::string("\0\1\2\xff\xfe", 5))});
       },
       0,
       {{"out/story.html", Html(50)},
        {"out/js/app.js", Html(400)},
        {"out/img/bin.dat", std::string("\0\1\2\xff\xfe", 5)}},
       {"out/js", "out/img"},
       {}},
      {"an archive of nothing but its end record cannot be opened",
       [](const std::string&) { return BuildZip({}); }, -1, {}, {}, {"out/story.html"}},
      {"zero-length entries, stored and deflated, are empty files",
       [](const std::string&) { return BuildZip({Stored("a.txt", ""), Deflated("b.txt", "")}); },
       0, {{"out/a.txt", ""}, {"out/b.txt", ""}}, {}, {}},
      {"directory entries make their folders and nothing else",
       [](const std::string&) {
         // The three folders are marked three ways: a trailing slash with a directory mode, a
         // trailing slash with no attributes, and no slash with the 0x10 attribute. "a" and "b"
         // must not appear beside "out".
         return BuildZip({Folder("a/b/"), Folder("c/", 0), Folder("d", 0x10)});
       },
       0, {}, {"out/a", "out/a/b", "out/c", "out/d"}, {"a", "b"}},
      {"an entry whose bytes miss their CRC-32 is not kept; the walk goes on",
       [](const std::string&) {
         // The stored CRC does not match the data. The case expects kZipItemIoError, no bad.txt,
         // and good.txt still written after it.
         return BuildZip({With(Deflated("bad.txt", Html(20)), [](TestEntry& e) { e.crc = 1234; }),
                          Stored("good.txt", "fine")});
       },
       kZipItemIoError, {{"out/good.txt", "fine"}}, {}, {"out/bad.txt"}},
      {"an archive cut short has no end record",
       [](const std::string&) {
         std::string zip = BuildZip({Deflated("story.html", Html(30))});
         // Dropping the last 10 bytes cuts into the 22-byte end record, so no end record is found
         // and the archive cannot be opened (-1).
         return zip.substr(0, zip.size() - 10);
       },
       -1, {}, {}, {"out/story.html"}},
      {"an entry whose data ends before its announced size is not kept",
       [](const std::string&) {
         // The recorded compressed size is half the real deflate stream, so inflating runs out of
         // input before the announced uncompressed size is reached.
         const uint32_t cut = static_cast<uint32_t>(RawDeflate(Html(300)).size() / 2);
         return BuildZip({With(Deflated("short.html", Html(300)),
                               [cut](TestEntry& e) { e.compressed_size = cut; })});
       },
       kZipItemIoError, {}, {}, {"out/short.html"}},
      {"names that climb out are skipped and the walk goes on",
       [](const std::string&) {
         // Four ways of climbing out: "../", "..\", a ".." past the top after a folder, and a name
         // that resolves to the folder above. All are skipped without failing the archive, and
         // "a/.." does not even create "out/a".
         return BuildZip({Stored("../evil.txt", "x"), Stored("..\\evil2.txt", "x"),
                          Stored("a/../../evil3.txt", "x"), Stored("a/..", "x"),
                          Stored("good.txt", "kept")});
       },
       0, {{"out/good.txt", "kept"}}, {}, {"evil.txt", "evil2.txt", "evil3.txt", "out/a"}},
      {"absolute names and drive names are skipped",
       [](const std::string& dir) {
         // The first name is an absolute path into the test's own folder, so the absent "abs.txt"
         // checks that nothing was written there.
         return BuildZip({Stored(dir + "/abs.txt", "x"), Stored("\\abs2.txt", "x"),
                          Stored("C:drive.txt", "x"), Stored("good.txt", "kept")});
       },
       0, {{"out/good.txt", "kept"}}, {}, {"abs.txt", "out/C:drive.txt", "out/abs2.txt"}},
      {"backslashes separate folders",
       [](const std::string&) { return BuildZip({Deflated("css\\site\\main.css", "body{}")}); },
       0, {{"out/css/site/main.css", "body{}"}}, {"out/css/site"}, {"out/css\\site\\main.css"}},
      {"a symbolic-link entry is written as a plain file, never as a link",
       [](const std::string&) {
         // The link's text becomes the file's bytes. IsRegularFile uses lstat, so a link created
         // instead would fail the check.
         return BuildZip({With(Stored("link", "/etc/passwd"),
                               [](TestEntry& e) { e.external_attributes = kSymlinkMode; })});
       },
       0, {{"out/link", "/etc/passwd"}}, {}, {}},
      {"an entry that inflates far beyond its compressed size is refused",
       [](const std::string&) {
         // 4 MiB of zeros deflate to a tiny fraction of their size. The entry is refused as
         // kZipItemNotWritable, and the stored entry after it is still written.
         return BuildZip(
             {Deflated("bomb.bin", std::string(4 << 20, '\0')), Stored("ok.txt", "ok")});
       },
       kZipItemNotWritable, {{"out/ok.txt", "ok"}}, {}, {"out/bomb.bin"}},
      {"entries of 1 MiB or less that together inflate far beyond the archive write nothing",
       [](const std::string&) {
         // Three 1 MiB entries of zeros each stay within the per-entry size, but together they
         // inflate far beyond the archive's size. The case expects none of them written, not even
         // the first.
         std::vector<TestEntry> entries;
         for (int i = 0; i < 3; ++i)
           entries.push_back(Deflated(std::to_string(i) + ".bin", std::string(1 << 20, '\0')));
         return BuildZip(entries);
       },
       kZipItemNotWritable, {}, {}, {"out/0.bin", "out/1.bin", "out/2.bin"}},
      {"a very compressible start does not refuse an archive that is moderate as a whole",
       [](const std::string&) {
         // The 5 MiB of Noise do not compress, so the archive itself is over 5 MiB and about 6 MiB
         // of output is moderate next to it, despite the first entry's high ratio.
         return BuildZip({Deflated("zeros.bin", std::string(1 << 20, '\0')), Stored("one.txt", "1"),
                          Stored("photo.jpg", Noise(5 << 20))});
       },
       0,
       {{"out/zeros.bin", std::string(1 << 20, '\0')},
        {"out/one.txt", "1"},
        {"out/photo.jpg", Noise(5 << 20)}},
       {}, {}},
      {"central entries sharing one local record end the walk",
       [](const std::string&) {
         // The second central record points at offset 0, the first entry's local record. The first
         // entry is written, then the walk stops with kZipItemBadHeader before after.txt.
         return BuildZip({Stored("page.html", Html(5)),
                          With(Stored("page.html", Html(5)),
                               [](TestEntry& e) { e.central_only_at = 0; }),
                          Stored("after.txt", "a")});
       },
       kZipItemBadHeader, {{"out/page.html", Html(5)}}, {}, {"out/after.txt"}},
      {"a local record nested in another entry's data ends the walk",
       [](const std::string&) {
         const std::string inner = LocalRecords({Stored("inner.txt", "hidden")});
         return BuildZip({Stored("outer.bin", inner),
                          With(Stored("inner.txt", "hidden"), [](TestEntry& e) {
                            // 30 bytes of fixed local header plus the 9 bytes of "outer.bin"
                            // (sizeof counts the NUL, hence the - 1) is where outer.bin's stored
                            // data begins, which is exactly where the nested local record of
                            // inner.txt sits.
                            e.central_only_at = 30 + sizeof("outer.bin") - 1;
                          })});
       },
       kZipItemBadHeader, {{"out/outer.bin", LocalRecords({Stored("inner.txt", "hidden")})}}, {},
       {"out/inner.txt"}},
      {"a local header naming another file than its central header ends the walk",
       [](const std::string&) {
         // The local header names "b.txt" while the central one names "a.txt". Neither is written,
         // and the walk ends before c.txt.
         return BuildZip({With(Stored("a.txt", "x"), [](TestEntry& e) { e.local_name = "b.txt"; }),
                          Stored("c.txt", "c")});
       },
       kZipItemBadHeader, {}, {}, {"out/a.txt", "out/b.txt", "out/c.txt"}},
      {"a name written twice ends with the later entry's bytes",
       [](const std::string&) {
         // The first entry is 16 MiB and the second only 5 bytes. The file must hold just "later",
         // so the second write replaced the first rather than writing over its start.
         return BuildZip({Stored("same.txt", std::string(16 << 20, 'e')),
                          Stored("same.txt", "later")});
       },
       0, {{"out/same.txt", "later"}}, {}, {}},
      {"a file where a later entry needs a folder stays that file",
       [](const std::string&) {
         // "a" is written as a 3 MiB file, so "a/b.txt" has no folder to go in. The case expects
         // kZipItemNotWritable and "a" kept as it was.
         return BuildZip({Stored("a", std::string(3 << 20, 'f')), Stored("a/b.txt", "b")});
       },
       kZipItemNotWritable, {{"out/a", std::string(3 << 20, 'f')}}, {}, {"out/a/b.txt"}},
      {"the first failure in archive order is the result",
       [](const std::string&) {
         // Both entries fail, for different reasons. The CRC failure comes first in the archive,
         // so its kZipItemIoError is the result rather than the bomb's kZipItemNotWritable.
         return BuildZip({With(Deflated("bad.txt", Html(20000)), [](TestEntry& e) { e.crc = 1; }),
                          Deflated("bomb.bin", std::string(4 << 20, '\0'))});
       },
       kZipItemIoError, {}, {}, {"out/bad.txt", "out/bomb.bin"}},
      {"an entry holding more bytes than it announces is a bad entry",
       [](const std::string&) {
         // Inflated in one piece, inflated in steps, and stored.
         auto announce = [](TestEntry e, size_t size) {
           // The announced size is smaller than the data, and the CRC is taken over the announced
           // prefix only. The prefix therefore checks out, and only the surplus bytes show the
           // entry is bad.
           e.uncompressed_size = static_cast<uint32_t>(size);
           e.crc = Crc32(e.data.substr(0, size));
           return e;
         };
         // Three shapes of surplus: a small deflated entry announced at 100 bytes, a large
         // deflated one announced one byte short, and a stored one announced at 100. The unaltered
         // fine.html after them is still written.
         return BuildZip({announce(Deflated("half.html", Html(30)), 100),
                          announce(Deflated("big.html", Html(40000)), Html(40000).size() - 1),
                          announce(Stored("stored.html", Html(30)), 100),
                          Deflated("fine.html", Html(40000))});
       },
       kZipItemIoError, {{"out/fine.html", Html(40000)}}, {},
       {"out/half.html", "out/big.html", "out/stored.html"}},
      {"an unsupported method ends the walk and fails it; earlier entries stay",
       [](const std::string&) {
         // The method field is set to a value the extractor does not take. The entry before it
         // stays, and the one after is not reached.
         return BuildZip({Stored("first.txt", "1"),
                          With(Stored("lzma.bin", "data"), [](TestEntry& e) { e.method = 12; }),
                          Stored("third.txt", "3")});
       },
       kZipItemBadHeader, {{"out/first.txt", "1"}}, {}, {"out/lzma.bin", "out/third.txt"}},
      {"a name longer than an entry record holds is skipped, not cut; the walk goes on",
       [](const std::string&) {
         // The absent path of 259 'n' checks that the 300-byte name was not cut down and written
         // under a shorter name.
         return BuildZip({Stored(std::string(300, 'n'), "x"), Stored("after.txt", "a")});
       },
       0, {{"out/after.txt", "a"}}, {}, {"out/" + std::string(259, 'n')}},
      {"an output path of 260 characters or more is skipped",
       [](const std::string&) { return BuildZip({Stored(std::string(258, 'p'), "x")}); }, 0, {},
       {}, {"out/" + std::string(258, 'p')}},
      {"sizes in a data descriptor are taken from the central directory",
       [](const std::string&) {
         // With a data descriptor the local header carries no sizes, so the sizes have to come
         // from the central directory.
         return BuildZip(
             {With(Deflated("dd.html", Html(40)), [](TestEntry& e) { e.data_descriptor = true; })});
       },
       0, {{"out/dd.html", Html(40)}}, {}, {}},
      {"data before the archive and a comment after it are passed over",
       [](const std::string&) {
         return BuildZip({Deflated("story.html", Html(10))}, std::string(100, 'c'),
                         std::string(5000, 'j'));
       },
       0, {{"out/story.html", Html(10)}}, {}, {}},
      {"ZIP64: sizes and offsets in extra fields, a ZIP64 end record, data before the archive",
       [](const std::string&) {
         // plain.txt is left without ZIP64 fields, so ZIP64 and plain entries are mixed in one
         // archive.
         return BuildZip64({AsZip64(Stored("story.html", Html(50))),
                            AsZip64(Deflated("js/app.js", Html(400))), Stored("plain.txt", "p")},
                           std::string(3000, 'j'));
       },
       0, {{"out/story.html", Html(50)}, {"out/js/app.js", Html(400)}, {"out/plain.txt", "p"}},
       {}, {}},
      {"a stream-written archive: data descriptors with ZIP64 sizes",
       [](const std::string&) {
         // Each entry gets both a data descriptor and ZIP64 fields.
         auto streamed = [](TestEntry e) {
           e.data_descriptor = true;
           return AsZip64(std::move(e));
         };
         return BuildZip64({streamed(Deflated("big.bin", Html(40000))),
                            streamed(Deflated("small.txt", "small"))});
       },
       0, {{"out/big.bin", Html(40000)}, {"out/small.txt", "small"}}, {}, {}},
      {"an entry beyond the size cap in its ZIP64 fields is refused",
       [](const std::string&) {
         // 3ull << 30 is 3 GiB, set only in the ZIP64 extra field, while the entry's real data is
         // small. The entry is refused, and ok.txt after it is written.
         return BuildZip64({With(AsZip64(Deflated("huge.bin", Html(10))),
                                 [](TestEntry& e) { e.zip64_uncompressed_size = 3ull << 30; }),
                            Stored("ok.txt", "ok")});
       },
       kZipItemNotWritable, {{"out/ok.txt", "ok"}}, {}, {"out/huge.bin"}},
      {"a ZIP64 locator pointing at no ZIP64 end record cannot be opened",
       [](const std::string&) {
         std::string zip = BuildZip64({Stored("story.html", "s")});
         // Counting back from the end, past the 22-byte end record, the 20-byte ZIP64 locator and
         // the 56-byte ZIP64 end record, lands on the first byte of the ZIP64 end record's
         // signature. Overwriting it leaves the locator pointing at bytes that are not a ZIP64 end
         // record.
         zip[zip.size() - 22 - 20 - 56] = 'X';
         return zip;
       },
       -1, {}, {}, {"out/story.html"}},
      {"names from Chinese Windows come out as their characters, also where a byte of one is "
       "a backslash's",
       [](const std::string&) {
         // The expected paths in this case show how the backslash byte is read. In the second name
         // it comes between characters and separates folders (out/作业 is created). In the third it
         // follows another byte of the same character and is kept as part of that character.
         return BuildZip({Stored("\xC6\xDF\xB8\xF6\xB7\xBF\xBC\xE4.txt", "rooms"),
                          Stored("\xD7\xF7\xD2\xB5\\\xB5\xDA\xD2\xBB\xCC\xE2.txt", "q1"),
                          Stored("\xD5\\\xD0\xC5.txt", "honest")});
       },
       0,
       {{"out/七个房间.txt", "rooms"}, {"out/作业/第一题.txt", "q1"}, {"out/誠信.txt", "honest"}},
       {"out/作业"}, {}},
      {"UTF-8 names stay as they are, with the UTF-8 flag or without (as Linux tools write them)",
       [](const std::string&) {
         // Only the first entry carries the UTF-8 flag. The second is valid UTF-8 without it and
         // keeps its name just the same.
         TestEntry flagged = Stored("作业.txt", "flagged");
         flagged.utf8_name = true;
         return BuildZip({flagged, Stored("résumé.txt", "unflagged")});
       },
       0, {{"out/作业.txt", "flagged"}, {"out/résumé.txt", "unflagged"}}, {}, {}},
      {"a name neither UTF-8 nor GB18030 keeps its bytes, and may not climb out either",
       [](const std::string&) {
         // The first name keeps its raw bytes. The second is not decodable either, and it is still
         // checked for ".." and skipped.
         return BuildZip({Stored("caf\x82.txt", "c"), Stored("\x80/../../evil.txt", "x")});
       },
       0, {{"out/caf\x82.txt", "c"}}, {}, {"evil.txt"}},
      {"a name ending in a ZIP64 locator's signature right before the end record",
       [](const std::string&) { return BuildZip({Stored(LocatorInName(), "notes")}); }, 0,
       {{"out/" + LocatorInName(), "notes"}}, {}, {}},
      {"an end record more than 65535 bytes before the end is not found",
       [](const std::string&) {
         // 70000 bytes after the end record put it farther from the end of the file than the
         // search covers.
         return BuildZip({Deflated("story.html", Html(10))}) + std::string(70000, 't');
       },
       -1, {}, {}, {"out/story.html"}},
  };
  return cases;
}
// clang-format on

TEST(UnzipToDirTest, ArchivesOnDisk) {
  // Each case gets a fresh folder with "out" already made. The archive is written beside "out" as
  // a.zip, so absent paths outside "out" would show an escape.
  for (const UnzipCase& c : Cases()) {
    SCOPED_TRACE(c.label);
    testing_support::TempFolder dir;
    const std::string archive = dir / "a.zip";
    testing_support::WriteWholeFile(archive, c.archive(dir.path()));
    ASSERT_EQ(::mkdir((dir / "out").c_str(), 0700), 0);

    // The two-argument form runs with the default limits.
    EXPECT_EQ(UnzipToDir(archive, dir / "out"), c.result);
    for (const auto& [path, bytes] : c.files) {
      EXPECT_TRUE(IsRegularFile(dir / path)) << path;
      // Not compared with EXPECT_EQ: a failure would print megabytes.
      EXPECT_TRUE(testing_support::ReadWholeFile(dir / path) == bytes) << path;
    }
    for (const std::string& folder : c.folders) EXPECT_TRUE(IsRealFolder(dir / folder)) << folder;
    for (const std::string& path : c.absent) EXPECT_FALSE(Exists(dir / path)) << path;
  }
}

// Names that one decoding would make alike (here all their bytes past ASCII
// are not UTF-8) still give one file each.
TEST(UnzipToDirTest, EntriesNeverShareAPathThroughTheirNames) {
  // The first archive mixes two encodings; the second holds names whose bytes above ASCII are not
  // valid UTF-8.
  const struct {
    const char* label;
    std::vector<std::string> names;
    std::string a_path;  // where the first entry lands
  } archives[] = {
      {"GBK and Shift-JIS", {"\xD6\xD0\xCE\xC4", "\x8A\xBF\x8E\x9A"}, "out/中文"},
      {"code page 437",
       {"caf\x82.txt", "caf\x8A.txt", "caf\x88.txt", "caf\x85.txt",
        "\x81"
        "ber.txt",
        "\x9A"
        "ber.txt",
        "\x94l.txt", "\x99l.txt",
        "\x84r"
        "ger.txt",
        "se\xA4or.txt",
        "stra\xE1"
        "e.txt",
        "gar\x87on.txt",
        "na\x8B"
        "ve.txt",
        "r\x82sum\x82.txt", "\x85 la carte.txt"},
       "out/caf\x82.txt"},
  };
  // Every entry's data is a distinct "entry N". Comparing the multiset of file contents with the
  // multiset of entry data shows that each entry landed in a file of its own and that none
  // overwrote another.
  for (const auto& a : archives) {
    SCOPED_TRACE(a.label);
    testing_support::TempFolder dir;
    std::vector<TestEntry> entries;
    std::multiset<std::string> contents;
    for (const std::string& name : a.names) {
      entries.push_back(Stored(name, "entry " + std::to_string(entries.size())));
      contents.insert(entries.back().data);
    }
    testing_support::WriteWholeFile(dir / "a.zip", BuildZip(entries));
    // "out" is not made beforehand; UnzipToDir creates it.
    ASSERT_EQ(UnzipToDir(dir / "a.zip", dir / "out"), 0);
    std::multiset<std::string> written;
    for (const auto& f : std::filesystem::recursive_directory_iterator(dir / "out")) {
      if (f.is_regular_file()) written.insert(testing_support::ReadWholeFile(f.path()));
    }
    EXPECT_EQ(written, contents);
    // Fixes where the first entry lands, so its decoding is pinned down and not just kept unique.
    EXPECT_EQ(testing_support::ReadWholeFile(dir / a.a_path), "entry 0");
  }
}

// Two names that land on one file are two files to whoever made the
// archive: the later is refused with a log line and the earlier's bytes
// stay, while an entry of the very same name again replaces them. Neither
// fails the archive: the walk goes on and the rest is written.
TEST(UnzipToDirTest, AnotherNameOfAWrittenFileIsRefused) {
  // Each case has two entries that land on one path, followed by after.txt. refused says whether
  // the log must show the second being turned away; path and bytes are what the file must hold at
  // the end.
  auto utf8 = [](TestEntry e) {
    e.utf8_name = true;
    return e;
  };
  const std::string gbk = "\xD6\xD0\xCE\xC4.txt";  // 中文.txt from Chinese Windows
  const struct {
    const char* label;
    TestEntry first, second;
    bool refused;
    std::string path;  // below "out"
    std::string bytes;
  } cases[] = {
      {"GBK, then UTF-8 with the flag", Stored(gbk, "gbk"), utf8(Stored("中文.txt", "utf-8")), true,
       "中文.txt", "gbk"},
      {"GBK, then UTF-8 without the flag", Stored(gbk, "gbk"), Stored("中文.txt", "utf-8"), true,
       "中文.txt", "gbk"},
      {"UTF-8, then GBK", Stored("中文.txt", "utf-8"), Stored(gbk, "gbk"), true, "中文.txt",
       "utf-8"},
      {"slash, then backslash", Stored("a/b.txt", "slash"), Stored("a\\b.txt", "backslash"), true,
       "a/b.txt", "slash"},
      {"a dot folder", Deflated("js/app.js", Html(3)), Stored("js/./app.js", "dot"), true,
       "js/app.js", Html(3)},
      {"the same name twice", Stored("a\\b.txt", "first"), Deflated("a\\b.txt", "second"), false,
       "a/b.txt", "second"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    testing_support::TempFolder dir;
    testing_support::WriteWholeFile(dir / "a.zip",
                                    BuildZip({c.first, c.second, Stored("after.txt", "after")}));
    std::string log;
    const cef_logging::LogSink previous =
        cef_logging::SetLogSink([&log](std::string_view line) { log.append(line); });
    const int result = UnzipToDir(dir / "a.zip", dir / "out");
    cef_logging::SetLogSink(previous);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(
        log.find("unzip refuses an entry naming an earlier entry's file: ") != std::string::npos,
        c.refused)
        << log;
    // For refused cases the first entry's bytes remain; for the exact same name twice the second
    // entry's bytes win.
    EXPECT_EQ(testing_support::ReadWholeFile(dir / ("out/" + c.path)), c.bytes);
    EXPECT_EQ(testing_support::ReadWholeFile(dir / "out/after.txt"), "after");
    // Exactly two regular files: the shared path and after.txt. The refused entry left no file
    // under any other name.
    size_t files = 0;
    for (const auto& f : std::filesystem::recursive_directory_iterator(dir / "out"))
      files += f.is_regular_file();
    EXPECT_EQ(files, 2u);
  }
}

// max_total_bytes is 1000 while the three entries hold 600 + 600 + 1 = 1201 bytes. None is
// written, not even one.txt, whose 600 bytes alone would fit, so the limit is checked against the
// archive as a whole.
TEST(UnzipToDirTest, LimitsBoundTheWholeArchive) {
  testing_support::TempFolder dir;
  const std::string archive = dir / "a.zip";
  testing_support::WriteWholeFile(
      archive, BuildZip({Stored("one.txt", std::string(600, '1')),
                         Stored("two.txt", std::string(600, '2')), Stored("three.txt", "3")}));
  ASSERT_EQ(::mkdir((dir / "out").c_str(), 0700), 0);
  UnzipLimits limits;
  limits.max_total_bytes = 1000;

  EXPECT_EQ(UnzipToDir(archive, dir / "out", limits), kZipItemNotWritable);
  EXPECT_FALSE(Exists(dir / "out/one.txt"));
  EXPECT_FALSE(Exists(dir / "out/two.txt"));
  EXPECT_FALSE(Exists(dir / "out/three.txt"));
}

// None of "cache", "homework" or "out" exists beforehand; all three are created.
TEST(UnzipToDirTest, MakesTheMissingFoldersOfTheTarget) {
  testing_support::TempFolder dir;
  const std::string archive = dir / "a.zip";
  testing_support::WriteWholeFile(
      archive, BuildZip({Stored("story.html", "s"), Deflated("js/app.js", Html(3))}));

  EXPECT_EQ(UnzipToDir(archive, dir / "cache/homework/out"), 0);
  EXPECT_EQ(testing_support::ReadWholeFile(dir / "cache/homework/out/story.html"), "s");
  EXPECT_EQ(testing_support::ReadWholeFile(dir / "cache/homework/out/js/app.js"), Html(3));
}

// out/a links to a real folder elsewhere, and out/file.txt is a dangling link to a file elsewhere.
// Neither entry may follow its link, and the call reports kZipItemNotWritable.
TEST(UnzipToDirTest, NeverWritesThroughALinkInTheTarget) {
  testing_support::TempFolder dir;
  ASSERT_EQ(::mkdir((dir / "out").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir((dir / "elsewhere").c_str(), 0700), 0);
  ASSERT_EQ(::symlink((dir / "elsewhere").c_str(), (dir / "out/a").c_str()), 0);
  ASSERT_EQ(::symlink((dir / "elsewhere/file.txt").c_str(), (dir / "out/file.txt").c_str()), 0);
  const std::string archive = dir / "a.zip";
  testing_support::WriteWholeFile(archive,
                                  BuildZip({Stored("a/x.txt", "x"), Stored("file.txt", "y")}));

  EXPECT_EQ(UnzipToDir(archive, dir / "out"), kZipItemNotWritable);
  EXPECT_FALSE(Exists(dir / "elsewhere/x.txt"));
  EXPECT_FALSE(Exists(dir / "elsewhere/file.txt"));
}

// A hard link in the target to a file elsewhere is replaced by the entry's
// file, whether the entry is whole (the link gives way to the new file) or
// not (the link stays as it was); the file elsewhere is never touched.
TEST(UnzipToDirTest, ReplacesAHardLinkInTheTargetAndNeverWritesThroughIt) {
  // Each name in "out" is a hard link to a file of the same name in "elsewhere". good.txt's entry
  // is whole; bad.txt's fails its CRC.
  testing_support::TempFolder dir;
  ASSERT_EQ(::mkdir((dir / "out").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir((dir / "elsewhere").c_str(), 0700), 0);
  for (const char* name : {"good.txt", "bad.txt"}) {
    testing_support::WriteWholeFile(dir / (std::string("elsewhere/") + name), "outside");
    ASSERT_EQ(::utime((dir / (std::string("elsewhere/") + name)).c_str(), nullptr), 0);
    ASSERT_EQ(::link((dir / (std::string("elsewhere/") + name)).c_str(),
                     (dir / (std::string("out/") + name)).c_str()),
              0);
  }
  struct stat before;
  // Taken before the unzip, so its mtime can be compared with the one taken after.
  ASSERT_EQ(::stat((dir / "elsewhere/good.txt").c_str(), &before), 0);
  const std::string archive = dir / "a.zip";
  testing_support::WriteWholeFile(
      archive, BuildZip({Stored("good.txt", "entry"),
                         With(Deflated("bad.txt", Html(30)), [](TestEntry& e) { e.crc = 7; })}));

  // The bad CRC makes the result kZipItemIoError, yet good.txt is still replaced.
  EXPECT_EQ(UnzipToDir(archive, dir / "out"), kZipItemIoError);
  EXPECT_EQ(testing_support::ReadWholeFile(dir / "out/good.txt"), "entry");
  // The failed entry leaves the hard link in place, so out/bad.txt still reads the outside file's
  // bytes.
  EXPECT_EQ(testing_support::ReadWholeFile(dir / "out/bad.txt"), "outside");
  for (const char* name : {"good.txt", "bad.txt"}) {
    EXPECT_EQ(testing_support::ReadWholeFile(dir / (std::string("elsewhere/") + name)), "outside")
        << name;
  }
  struct stat after;
  ASSERT_EQ(::stat((dir / "elsewhere/good.txt").c_str(), &after), 0);
  EXPECT_EQ(after.st_mtime, before.st_mtime);
  // A link count of 1 shows that out/good.txt no longer shares the inode of elsewhere/good.txt.
  EXPECT_EQ(after.st_nlink, 1u);
  // Nothing of the entries' own files is left beside them.
  std::vector<std::string> names;
  // Only the two entry names remain in "out": no temporary or partial files are left beside them.
  for (const auto& e : std::filesystem::directory_iterator(dir / "out"))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"bad.txt", "good.txt"}));
}

// Starved of threads (no writer thread can start) or of large blocks (no
// writer gets its buffers), or both, the extractor still returns: entries
// with no writer are written on the calling thread, and entries whose writer
// has no buffers are reported as not written. Each case runs in a process of
// its own, where the refusals are made; a hang there ends it by an alarm.
TEST(UnzipToDirTest, WithoutThreadsOrBuffersEntriesAreWrittenHereOrReportedNotWritten) {
  // The "threadsafe" death-test style runs the death test in a freshly started copy of the test
  // binary rather than a plain fork of this possibly multi-threaded process. The refusals made
  // there never reach the parent.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Smaller than a writer's buffers, larger than anything else the walk needs.
  constexpr size_t kLargeBlock = 512 << 10;
  struct Case {
    const char* name;
    bool no_threads;
    bool no_large_blocks;
    int result;
  };
  // Without threads the entries are written on the calling thread and the result is 0. Whenever
  // large blocks are refused, the writers cannot get their buffers and the case expects
  // kZipItemIoError with neither file written.
  const Case cases[] = {
      {"no threads", true, false, 0},
      {"no buffers", false, true, kZipItemIoError},
      {"neither", true, true, kZipItemIoError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Inside the child, alarm(120) ends a hang by the default action of SIGALRM, which does not
    // count as exiting with code 0. The refusals are set only after the archive is built, so
    // building it is not starved.
    EXPECT_EXIT(
        {
          testing_support::TempFolder dir;
          const std::string archive = dir / "a.zip";
          testing_support::WriteWholeFile(archive, BuildZip({Stored("story.html", Html(50)),
                                                             Deflated("js/app.js", Html(400))}));
          const std::string out = dir / "out";
          ::alarm(120);
          if (c.no_threads) RefuseNewThreads();
          if (c.no_large_blocks) RefuseAllocationsOfAtLeast(kLargeBlock);
          const int result = UnzipToDir(archive, out);
          const bool written = c.result == 0;
          const bool as_expected = result == c.result && Exists(out + "/story.html") == written &&
                                   Exists(out + "/js/app.js") == written;
          // _exit runs no destructor: the folder goes here.
          testing_support::RemoveTree(dir.path());
          ::_exit(as_expected ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

// dos.txt has only the entry's DOS time. ut.txt also has a local extra record, built by UtRecord,
// carrying 1600000000.
TEST(UnzipToDirTest, FilesTakeTheirEntryTimes) {
  testing_support::TempFolder dir;
  ASSERT_EQ(::mkdir((dir / "out").c_str(), 0700), 0);
  const std::string archive = dir / "a.zip";
  testing_support::WriteWholeFile(
      archive, BuildZip({Stored("dos.txt", "d"), With(Stored("ut.txt", "u"), [](TestEntry& e) {
                           e.local_extra = UtRecord(1, {1600000000u});
                         })}));

  ASSERT_EQ(UnzipToDir(archive, dir / "out"), 0);
  struct stat st;
  ASSERT_EQ(::stat((dir / "out/dos.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 1615714012);  // 2021-03-14 09:26:52 as it stands, read as UTC
  ASSERT_EQ(::stat((dir / "out/ut.txt").c_str(), &st), 0);
  // The extra record sets only the modification time. The access time is expected to be the
  // entry's DOS time, as for dos.txt.
  EXPECT_EQ(st.st_mtime, 1600000000);
  EXPECT_EQ(st.st_atime, 1615714012);
}

// The same files as the system's zip tool packs them, plainly and with
// ZIP64 records forced.
TEST(UnzipToDirTest, ArchivesOfTheZipTool) {
  // The test is skipped where /usr/bin/zip is missing or not executable.
  if (::access("/usr/bin/zip", X_OK) != 0) GTEST_SKIP() << "no zip tool here";
  // Each set of options builds its own archive in a fresh folder.
  for (const char* options : {"-q -r", "-q -r -fz"}) {
    SCOPED_TRACE(options);
    testing_support::TempFolder dir;
    ASSERT_EQ(::mkdir((dir / "src").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((dir / "src/pages").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((dir / "out").c_str(), 0700), 0);
    testing_support::WriteWholeFile(dir / "src/story.html", Html(100));
    testing_support::WriteWholeFile(dir / "src/pages/empty.txt", "");
    testing_support::WriteWholeFile(dir / "src/pages/one.txt", "1");
    // zip runs from inside src and packs ".", so the names in the archive are relative to src.
    const std::string command =
        "cd '" + dir.path() + "/src' && /usr/bin/zip " + options + " ../a.zip .";
    ASSERT_EQ(std::system(command.c_str()), 0);

    EXPECT_EQ(UnzipToDir(dir / "a.zip", dir / "out"), 0);
    EXPECT_EQ(testing_support::ReadWholeFile(dir / "out/story.html"), Html(100));
    EXPECT_EQ(testing_support::ReadWholeFile(dir / "out/pages/one.txt"), "1");
    // Only checked to be a regular file, since the empty file's contents are trivial.
    EXPECT_TRUE(IsRegularFile(dir / "out/pages/empty.txt"));
  }
}

// More entries than the end record's 16-bit count holds, as tools write
// them: the count is in the ZIP64 end record.
TEST(UnzipToDirTest, MoreThan65535Entries) {
  // 65600 is above 65535, the most a 16-bit count can hold. The entries spread over 100 folders by
  // i % 100, so the last one, 65599, lands in d99.
  constexpr int kEntries = 65600;
  std::vector<TestEntry> entries;
  entries.reserve(kEntries);
  for (int i = 0; i < kEntries; ++i)
    entries.push_back(
        Stored("d" + std::to_string(i % 100) + "/" + std::to_string(i), std::to_string(i)));
  testing_support::TempFolder dir;
  testing_support::WriteWholeFile(dir / "a.zip", BuildZip64(entries));

  EXPECT_EQ(UnzipToDir(dir / "a.zip", dir / "out"), 0);
  int files = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir / "out"))
    files += e.is_regular_file();
  // Counts only regular files, so the 100 folders do not add to the total.
  EXPECT_EQ(files, kEntries);
  EXPECT_EQ(testing_support::ReadWholeFile(dir / "out/d0/0"), "0");
  EXPECT_EQ(testing_support::ReadWholeFile(dir / "out/d99/65599"), "65599");
}

}  // namespace
