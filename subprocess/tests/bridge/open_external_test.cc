/*
 * Checks which addresses may be opened outside the app, and that an accepted address reaches the
 * opener program as exactly one argument, with no shell reading it.
 */
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "subprocess/open_external.h"
#include "subprocess/tests/bridge/bridge_test_fixture.h"
#include "testing/support/scoped_env.h"
#include "testing/support/temp_folder.h"

namespace {

TEST(OpenExternalTest, OnlyWebAndMailAddressesMayBeOpened) {
  struct Case {
    const char* url;
    bool openable;
  };
  // Only http, https (any case) and mailto addresses with something after the scheme pass; paths,
  // other schemes, an empty host, a leading "-", spaces and the empty text are refused.
  const Case cases[] = {
      {"https://school.example/help", true},
      {"HTTP://school.example", true},
      {"mailto:help@school.example", true},
      {"file:///etc/passwd", false},
      {"/usr/bin/xterm", false},
      {"javascript:alert(1)", false},
      {"smb://host/share", false},
      {"https://", false},
      {"http:relative", false},
      {"--help", false},
      {"", false},
      {"https://school.example/a b", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(IsOpenableExternalUrl(c.url), c.openable);
  }
}

// The opener is a real program found on PATH: a script standing in for
// xdg-open writes the arguments it was given.
TEST(OpenExternalTest, TheOpenerGetsTheUrlAsOneArgument) {
  testing_support::TempFolder temp;
  const std::string folder = temp.path();
  const std::string out = folder + "/args";
  // The script writes each argument in brackets to a .tmp file and then moves it, so the file
  // appears only once complete; putting the folder first on PATH makes this script the one found.
  WriteFile(folder + "/xdg-open", "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done > '" +
                                      out +
                                      ".tmp'\n"
                                      "mv '" +
                                      out + ".tmp' '" + out + "'\n");
  chmod((folder + "/xdg-open").c_str(), 0700);
  const char* old_path = g_getenv("PATH");
  testing_support::ScopedEnv path("PATH", folder + ":" + (old_path ? old_path : ""));

  // The query holds shell substitutions; if any were run, the file "x" would appear, and the
  // argument would not come back unchanged.
  const std::string url = "https://school.example/p?a=1&b=$(touch${IFS}x);c`id`";
  EXPECT_TRUE(OpenExternalUrl(url));
  // The opener runs detached; wait for its file (bounded).
  for (int i = 0; i < 500 && !g_file_test(out.c_str(), G_FILE_TEST_EXISTS); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::ifstream in(out);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "[" + url + "]");
  EXPECT_FALSE(g_file_test((folder + "/x").c_str(), G_FILE_TEST_EXISTS));

  // A refused address is not handed to the opener at all and gives false.
  EXPECT_FALSE(OpenExternalUrl("file:///bin/sh"));
}

}  // namespace
