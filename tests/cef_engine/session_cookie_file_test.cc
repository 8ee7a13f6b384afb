// The file that keeps the engine's session cookies across restarts.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <set>
#include <string>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>

#include "libcef/engine/browser/session_cookie_file.h"
#include "platform/replace_file.h"
#include "testing/support/temp_folder.h"
#include "testing/support/whole_file.h"

namespace cef_engine {
namespace {

// Four cookies that differ in domain form (with or without a leading dot), path, secure and
// httponly flags, same-site value and value content: one value is empty, and one holds quotes, a
// backslash, a semicolon, multibyte bytes and a newline, which the JSON form must escape and give
// back unchanged.
std::vector<SessionCookie> SampleCookies() {
  SessionCookie login{"Authorization", "Bearer a.b.c", ".school.test", "/", false, false, "Lax"};
  SessionCookie host_only{"userId", "42", "school.test", "/app", true, true, "Strict"};
  SessionCookie cross_site{"sid", "", "api.school.test", "/", true, false, "None"};
  SessionCookie awkward{
      "note", "\"quoted\" \\ ; \xE4\xB8\xAD\xE6\x96\x87\n", ".school.test", "/", false, false,
      "Lax"};
  return {login, host_only, cross_site, awkward};
}

TEST(SessionCookieFileTest, WrittenCookiesReadBackAlikeFromAPrivateFile) {
  testing_support::TempFolder dir;
  const std::string file = dir / kSessionCookieFileName;
  // The comparison covers whole cookies in a vector, so every field and the order of the list must
  // survive the write and the read.
  ASSERT_TRUE(WriteSessionCookieFile(file, SampleCookies()));
  EXPECT_EQ(ReadSessionCookieFile(file), SampleCookies());

  struct stat st;
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  // Only the permission bits are compared: owner read and write, nothing for group or others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Only the file itself: the temporary file was renamed, not left behind.
  int entries = 0;
  // Counts every entry in the folder; a temporary name left behind by the write would show up as a
  // second entry with another filename.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    EXPECT_EQ(entry.path().filename(), kSessionCookieFileName);
    ++entries;
  }
  EXPECT_EQ(entries, 1);
}

TEST(SessionCookieFileTest, ARewriteReplacesTheWholeFileSoDeletedCookiesStayGone) {
  testing_support::TempFolder dir;
  const std::string file = dir / kSessionCookieFileName;
  const std::vector<SessionCookie> all = SampleCookies();
  ASSERT_TRUE(WriteSessionCookieFile(file, all));
  // A one-cookie list written over four reads back as that one alone, so a write does not merge
  // with what the file held; the empty list then reads back empty.
  ASSERT_TRUE(WriteSessionCookieFile(file, {all[1]}));
  EXPECT_EQ(ReadSessionCookieFile(file), std::vector<SessionCookie>{all[1]});
  ASSERT_TRUE(WriteSessionCookieFile(file, {}));
  EXPECT_TRUE(ReadSessionCookieFile(file).empty());
}

TEST(SessionCookieFileTest, ACookieThatIsNotUtf8IsLeftOutRatherThanAltered) {
  std::vector<SessionCookie> cookies = SampleCookies();
  SessionCookie raw = cookies[0];
  raw.name = "raw";
  raw.value = "a\xff\xfe";
  // The non-UTF-8 cookie sits second, between kept ones; since the round trip must equal the
  // sample exactly, it is dropped while the others keep their order and values.
  cookies.insert(cookies.begin() + 1, raw);
  EXPECT_EQ(SessionCookiesFromJson(SessionCookiesToJson(cookies)), SampleCookies());
}

TEST(SessionCookieFileTest, AFailedWriteReportsItAndLeavesNothing) {
  testing_support::TempFolder dir;
  // The parent folder "missing" does not exist, so the write fails; the check below shows that no
  // temporary file was left in the folder either.
  EXPECT_FALSE(WriteSessionCookieFile(dir / "missing/SessionCookies", SampleCookies()));
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(SessionCookieFileTest, DamagedTextGivesOnlyTheWellFormedCookies) {
  const std::string good =
      R"({"name":"a","value":"1","domain":".school.test","path":"/","secure":false,)"
      R"("httponly":false,"samesite":"Lax"})";
  // A nullopt count means the text is rejected as a whole; otherwise it is the number of cookies
  // that parse. In the mixed case the number, the string, the null, the object with a numeric name
  // and the one whose secure is "yes" are each skipped, leaving the single good cookie. An empty
  // domain, a path not starting with "/" and an unknown same-site word each drop a cookie.
  struct Case {
    const char* what;
    std::string text;
    std::optional<size_t> cookies;  // nullopt: not a cookie list at all
  } cases[] = {
      {"not JSON", "{[", std::nullopt},
      {"cut short", "[" + good, std::nullopt},
      {"an object", good, std::nullopt},
      {"empty list", "[]", 0},
      {"one good", "[" + good + "]", 1},
      {"wrong types beside a good one",
       "[1, \"x\", null, {\"name\":5}, " + good +
           R"(, {"name":"b","value":"2","domain":".school.test","path":"/","secure":"yes",)"
           R"("httponly":false,"samesite":"Lax"}])",
       1},
      {"no domain",
       R"([{"name":"a","value":"1","domain":"","path":"/","secure":false,"httponly":false,)"
       R"("samesite":"Lax"}])",
       0},
      {"relative path",
       R"([{"name":"a","value":"1","domain":"x.test","path":"app","secure":false,)"
       R"("httponly":false,"samesite":"Lax"}])",
       0},
      {"unknown same-site",
       R"([{"name":"a","value":"1","domain":"x.test","path":"/","secure":false,)"
       R"("httponly":false,"samesite":"Sometimes"}])",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<std::vector<SessionCookie>> cookies = SessionCookiesFromJson(c.text);
    // Rejection and acceptance must agree before the count is looked at, so the dereference below
    // runs only for an accepted list.
    ASSERT_EQ(cookies.has_value(), c.cookies.has_value());
    if (cookies) {
      EXPECT_EQ(cookies->size(), *c.cookies);
    }
  }
}

TEST(SessionCookieFileTest, MissingDamagedOrOversizedFilesRestoreNothing) {
  testing_support::TempFolder dir;
  // Every failing read gives an empty list rather than an error: an absent file, truncated JSON, a
  // file past the size cap, and a folder.
  EXPECT_TRUE(ReadSessionCookieFile(dir / "absent").empty());

  testing_support::WriteWholeFile(dir / "damaged", "[{\"name\":");
  EXPECT_TRUE(ReadSessionCookieFile(dir / "damaged").empty());

  // A well-formed list padded past the size a cookie file can reach.
  const std::string good = SessionCookiesToJson(SampleCookies());
  // Drops the closing bracket, pads with 5 << 20 = 5,242,880 spaces and closes the list again. The
  // parse check below shows the text is still a valid list, so the empty read comes from the
  // file's size alone.
  testing_support::WriteWholeFile(
      dir / "huge", good.substr(0, good.size() - 1) + std::string(5 << 20, ' ') + "]");
  ASSERT_EQ(SessionCookiesFromJson(testing_support::ReadWholeFile(dir / "huge"))->size(),
            SampleCookies().size());
  EXPECT_TRUE(ReadSessionCookieFile(dir / "huge").empty());
  EXPECT_TRUE(ReadSessionCookieFile(dir.path()).empty());  // a folder, not a file
}

// A link or a FIFO under the file's name is not ours: nothing is restored
// from it, the read does not wait on a FIFO, and the next save puts a file of
// its own in the name's place, leaving what was behind it as it was.
TEST(SessionCookieFileTest, ALinkOrAFifoInTheFilesPlaceIsNeitherReadNorWrittenThrough) {
  // Each case puts something other than a regular file at the cookie file's name; "elsewhere" is
  // the link target, a real cookie file in one case and a FIFO in another.
  struct Case {
    const char* what;
    std::function<void(const std::string& file, const std::string& elsewhere)> make;
  } cases[] = {
      {"FIFO", [](const std::string& file, const std::string&) { mkfifo(file.c_str(), 0600); }},
      {"link to a cookie file",
       [](const std::string& file, const std::string& elsewhere) {
         WriteSessionCookieFile(elsewhere, SampleCookies());
         symlink(elsewhere.c_str(), file.c_str());
       }},
      {"link to a FIFO",
       [](const std::string& file, const std::string& elsewhere) {
         mkfifo(elsewhere.c_str(), 0600);
         symlink(elsewhere.c_str(), file.c_str());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::TempFolder dir;
    const std::string file = dir / kSessionCookieFileName;
    const std::string elsewhere = dir / "elsewhere";
    c.make(file, elsewhere);
    struct stat behind;
    // lstat looks at "elsewhere" itself. Only the link-to-a-cookie-file case makes it a regular
    // file, and its bytes are kept to prove that the later save did not write through the link.
    const bool behind_is_file = lstat(elsewhere.c_str(), &behind) == 0 && S_ISREG(behind.st_mode);
    const std::string behind_bytes =
        behind_is_file ? testing_support::ReadWholeFile(elsewhere) : "";

    // The read runs on another thread, so a read blocked opening a FIFO cannot hang the test
    // itself.
    auto read = std::async(std::launch::async, [&] { return ReadSessionCookieFile(file); });
    // Bounds only a failure: a read blocked on the FIFO is let go by a writer.
    if (read.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      ADD_FAILURE() << "the read waits on the FIFO";
      // Opening the FIFO for writing and closing it at once lets a blocked reader's open return,
      // so the async read can finish.
      close(open(file.c_str(), O_WRONLY));
    }
    EXPECT_TRUE(read.get().empty());

    const std::vector<SessionCookie> saved = {SampleCookies()[1]};
    ASSERT_TRUE(WriteSessionCookieFile(file, saved));
    struct stat after;
    // lstat rather than stat: the name itself must now be a regular file, not a link that points
    // at one.
    ASSERT_EQ(lstat(file.c_str(), &after), 0);
    EXPECT_TRUE(S_ISREG(after.st_mode));
    EXPECT_EQ(ReadSessionCookieFile(file), saved);
    // The cookie file behind the link keeps its earlier bytes, so the save replaced the link
    // instead of following it.
    if (behind_is_file) EXPECT_EQ(testing_support::ReadWholeFile(elsewhere), behind_bytes);
  }
}

// Another user of the folder cannot make the writer write through a hard
// link it placed at the temporary file's name (a symbolic one is refused by
// the open already): the name is taken anew, the linked file untouched.
TEST(SessionCookieFileTest, AHardLinkAtTheTemporaryNameIsNotWrittenThrough) {
  testing_support::TempFolder dir;
  testing_support::TempFolder outside;
  const std::string file = dir / kSessionCookieFileName;
  const std::string victim = outside / "victim";
  testing_support::WriteWholeFile(victim, "not a cookie file");
  // The first temporary name the writer will pick, already a hard link to a file outside the
  // folder.
  const std::string first_pick = file + ".Taken1";
  ASSERT_EQ(link(victim.c_str(), first_pick.c_str()), 0) << first_pick;
  int picks = 0;
  // Hooks the name suffixes the writer draws: the first draw gives the taken name, every later
  // draw a free one, and picks counts the draws.
  platform::SetReplaceSuffixesForTesting(
      [&picks] { return ++picks == 1 ? std::string("Taken1") : std::string("Free22"); });

  const bool written = WriteSessionCookieFile(file, SampleCookies());
  // Cleared before the asserts, so a failing assert cannot leave the hook set for later tests.
  platform::SetReplaceSuffixesForTesting(nullptr);
  ASSERT_TRUE(written);
  // Two draws show that the writer met the existing name, did not write into it, and drew again.
  EXPECT_EQ(picks, 2);
  EXPECT_EQ(testing_support::ReadWholeFile(victim), "not a cookie file");
  EXPECT_EQ(ReadSessionCookieFile(file), SampleCookies());
  struct stat file_st, victim_st;
  ASSERT_EQ(stat(file.c_str(), &file_st), 0);
  ASSERT_EQ(stat(victim.c_str(), &victim_st), 0);
  // Distinct inodes show the cookie file is a new file, not the victim reached through the link.
  EXPECT_NE(file_st.st_ino, victim_st.st_ino);
}

TEST(SessionCookieFileTest, OnlyTheWritersLeftOverTemporaryFilesAreRemoved) {
  testing_support::TempFolder dir;
  testing_support::TempFolder outside;
  const std::string file = dir / kSessionCookieFileName;
  ASSERT_TRUE(WriteSessionCookieFile(file, SampleCookies()));
  // Only these two count as leftovers: "SessionCookies." followed by exactly six letters or
  // digits, as a regular file. Each kept name varies one thing: five or seven characters, a
  // hyphen, no dot, another prefix, a folder, a symbolic link.
  for (const char* leftover : {"SessionCookies.Ab12Zq", "SessionCookies.000000"}) {
    testing_support::WriteWholeFile(dir / leftover, "[]");
  }
  const std::set<std::string> kept = {"SessionCookies",         "SessionCookies.Ab12Z",
                                      "SessionCookies.Ab12Zq9", "SessionCookies.Ab-2Zq",
                                      "SessionCookiesXAb12Zq",  "Cookies.Ab12Zq",
                                      "SessionCookies.Dir123",  "SessionCookies.Lnk123"};
  for (const std::string& name : kept) {
    if (name == "SessionCookies.Dir123") {
      mkdir((dir / name).c_str(), 0700);
    } else if (name == "SessionCookies.Lnk123") {
      testing_support::WriteWholeFile(outside / "target", "keep");
      symlink((outside / "target").c_str(), (dir / name).c_str());
    } else if (name != "SessionCookies") {
      testing_support::WriteWholeFile(dir / name, "[]");
    }
  }

  // Removal goes by name pattern and file type alone. The real file must still read back, and the
  // link's target outside must keep "keep".
  RemoveSessionCookieLeftovers(file);
  std::set<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    left.insert(entry.path().filename());
  }
  EXPECT_EQ(left, kept);
  EXPECT_EQ(ReadSessionCookieFile(file), SampleCookies());
  EXPECT_EQ(testing_support::ReadWholeFile(outside / "target"), "keep");
}

}  // namespace
}  // namespace cef_engine
