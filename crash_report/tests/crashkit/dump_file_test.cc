/*
 * Checks that dump names are fresh random GUIDs ending in ".dmp", and that WriteDumpFile writes a
 * 0600 file into the given folder. Reading the file back with ReadDumpStreams shows the crash
 * context, the stack, and the process's /proc text, but no environment variable. A missing folder
 * yields an empty path, and a process that has already ended yields a dump without its maps and
 * status streams.
 */
#include "crash_report/crashkit/dump_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>

#include "crash_report/tests/support/dump_reader.h"
#include "crash_report/tests/support/temp_folder.h"
#include "platform/module_folder.h"

namespace crashkit {
namespace {

TEST(DumpFileTest, NamesAreFreshLowerCaseGuids) {
  const std::string a = NewDumpFileName();
  // The fixed "4" and the [89ab] digit require the version-4, random-variant GUID form.
  EXPECT_TRUE(std::regex_match(
      a, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\\.dmp")))
      << a;
  EXPECT_NE(a, NewDumpFileName());
}

TEST(DumpFileTest, ADumpHoldsTheContextTheStackAndTheProcessFilesButNotTheEnvironment) {
  TempFolder folder;
  CrashContext context;
  context.tid = 1234;
  context.signal = 11;
  context.signal_code = 2;
  context.fault_address = 0x10;
  context.registers = {1, 2, 3};
  context.stack_start = 0x7000;
  context.stack = {9, 8, 7, 6, 5};
  ::setenv("CRASHKIT_SECRET", "do-not-dump", 1);

  // The environment variable set just before acts as a marker that must appear nowhere in the
  // dump's bytes.
  const std::string path = WriteDumpFile(folder.path(), ::getpid(), context);
  ASSERT_FALSE(path.empty());
  // rfind with position 0 only matches a prefix, so this checks that the path begins with the
  // folder and a slash.
  EXPECT_EQ(path.rfind(folder.path() + "/", 0), 0u);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  const std::string bytes = ReadWholeFile(path);
  const auto streams = ReadDumpStreams(bytes);
  ASSERT_EQ(streams.count(kStreamCrashContext), 1u);
  const DumpContext c = ReadDumpContext(streams.at(kStreamCrashContext));
  EXPECT_EQ(c.pid, static_cast<uint32_t>(::getpid()));
  EXPECT_EQ(c.tid, 1234u);
  EXPECT_EQ(c.signal, 11);
  EXPECT_EQ(c.signal_code, 2);
  EXPECT_EQ(c.fault_address, 0x10u);
  EXPECT_EQ(c.register_count, 3u);
  EXPECT_EQ(c.architecture, ThisArchitecture());

  ASSERT_EQ(streams.count(kStreamStack), 1u);
  // The stack stream's first 16 bytes come before the copied stack bytes, so only the rest is
  // compared.
  EXPECT_EQ(streams.at(kStreamStack).substr(16), std::string("\x09\x08\x07\x06\x05"));
  EXPECT_EQ(streams.at(kStreamCmdLine), ReadWholeFile("/proc/self/cmdline"));
  EXPECT_NE(streams.at(kStreamMaps).find(platform::ExecutablePath()), std::string::npos);
  EXPECT_NE(streams.at(kStreamProcStatus).find("Pid:\t" + std::to_string(::getpid())),
            std::string::npos);
  EXPECT_EQ(streams.count(kStreamAuxv), 1u);
  EXPECT_EQ(streams.count(kStreamCpuInfo), 1u);
  EXPECT_EQ(bytes.find("do-not-dump"), std::string::npos);
}

TEST(DumpFileTest, AMissingFolderOrAnEndedProcessLeavesWhatCannotBeHad) {
  CrashContext context;
  context.tid = 1;
  EXPECT_EQ(WriteDumpFile("/nonexistent-folder", ::getpid(), context), "");

  // A process that has ended: only the context, the stack and the CPU text.
  TempFolder folder;
  pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status;
  ::waitpid(child, &status, 0);
  // The child was reaped above, so its /proc entries are gone when the dump is written.
  const std::string path = WriteDumpFile(folder.path(), child, context);
  ASSERT_FALSE(path.empty());
  const auto streams = ReadDumpStreams(ReadWholeFile(path));
  EXPECT_EQ(streams.count(kStreamCrashContext), 1u);
  EXPECT_EQ(streams.count(kStreamMaps), 0u);
  EXPECT_EQ(streams.count(kStreamProcStatus), 0u);
}

}  // namespace
}  // namespace crashkit
