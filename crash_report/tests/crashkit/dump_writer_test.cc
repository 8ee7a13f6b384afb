#include "crash_report/crashkit/dump_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "crash_report/tests/support/child_process.h"
#include "crash_report/tests/support/silent_crash_server.h"
#include "platform/deadline.h"
#include "platform/process_handle.h"
#include "testing/support/scoped_env.h"
#include "testing/support/temp_folder.h"
#include "testing/support/wait_until.h"
#include "testing/support/whole_file.h"

namespace crashkit {
namespace {

// The pid of the tracer of thread `tid` of `pid`, 0 for none.
pid_t TracerOf(pid_t pid, const std::string& tid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/task/" + tid + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("TracerPid:", 0) == 0) return static_cast<pid_t>(std::atoi(line.c_str() + 10));
  }
  return 0;
}

bool EveryThreadTracedBy(pid_t pid, pid_t tracer) {
  std::error_code error;
  size_t threads = 0;
  for (const auto& entry :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    if (TracerOf(pid, entry.path().filename()) != tracer) return false;
    ++threads;
  }
  return !error && threads > 1;
}

template <typename Predicate>
bool WaitUntil(Predicate done) {
  return testing_support::WaitUntil(done, std::chrono::seconds(20));
}

// The client's thread in vfork() never stops, so the writer waits on it.
// Once the writer is stopped, the thread that asked for the dump goes on as
// soon as it is answered, and the client as a whole once it is released.
TEST(DumpWriterTest, AStoppedWriterLeavesNoThreadOfTheClientStopped) {
  testing_support::TempFolder runtime;
  testing_support::TempFolder out;
  testing_support::ScopedEnv runtime_env("XDG_RUNTIME_DIR", runtime.path());
  const std::string pipe = "\\\\.\\pipe\\BreakpadCrashServices\\writer-test";
  SilentCrashServer server(pipe);
  ASSERT_TRUE(server.listening());
  ChildProcess client(CRASH_TEST_CLIENT, {pipe, "vfork"}, {}, "", out / "client.out",
                      out / "client.err");
  ASSERT_TRUE(server.Register());
  ASSERT_TRUE(server.TakeDumpRequest());

  const platform::ProcessHandle handle = platform::ProcessHandle::Open(client.pid());
  ASSERT_TRUE(handle.valid());
  const std::string path = out / "partial.dmp";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  DumpWriter writer;
  ASSERT_TRUE(
      StartDumpWriter(fd, handle, server.context().data(), server.context().size(), &writer));
  ::close(fd);
  // Every thread attached: the writer now waits on the one in vfork().
  const pid_t writer_pid = writer.process.pid();
  EXPECT_TRUE(WaitUntil([&] { return EveryThreadTracedBy(client.pid(), writer_pid); }));

  StopDumpWriter(writer);
  ASSERT_TRUE(writer.process.WaitForEnd(platform::Deadline::After(std::chrono::seconds(20))));
  EXPECT_EQ(ReapDumpWriter(&writer), DumpWriterOutcome::kStopped);

  // No continue signal yet: only the thread in vfork() still has the stop
  // signal of its attachment queued.
  ASSERT_TRUE(server.Answer(kDumpFailed));
  EXPECT_TRUE(WaitUntil(
      [&] { return testing_support::ReadWholeFile(out / "client.out") == "dump failed\n"; }));

  ReleaseClientAfterStoppedWriter(handle);
  client.CloseStdin();
  ASSERT_TRUE(client.WaitForExit());
  EXPECT_TRUE(client.ExitedWith(0));
}

}  // namespace
}  // namespace crashkit
