/*
 * Exercises the platform layer's file, folder, module, network, version, hardware, GUID and
 * text-encoding helpers with GoogleTest, each test standing alone. File tests build their fixtures
 * in a fresh TempFolder, writing raw bytes with Write and making links, FIFOs and folders through
 * POSIX calls, then check both the returned values and what is left on disk. Parsers are fed
 * literal text so their results are fixed, while a few checks run against the live system: the
 * kernel release, the running executable, the C library's folder and the network adapters.
 */
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/code_page.h"
#include "platform/directory.h"
#include "platform/file_copy.h"
#include "platform/hardware_description.h"
#include "platform/module_folder.h"
#include "platform/network_adapters.h"
#include "platform/os_version.h"
#include "platform/random_guid.h"
#include "platform/regular_file.h"
#include "platform/text_file.h"
#include "platform/user_folders.h"
#include "testing/support/scoped_env.h"
#include "testing/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ScopedEnv;
using testing_support::TempFolder;

// Binary mode keeps every byte, so the \r\n pairs the text tests rely on reach the file unchanged;
// the temporary stream is flushed and closed at the end of the statement.
void Write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(TextFileTest, CrLfPairsCollapseAndLoneCarriageReturnsStay) {
  struct Case {
    std::string in, out;
  } cases[] = {{"a\r\nb", "a\nb"}, {"\r\r\n", "\r\n"}, {"x\r", "x\r"}, {"\n\r", "\n\r"}, {"", ""}};
  // Each case is copied, so CollapseCrLf edits the copy in place; only a \r directly followed by
  // \n is dropped, e.g. "\r\r\n" loses one byte and becomes "\r\n", while a trailing \r or one
  // after \n stays.
  for (Case c : cases) {
    platform::CollapseCrLf(&c.in);
    EXPECT_EQ(c.in, c.out);
  }
  TempFolder dir;
  // A 70000-byte body checks that a long file is read whole, not just its first part.
  Write(dir / "f", std::string(70000, 'a') + "\r\n");
  std::string text = "old";
  uint64_t size = 0;
  ASSERT_TRUE(platform::ReadTextFile(dir / "f", &text, &size));
  EXPECT_EQ(text, std::string(70000, 'a') + "\n");
  // The size is the 70002 bytes on disk, counted before the pair collapses to one byte.
  EXPECT_EQ(size, 70002u);
  // On failure the output is cleared rather than left holding the previous file's text.
  EXPECT_FALSE(platform::ReadTextFile(dir / "missing", &text));
  EXPECT_EQ(text, "");
}

// A FIFO, a link or a folder where the program expects its own file: the
// open fails at once (a FIFO without a writer would block a plain open) and
// nothing is written through the link.
TEST(RegularFileTest, OnlyRegularFilesOpenAndLinksAreNotFollowed) {
  TempFolder dir;
  Write(dir / "target", "keep");
  Write(dir / "plain", "data");
  ASSERT_EQ(::symlink((dir / "target").c_str(), (dir / "link").c_str()), 0);
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  ASSERT_EQ(::mkdir((dir / "folder").c_str(), 0700), 0);

  // A regular file opens in blocking mode with close-on-exec set, so the descriptor is not
  // inherited across exec.
  const int fd = platform::OpenRegularFile(dir / "plain", O_RDWR);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
  EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
  ::close(fd);

  struct Case {
    const char* name;
    int flags;
  };
  // The link is tried with write and truncate flags, the case that would empty its target if
  // followed; the FIFO is tried from both ends since neither has a peer.
  for (const Case& c : {Case{"link", O_WRONLY | O_TRUNC}, Case{"fifo", O_RDONLY},
                        Case{"fifo", O_WRONLY}, Case{"folder", O_RDONLY}}) {
    SCOPED_TRACE(c.name);
    // errno is reset first so the check below shows the failing call itself set it.
    errno = 0;
    EXPECT_EQ(platform::OpenRegularFile(dir / c.name, c.flags), -1);
    EXPECT_NE(errno, 0);
  }
  std::string text;
  // The target still reads "keep", so the truncating open through the link changed nothing.
  EXPECT_TRUE(platform::ReadTextFile(dir / "target", &text));
  EXPECT_EQ(text, "keep");
  // Reading a FIFO is refused as well instead of blocking.
  EXPECT_FALSE(platform::ReadTextFile(dir / "fifo", &text));
}

TEST(DirectoryTest, CreateAndRemoveTrees) {
  TempFolder dir;
  EXPECT_EQ(platform::CreateDirectory(dir / "one"), 0);
  // An existing folder and a missing parent each give a distinct non-zero code rather than
  // success.
  EXPECT_EQ(platform::CreateDirectory(dir / "one"), 183);
  EXPECT_EQ(platform::CreateDirectory(dir / "no/such"), 3);
  // Every missing level is made, a trailing slash is accepted, and repeating the call on an
  // existing tree still succeeds.
  EXPECT_EQ(platform::CreateDirectoryTree(dir / "a/b/c/"), 0);
  EXPECT_EQ(platform::CreateDirectoryTree(dir / "a/b/c"), 0);
  EXPECT_TRUE(platform::IsDirectory(dir / "a/b/c"));
  Write(dir / "file", "x");
  // A regular file standing where a level should be makes the tree fail.
  EXPECT_NE(platform::CreateDirectoryTree(dir / "file/sub"), 0);
  EXPECT_EQ(platform::RemoveTree(dir / "a"), 0);
  EXPECT_FALSE(platform::PathExists(dir / "a"));
  EXPECT_EQ(platform::MovePath(dir / "file", dir / "moved"), 0);
  // The source is already gone, so the second move gives the same code as the missing parent
  // above.
  EXPECT_EQ(platform::MovePath(dir / "file", dir / "moved2"), 3);
}

TEST(DirectoryTest, ReaderListsEntriesWithTheirKinds) {
  TempFolder dir;
  fs::create_directory(dir / "sub");
  Write(dir / "file", "x");
  // A link to a folder reports its target's kind plus is_symlink, so a caller can tell it apart
  // before descending into it.
  fs::create_directory_symlink(dir / "sub", dir / "link");
  platform::DirectoryReader reader;
  ASSERT_EQ(reader.Open(dir.path()), 0);
  std::set<std::string> seen;
  platform::DirectoryReader::Entry e;
  using Kind = platform::DirectoryReader::Kind;
  // Order is not checked; names go into a set, and the set comparison also shows that "." and ".."
  // are not reported.
  while (reader.Next(&e)) {
    seen.insert(e.name);
    if (e.name == "sub") {
      EXPECT_EQ(e.kind, Kind::kDirectory);
    }
    if (e.name == "file") {
      EXPECT_EQ(e.kind, Kind::kFile);
    }
    if (e.name == "link") {
      EXPECT_EQ(e.kind, Kind::kDirectory);
      EXPECT_TRUE(e.is_symlink);
    }
  }
  // error() stays zero after Next returns false, which separates the end of the listing from a
  // failed read.
  EXPECT_EQ(reader.error(), 0);
  EXPECT_EQ(seen, (std::set<std::string>{"sub", "file", "link"}));
  // The same reader is reopened; a missing path and a regular file each give their own non-zero
  // code.
  EXPECT_EQ(reader.Open(dir / "missing"), 3);
  EXPECT_EQ(reader.Open(dir / "file"), 267);
}

TEST(FileCopyTest, NeverOverwritesAndKeepsNoPartialTarget) {
  TempFolder dir;
  // 200000 bytes with mode 0640 check that the copy is complete and that the target gets the
  // source's permission bits.
  Write(dir / "src", std::string(200000, 's'));
  ::chmod((dir / "src").c_str(), 0640);
  ASSERT_EQ(platform::CopyFileNoOverwrite(dir / "src", dir / "dst"), 0);
  std::ifstream in(dir / "dst", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), std::string(200000, 's'));
  EXPECT_EQ(fs::status(dir / "dst").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

  Write(dir / "other", "o");
  // An existing target is refused with its own code and keeps its content; the PathExists check at
  // the end shows that neither later failure left a partial "new".
  EXPECT_EQ(platform::CopyFileNoOverwrite(dir / "other", dir / "dst"), 80);
  EXPECT_EQ(platform::CopyFileNoOverwrite(dir / "missing", dir / "new"), 2);
  EXPECT_EQ(platform::CopyFileNoOverwrite(dir.path(), dir / "new"), 5);
  EXPECT_FALSE(platform::PathExists(dir / "new"));
}

TEST(ModuleFolderTest, TheProgramsOwnAddressGivesItsFolder) {
  // The running binary's path from /proc/self/exe, with links resolved, is the reference for
  // ExecutablePath.
  const std::string exe = fs::canonical("/proc/self/exe").string();
  EXPECT_EQ(platform::ExecutablePath(), exe);
  // Write is a function of this test binary, so its address lies in the executable's own module.
  EXPECT_EQ(platform::FolderOfModuleContaining(reinterpret_cast<const void*>(&Write)),
            fs::path(exe).parent_path().string());
  // An address inside the C library names the library's folder.
  const std::string libc_dir =
      platform::FolderOfModuleContaining(reinterpret_cast<const void*>(&::getenv));
  EXPECT_FALSE(libc_dir.empty());
  EXPECT_NE(libc_dir, fs::path(exe).parent_path().string());
  // FolderOfPath drops the last component: "/a" keeps the root "/", and a bare name with no slash
  // has no folder and gives an empty string.
  EXPECT_EQ(platform::FolderOfPath("/a/b"), "/a");
  EXPECT_EQ(platform::FolderOfPath("/a"), "/");
  EXPECT_EQ(platform::FolderOfPath("a"), "");
}

TEST(UserFoldersTest, EnvironmentAndDefaults) {
  {
    ScopedEnv xdg("XDG_DATA_HOME", "/x/data");
    // An absolute XDG_DATA_HOME is used as given.
    EXPECT_EQ(platform::UserDataFolder(), "/x/data");
  }
  {
    ScopedEnv xdg("XDG_DATA_HOME", "relative");  // not absolute: ignored
    ScopedEnv home("HOME", "/home/u/");
    // The trailing slash of HOME is not doubled: "/home/u/" plus ".local/share" gives
    // "/home/u/.local/share".
    EXPECT_EQ(platform::UserDataFolder(), "/home/u/.local/share");
  }
  {
    ScopedEnv tmp("TMPDIR");
    // With TMPDIR unset the folder falls back to /tmp.
    EXPECT_EQ(platform::TempFolder(), "/tmp");
  }
  ScopedEnv tmp("TMPDIR", "/var/t");
  EXPECT_EQ(platform::TempFolder(), "/var/t");
}

TEST(AdapterSelectionTest, DeviceBackedAdaptersWinWhenThereAreAny) {
  auto make = [](const char* name, bool device) {
    platform::NetworkAdapter a;
    a.name = name;
    a.has_device = device;
    return a;
  };
  auto names = [](const std::vector<platform::NetworkAdapter>& list) {
    std::vector<std::string> out;
    for (const auto& a : list) out.push_back(a.name);
    return out;
  };
  // When any adapter has a device, those without one are dropped and the rest keep their input
  // order; docker0 is the one removed here.
  EXPECT_EQ(names(platform::PreferDeviceBackedAdapters(
                {make("eth0", true), make("docker0", false), make("wlan0", true)})),
            (std::vector<std::string>{"eth0", "wlan0"}));
  // When none has a device, the whole list comes back unchanged rather than empty.
  EXPECT_EQ(names(platform::PreferDeviceBackedAdapters({make("veth1", false), make("br0", false)})),
            (std::vector<std::string>{"veth1", "br0"}));

  std::vector<platform::NetworkAdapter> system;
  // The live list must not include the loopback adapter; nullptr is passed for the second output,
  // which this test does not check.
  ASSERT_EQ(platform::ListNetworkAdapters(&system, nullptr), platform::AdapterListResult::kOk);
  for (const auto& a : system) EXPECT_NE(a.name, "lo");
}

TEST(OsVersionTest, LeadingNumbersOfTheRelease) {
  struct Case {
    const char* release;
    int major, minor, build;
  } cases[] = {{"6.1.0-18-amd64", 6, 1, 0},
               {"5.15.133.1-microsoft-standard-WSL2", 5, 15, 133},
               {"4.19", 4, 19, 0},
               {"6", 6, 0, 0},
               {"", 0, 0, 0},
               {"x.1", 0, 0, 0}};
  // Each field ends at its first non-digit: "6.1.0-18-amd64" gives 6, 1, 0, "133.1" gives build
  // 133 with later fields ignored, missing fields are 0, and text not starting with a digit gives
  // all zeros.
  for (const Case& c : cases) {
    platform::OsVersion v = platform::ParseReleaseText(c.release);
    EXPECT_EQ(v.major, c.major) << c.release;
    EXPECT_EQ(v.minor, c.minor) << c.release;
    EXPECT_EQ(v.build, c.build) << c.release;
  }
  EXPECT_TRUE(platform::GetKernelVersion().has_value());
}

TEST(HardwareDescriptionTest, CpuModelNameIsTheFirstModelNameLine) {
  // Only the first "model name" line counts, its value taken after the colon with trailing spaces
  // trimmed; the "model" line that shares the prefix is skipped.
  EXPECT_EQ(platform::CpuModelNameFromCpuInfo(
                "processor\t: 0\nmodel\t\t: 85\nmodel name\t: Fast CPU @ 3GHz  \n"
                "model name\t: Second\n"),
            std::optional<std::string>("Fast CPU @ 3GHz"));
  EXPECT_EQ(platform::CpuModelNameFromCpuInfo("processor : 0\n"), std::nullopt);
  // A 400-character name is cut to kMaxDescriptionBytes.
  EXPECT_EQ(platform::CpuModelNameFromCpuInfo("model name: " + std::string(400, 'x'))->size(),
            platform::kMaxDescriptionBytes);
  // A field name holding path parts is refused rather than read.
  EXPECT_EQ(platform::ReadDmiField("../../etc/passwd"), std::nullopt);
}

TEST(RandomGuidTest, VersionAndVariantBits) {
  platform::Guid a, b;
  ASSERT_TRUE(platform::NewRandomGuid(&a));
  ASSERT_TRUE(platform::NewRandomGuid(&b));
  // Version 4 sits in the top four bits of data3, and the top two bits of data4[0] being 10 mark
  // the RFC 4122 variant.
  EXPECT_EQ(a.data3 >> 12, 4);
  EXPECT_EQ(a.data4[0] & 0xC0, 0x80);
  // Two draws differing in their leading fields show the generator does not return a fixed value.
  EXPECT_FALSE(a.data1 == b.data1 && a.data2 == b.data2 && a.data3 == b.data3);
}

TEST(CodePageTest, DecodeAndEncode) {
  EXPECT_EQ(platform::DecodeCodePage("\xC4\xE3\xBA\xC3", platform::kCodePageGbk), L"\u4f60\u597d");
  // Encoding gives back the exact bytes decoded above, so the conversion round-trips in both
  // directions.
  EXPECT_EQ(platform::EncodeCodePage(L"\u4f60\u597d", platform::kCodePageGbk), "\xC4\xE3\xBA\xC3");
  EXPECT_EQ(platform::DecodeCodePage("\xE9", 1252), L"\u00e9");
  // Bad bytes in the middle are replaced, the rest still converts.
  EXPECT_EQ(platform::DecodeCodePage("a\xFF"
                                     "b",
                                     platform::kCodePageUtf8),
            L"a\uFFFDb");
  // A code page iconv does not know converts as UTF-8.
  EXPECT_EQ(platform::DecodeCodePage("\xC3\xA9", 4242), L"\u00e9");
  const std::wstring long_text(10000, L'\u4e2d');
  // Ten thousand characters through one code page and back check that long text converts whole.
  EXPECT_EQ(platform::DecodeCodePage(platform::EncodeCodePage(long_text, 936), 936), long_text);
}

TEST(CodePageTest, ExactDecodingRefusesWhatItCannotDecode) {
  const struct {
    const char* bytes;
    unsigned code_page;
    const wchar_t* text;  // null: cannot be decoded
  } cases[] = {
      {"h\xC3\xA9 \xE4\xB8\xAD\xF0\x9F\x98\x80", platform::kCodePageUtf8,
       L"h\u00e9 \u4e2d\U0001F600"},
      {"\xC0\xAF", platform::kCodePageUtf8, nullptr},  // overlong "/"
      {"\xED\xA0\x80", platform::kCodePageUtf8, nullptr},  // a surrogate
      {"\xF4\x90\x80\x80", platform::kCodePageUtf8, nullptr},  // past U+10FFFF
      {"a\xE4\xB8", platform::kCodePageUtf8, nullptr},  // cut short
      {"\xC6\xDF\xB8\xF6\xB7\xBF\xBC\xE4.txt", platform::kCodePageGb18030,
       L"\u4e03\u4e2a\u623f\u95f4.txt"},
      // Four-byte sequences, which GBK lacks.
      {"\x81\x30\x81\x30\x95\x32\x82\x36", platform::kCodePageGb18030, L"\u0080\U00020000"},
      {"caf\x82.txt", platform::kCodePageGb18030, nullptr},  // no second byte "."
      {"\x80", platform::kCodePageGb18030, nullptr},
      {"\xD6\xD0\xCE", platform::kCodePageGb18030, nullptr},  // cut short
  };
  // Unlike DecodeCodePage, which replaces bad bytes, the exact form returns false for any invalid
  // or cut-short sequence, so a caller can tell an exact decoding from a lossy one.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    std::wstring text;
    // The text is compared only on success, so its content after a failure is not relied on.
    EXPECT_EQ(platform::DecodeCodePageExact(c.bytes, c.code_page, &text), c.text != nullptr);
    if (c.text) {
      EXPECT_EQ(text, c.text);
    }
  }
}

TEST(CodePageTest, KeptBytesComeBackAsTheyWere) {
  std::string every_byte;
  // Every byte value but zero: WidenBytes turns each into a wide character that Utf8KeepingBytes
  // writes back as that same single byte.
  for (int b = 1; b < 256; ++b) every_byte.push_back(static_cast<char>(b));
  EXPECT_EQ(platform::Utf8KeepingBytes(platform::WidenBytes(every_byte)), every_byte);
  // Kept bytes beside decoded text, and code points UTF-8 cannot hold.
  const std::wstring mixed = L"\u4e2d" + platform::WidenBytes("\x82.") + L"\xD800";
  // The decoded character becomes UTF-8, the kept bytes come back raw, and the lone surrogate
  // becomes "?".
  EXPECT_EQ(platform::Utf8KeepingBytes(mixed), "\xE4\xB8\xAD\x82.?");
}

}  // namespace
