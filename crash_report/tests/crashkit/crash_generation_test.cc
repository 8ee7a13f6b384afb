#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "crash_report/crashkit/crash_generation_client.h"
#include "crash_report/crashkit/crash_generation_server.h"
#include "crash_report/crashkit/dump_file.h"
#include "crash_report/crashkit/pipe_path.h"
#include "crash_report/crashkit/wire.h"
#include "crash_report/tests/support/child_process.h"
#include "crash_report/tests/support/dump_reader.h"
#include "crash_report/tests/support/log_capture.h"
#include "crash_report/tests/support/temp_folder.h"

namespace crashkit {
namespace {

// What the server's callbacks reported, in order.
class Events {
 public:
  void Add(std::string e) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      events_.push_back(std::move(e));
    }
    cv_.notify_all();
  }
  // Bounded wait for an event that begins with `prefix`; "" when none came.
  std::string WaitFor(const std::string& prefix) {
    std::unique_lock<std::mutex> lock(mutex_);
    std::string found;
    cv_.wait_for(lock, std::chrono::seconds(20), [&] {
      for (const auto& e : events_) {
        if (e.compare(0, prefix.size(), prefix) == 0) {
          found = e;
          return true;
        }
      }
      return false;
    });
    return found;
  }
  std::vector<std::string> All() {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<std::string> events_;
};

void OnConnected(void* context, const ClientInfo* client) {
  static_cast<Events*>(context)->Add("connected " + std::to_string(client->pid()));
}
void OnDump(void* context, const ClientInfo* client, const std::string* path) {
  static_cast<Events*>(context)->Add("dump " + std::to_string(client->pid()) + " " +
                                     (path ? *path : "-"));
}
void OnExited(void* context, const ClientInfo* client) {
  static_cast<Events*>(context)->Add("exited " + std::to_string(client->pid()));
}
void OnUpload(void* context, uint32_t crash_id) {
  static_cast<Events*>(context)->Add("upload " + std::to_string(crash_id));
}

class CrashGenerationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("XDG_RUNTIME_DIR", runtime_.path().c_str(), 1);
    static std::atomic<int> counter{0};
    pipe_ = "\\\\.\\pipe\\BreakpadCrashServices\\test-" + std::to_string(counter++);
  }
  void TearDown() override { ::unsetenv("XDG_RUNTIME_DIR"); }

  std::unique_ptr<CrashGenerationServer> NewServer() {
    const std::string folder = dumps_.path();
    return std::make_unique<CrashGenerationServer>(pipe_, OnConnected, &events_, OnDump, &events_,
                                                   OnExited, &events_, OnUpload, &events_, true,
                                                   &folder);
  }

  std::unique_ptr<ChildProcess> StartClient(const std::vector<std::string>& args) {
    std::vector<std::string> all{pipe_};
    all.insert(all.end(), args.begin(), args.end());
    return std::make_unique<ChildProcess>(CRASH_TEST_CLIENT, all, std::map<std::string, std::string>{},
                                          "", out_ / "stdout", out_ / "stderr");
  }

  // A raw connection to the server, as a misbehaving client would make it.
  int RawConnect() {
    const std::string path = SocketPathForPipe(pipe_, false);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      ::close(fd);
      return -1;
    }
    return fd;
  }

  // Whether the server closed `fd` (bounded wait).
  static bool ServerClosed(int fd) {
    timeval tv{20, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    uint8_t b[64];
    return ::recv(fd, b, sizeof b, 0) == 0;
  }

  TempFolder runtime_;
  TempFolder dumps_;
  TempFolder out_;
  std::string pipe_;
  Events events_;
};

TEST_F(CrashGenerationTest, AClientRegistersHasItsDumpWrittenAndExits) {
  auto server = NewServer();
  ASSERT_TRUE(server->Start());
  auto client = StartClient({"dump"});
  ASSERT_TRUE(client->started());
  const std::string pid = std::to_string(client->pid());

  EXPECT_EQ(events_.WaitFor("connected "), "connected " + pid);
  const std::string dump = events_.WaitFor("dump ");
  ASSERT_EQ(dump.rfind("dump " + pid + " " + dumps_.path() + "/", 0), 0u) << dump;
  const std::string path = dump.substr(("dump " + pid + " ").size());

  const auto streams = ReadDumpStreams(ReadWholeFile(path));
  const DumpContext context = ReadDumpContext(streams.at(kStreamCrashContext));
  EXPECT_EQ(std::to_string(context.pid), pid);
  EXPECT_EQ(context.signal, 0);
  EXPECT_NE(streams.at(kStreamMaps).find(CRASH_TEST_CLIENT), std::string::npos);
  EXPECT_GT(streams.at(kStreamStack).size(), 16u);

  client->CloseStdin();
  EXPECT_EQ(events_.WaitFor("exited "), "exited " + pid);
  ASSERT_TRUE(client->WaitForExit());
  EXPECT_TRUE(client->ExitedWith(0));
  EXPECT_EQ(ReadWholeFile(out_ / "stdout"), "dump written\n");
}

TEST_F(CrashGenerationTest, ACrashingClientIsDumpedWithItsSignalThenDiesOfIt) {
  auto server = NewServer();
  ASSERT_TRUE(server->Start());
  auto client = StartClient({"crash"});
  const std::string pid = std::to_string(client->pid());

  const std::string dump = events_.WaitFor("dump ");
  ASSERT_FALSE(dump.empty());
  const auto streams = ReadDumpStreams(ReadWholeFile(dump.substr(("dump " + pid + " ").size())));
  const DumpContext context = ReadDumpContext(streams.at(kStreamCrashContext));
  EXPECT_EQ(context.signal, SIGSEGV);
  EXPECT_EQ(context.fault_address, 0u);
  EXPECT_GT(context.register_count, 0u);

  ASSERT_TRUE(client->WaitForExit());
  EXPECT_TRUE(client->KilledBy(SIGSEGV));
  EXPECT_EQ(events_.WaitFor("exited "), "exited " + pid);
}

TEST_F(CrashGenerationTest, AnUploadRequestReachesItsCallback) {
  auto server = NewServer();
  ASSERT_TRUE(server->Start());
  auto client = StartClient({"upload", "7"});
  EXPECT_EQ(events_.WaitFor("upload "), "upload 7");
}

TEST_F(CrashGenerationTest, OnlyOneServerHoldsAPipeNameAtATime) {
  auto first = NewServer();
  ASSERT_TRUE(first->Start());
  auto second = NewServer();
  EXPECT_FALSE(second->Start());
  first.reset();
  // The name is free again, though a socket file of the first may be left.
  auto third = NewServer();
  EXPECT_TRUE(third->Start());
}

TEST_F(CrashGenerationTest, AClientWithoutServerCannotRegister) {
  CrashGenerationClient client(pipe_);
  EXPECT_FALSE(client.Register());
  EXPECT_FALSE(client.RequestDumpOfThisThread());
}

TEST_F(CrashGenerationTest, MalformedOrOutOfTurnMessagesDropTheConnection) {
  LogCapture log;
  auto server = NewServer();
  ASSERT_TRUE(server->Start());

  uint8_t buf[kMaxMessageSize + 16] = {};
  std::vector<std::vector<uint8_t>> bad;
  bad.push_back({1, 2, 3});  // no header
  bad.emplace_back(buf, buf + WriteRegister(buf, sizeof buf, static_cast<uint32_t>(::getpid()) + 1));
  bad.emplace_back(buf, buf + WriteUploadRequest(buf, sizeof buf, 1));  // before registering
  bad.emplace_back(buf, buf + WriteDumpDone(buf, sizeof buf, true));    // a server's message
  std::vector<uint8_t> huge(kMaxMessageSize + 1, 0);
  bad.push_back(huge);
  uint64_t regs[1] = {0};
  DumpRequestView view;
  view.pid = static_cast<uint32_t>(::getpid());
  view.tid = 1;
  view.registers = regs;
  view.register_count = 1;
  bad.emplace_back(buf, buf + WriteDumpRequest(buf, sizeof buf, view));  // before registering

  for (size_t i = 0; i < bad.size(); ++i) {
    int fd = RawConnect();
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::send(fd, bad[i].data(), bad[i].size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bad[i].size()));
    EXPECT_TRUE(ServerClosed(fd)) << "message " << i;
    ::close(fd);
  }
  EXPECT_GE(log.CountPrefix("crash pipe: dropped client"), bad.size());

  // A registered client that then sends garbage counts as gone.
  int fd = RawConnect();
  const size_t n = WriteRegister(buf, sizeof buf, static_cast<uint32_t>(::getpid()));
  ASSERT_EQ(::send(fd, buf, n, MSG_NOSIGNAL), static_cast<ssize_t>(n));
  ASSERT_EQ(events_.WaitFor("connected "), "connected " + std::to_string(::getpid()));
  ASSERT_EQ(::send(fd, "junk", 4, MSG_NOSIGNAL), 4);
  EXPECT_EQ(events_.WaitFor("exited "), "exited " + std::to_string(::getpid()));
  ::close(fd);

  // The server still serves well-formed clients.
  auto client = StartClient({"upload", "3"});
  EXPECT_EQ(events_.WaitFor("upload "), "upload 3");
  for (const auto& e : events_.All()) EXPECT_EQ(e.rfind("dump", 0), std::string::npos) << e;
}

TEST_F(CrashGenerationTest, AProcessOfAnotherUserCannotReachTheServer) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a process as another user";
  auto server = NewServer();
  ASSERT_TRUE(server->Start());
  const std::string path = SocketPathForPipe(pipe_, false);
  pid_t child = ::fork();
  if (child == 0) {
    // Only async-signal-safe calls here: the parent has threads.
    if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) ::_exit(3);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
    ::_exit(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(events_.All().size(), 0u);
}

}  // namespace
}  // namespace crashkit
