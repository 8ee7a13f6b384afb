#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/sched.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "client/linux/handler/exception_handler.h"
#include "crash_report/crashkit/crash_generation_client.h"
#include "crash_report/crashkit/crash_generation_server.h"
#include "crash_report/crashkit/dump_writer.h"
#include "crash_report/crashkit/pipe_path.h"
#include "crash_report/crashkit/wire.h"
#include "crash_report/tests/support/child_process.h"
#include "crash_report/tests/support/silent_crash_server.h"
#include "google_breakpad/common/minidump_exception_linux.h"
#include "platform/deadline.h"
#include "platform/process_handle.h"
#include "testing/support/accept_hold.h"
#include "testing/support/debug_log_capture.h"
#include "testing/support/descriptor_exhaustion.h"
#include "testing/support/minidump_reader.h"
#include "testing/support/scoped_env.h"
#include "testing/support/temp_folder.h"
#include "testing/support/wait_until.h"
#include "testing/support/whole_file.h"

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

constexpr size_t kCrashContextSize = sizeof(google_breakpad::ExceptionHandler::CrashContext);

// Sends one packet with descriptors and, when `credentials` is given,
// credentials of the sender's choosing (which only a privileged sender may
// make name another process).
bool SendPacket(int fd, const std::vector<uint8_t>& bytes, const std::vector<int>& fds,
                const ucred* credentials = nullptr) {
  iovec iov{const_cast<uint8_t*>(bytes.data()), bytes.size()};
  msghdr msg{};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 4) + CMSG_SPACE(sizeof(ucred))] = {};
  size_t used = 0;
  if (!fds.empty()) used += CMSG_SPACE(sizeof(int) * fds.size());
  if (credentials) used += CMSG_SPACE(sizeof(ucred));
  if (used) {
    msg.msg_control = control;
    msg.msg_controllen = used;
    cmsghdr* c = CMSG_FIRSTHDR(&msg);
    if (!fds.empty()) {
      c->cmsg_level = SOL_SOCKET;
      c->cmsg_type = SCM_RIGHTS;
      c->cmsg_len = CMSG_LEN(sizeof(int) * fds.size());
      std::memcpy(CMSG_DATA(c), fds.data(), sizeof(int) * fds.size());
      c = CMSG_NXTHDR(&msg, c);
    }
    if (credentials) {
      c->cmsg_level = SOL_SOCKET;
      c->cmsg_type = SCM_CREDENTIALS;
      c->cmsg_len = CMSG_LEN(sizeof(ucred));
      std::memcpy(CMSG_DATA(c), credentials, sizeof(ucred));
    }
  }
  return ::sendmsg(fd, &msg, MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

// A pipe whose write end goes with a dump request: the read end sees its
// end once the server has closed the copy it received.
struct DonePipe {
  DonePipe() { EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0); }
  ~DonePipe() {
    for (int fd : fds) {
      if (fd >= 0) ::close(fd);
    }
  }
  int write_end() const { return fds[1]; }
  void CloseWriteEnd() {
    ::close(fds[1]);
    fds[1] = -1;
  }
  // Bounded wait until no process holds the write end any more.
  bool ServerLetGo() const {
    pollfd p{fds[0], POLLIN, 0};
    char b;
    return ::poll(&p, 1, 20000) == 1 && ::read(fds[0], &b, 1) == 0;
  }
  int fds[2] = {-1, -1};
};

class CrashGenerationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static std::atomic<int> counter{0};
    pipe_ = "\\\\.\\pipe\\BreakpadCrashServices\\test-" + std::to_string(counter++);
  }
  std::unique_ptr<CrashGenerationServer> NewServer() {
    const std::string folder = dumps_.path();
    return std::make_unique<CrashGenerationServer>(pipe_, OnConnected, &events_, OnDump, &events_,
                                                   OnExited, &events_, OnUpload, &events_, true,
                                                   &folder);
  }

  // A test client whose output goes to "<name>.out" and "<name>.err".
  std::unique_ptr<ChildProcess> StartClient(const std::vector<std::string>& args,
                                            const std::string& name = "client") {
    std::vector<std::string> all{pipe_};
    all.insert(all.end(), args.begin(), args.end());
    return std::make_unique<ChildProcess>(CRASH_TEST_CLIENT, all,
                                          std::map<std::string, std::string>{}, "",
                                          out_ / (name + ".out"), out_ / (name + ".err"));
  }

  // What a test client printed, once it has printed `lines` lines (bounded
  // wait).
  std::string OutputOf(const std::string& name, size_t lines = 1) const {
    std::string text;
    testing_support::WaitUntil(
        [&] {
          text = testing_support::ReadWholeFile(out_ / (name + ".out"));
          return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) >= lines;
        },
        std::chrono::seconds(20));
    return text;
  }

  platform::LocalSocketAddress ServerAddress() const { return PipeSocketAddress(pipe_); }

  // A raw connection to the server, as a misbehaving client would make it.
  int RawConnect() {
    const platform::LocalSocketAddress addr = ServerAddress();
    int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (::connect(fd, addr.get(), addr.length()) != 0) {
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

  // A raw connection that has registered as the test process.
  int RawRegister() {
    int fd = RawConnect();
    uint8_t buf[kMaxMessageSize];
    const size_t n = WriteRegister(buf, sizeof buf, static_cast<uint32_t>(::getpid()));
    if (fd < 0 || ::send(fd, buf, n, MSG_NOSIGNAL) != static_cast<ssize_t>(n) ||
        ::recv(fd, buf, sizeof buf, 0) <= 0) {
      if (fd >= 0) ::close(fd);
      return -1;
    }
    return fd;
  }

  size_t DumpFiles() const {
    size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dumps_.path())) {
      (void)entry;
      ++n;
    }
    return n;
  }

  testing_support::TempFolder runtime_;
  testing_support::ScopedEnv runtime_env_{"XDG_RUNTIME_DIR", runtime_.path()};
  testing_support::TempFolder dumps_;
  testing_support::TempFolder out_;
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
  EXPECT_EQ(path.substr(path.size() - 4), ".dmp");

  const auto report = testing_support::Stackwalk(path, {CRASH_TEST_CLIENT});
  ASSERT_TRUE(report.ok) << report.output;
  EXPECT_EQ(report.crash_reason, "DUMP_REQUESTED") << report.output;
  EXPECT_TRUE(report.HasModule("crash_test_client")) << report.output;
  // The thread that asked, where the exception handler took its context.
  EXPECT_TRUE(report.CrashedIn("CrashGenerationClient::RequestDumpOfThisThread", 1))
      << report.output;

  client->CloseStdin();
  EXPECT_EQ(events_.WaitFor("exited "), "exited " + pid);
  ASSERT_TRUE(client->WaitForExit());
  EXPECT_TRUE(client->ExitedWith(0));
  EXPECT_EQ(testing_support::ReadWholeFile(out_ / "client.out"), "dump written\n");
}

TEST_F(CrashGenerationTest, ACrashingClientIsDumpedWithItsSignalThenDiesOfIt) {
  auto server = NewServer();
  ASSERT_TRUE(server->Start());
  auto client = StartClient({"crash"});
  const std::string pid = std::to_string(client->pid());

  const std::string dump = events_.WaitFor("dump ");
  ASSERT_FALSE(dump.empty());
  const auto report =
      testing_support::Stackwalk(dump.substr(("dump " + pid + " ").size()), {CRASH_TEST_CLIENT});
  ASSERT_TRUE(report.ok) << report.output;
  EXPECT_EQ(report.crash_reason.rfind("SIGSEGV", 0), 0u) << report.output;
  EXPECT_TRUE(report.CrashedIn("WriteToNowhere", 1)) << report.output;
  EXPECT_TRUE(report.HasModule("crash_test_client")) << report.output;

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

// A runtime folder too long for a socket address: the server binds and the
// client, another process, connects through a handle of the folder.
TEST_F(CrashGenerationTest, AClientReachesTheServerInA150CharacterRuntimeFolder) {
  const std::string long_runtime = runtime_ / std::string(150 - runtime_.path().size() - 1, 'r');
  ASSERT_TRUE(std::filesystem::create_directory(long_runtime));
  ::chmod(long_runtime.c_str(), 0700);
  testing_support::ScopedEnv long_env("XDG_RUNTIME_DIR", long_runtime);
  auto server = NewServer();
  ASSERT_TRUE(server->Start());
  EXPECT_TRUE(std::filesystem::is_socket(ServerAddress().path()));
  auto client = StartClient({"upload", "9"});
  EXPECT_EQ(events_.WaitFor("upload "), "upload 9");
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

// The name's lock must be a regular file: a FIFO in its place holds the name
// for no server.
TEST_F(CrashGenerationTest, ALockThatIsNoRegularFileIsNotTaken) {
  const std::string lock = ServerAddress().path() + platform::LocalListener::kLockSuffix;
  ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0);
  EXPECT_FALSE(NewServer()->Start());
  ASSERT_EQ(::unlink(lock.c_str()), 0);
  EXPECT_TRUE(NewServer()->Start());
}

TEST_F(CrashGenerationTest, AClientWithoutServerCannotRegister) {
  CrashGenerationClient client(pipe_);
  EXPECT_FALSE(client.Register());
  EXPECT_EQ(client.RequestDumpOfThisThread(), CrashGenerationClient::DumpAnswer::kFailed);
}

TEST_F(CrashGenerationTest, MalformedOrOutOfTurnMessagesDropTheConnection) {
  testing_support::DebugLogCapture log;
  auto server = NewServer();
  ASSERT_TRUE(server->Start());

  uint8_t buf[kMaxMessageSize];
  const std::vector<uint8_t> context(kCrashContextSize, 0);
  struct Case {
    const char* name;
    bool registered;
    std::vector<uint8_t> bytes;
    int descriptors;  // dump-done pipes sent with the packet
  };
  const std::vector<Case> cases = {
      {"no header", false, {1, 2, 3}, 0},
      {"registration for another pid", false,
       std::vector<uint8_t>(
           buf, buf + WriteRegister(buf, sizeof buf, static_cast<uint32_t>(::getpid()) + 1)),
       0},
      {"upload before registering", false,
       std::vector<uint8_t>(buf, buf + WriteUploadRequest(buf, sizeof buf, 1)), 0},
      {"a server's message", true,
       std::vector<uint8_t>(buf, buf + WriteRegistered(buf, sizeof buf, 1)), 0},
      {"larger than any message", true, std::vector<uint8_t>(kCrashContextSize + 1, 0), 0},
      {"dump request before registering", false, context, 1},
      {"dump request without its descriptor", true, context, 0},
      {"dump request with two descriptors", true, context, 2},
      {"short dump request", true, std::vector<uint8_t>(context.begin(), context.end() - 1), 1},
      {"our message with a descriptor", true,
       std::vector<uint8_t>(buf, buf + WriteUploadRequest(buf, sizeof buf, 1)), 1},
  };
  for (const Case& c : cases) {
    int fd = c.registered ? RawRegister() : RawConnect();
    ASSERT_GE(fd, 0) << c.name;
    std::vector<DonePipe> pipes(static_cast<size_t>(c.descriptors));
    std::vector<int> sent;
    for (const auto& p : pipes) sent.push_back(p.write_end());
    ASSERT_TRUE(SendPacket(fd, c.bytes, sent)) << c.name;
    EXPECT_TRUE(ServerClosed(fd)) << c.name;
    // No descriptor that came with a dropped packet stays open in the server.
    for (auto& p : pipes) {
      p.CloseWriteEnd();
      EXPECT_TRUE(p.ServerLetGo()) << c.name;
    }
    ::close(fd);
  }
  EXPECT_EQ(log.CountPrefix("crash pipe: dropped client"), cases.size());
  EXPECT_EQ(DumpFiles(), 0u);

  // The server still serves well-formed clients.
  auto client = StartClient({"upload", "3"});
  EXPECT_EQ(events_.WaitFor("upload "), "upload 3");
  for (const auto& e : events_.All()) EXPECT_EQ(e.rfind("dump", 0), std::string::npos) << e;
}

TEST_F(CrashGenerationTest, ADumpRequestForAnyProcessButThePeerIsRefused) {
  testing_support::DebugLogCapture log;
  auto server = NewServer();
  ASSERT_TRUE(server->Start());
  const std::vector<uint8_t> context(kCrashContextSize, 0);

  // A process the peer handed its connection to asks on it.
  {
    const int fd = RawRegister();
    ASSERT_GE(fd, 0);
    DonePipe done;
    const pid_t child = ::fork();
    if (child == 0) ::_exit(SendPacket(fd, context, {done.write_end()}) ? 0 : 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(ServerClosed(fd));
    done.CloseWriteEnd();
    EXPECT_TRUE(done.ServerLetGo());
    ::close(fd);
  }

  // The peer names another process in its credentials (only a privileged
  // peer may).
  if (::geteuid() == 0) {
    ChildProcess other("/bin/cat", {}, {}, "", out_ / "cat.out", out_ / "cat.err");
    ASSERT_TRUE(other.started());
    const int fd = RawRegister();
    ASSERT_GE(fd, 0);
    DonePipe done;
    const ucred forged{other.pid(), ::getuid(), ::getgid()};
    ASSERT_TRUE(SendPacket(fd, context, {done.write_end()}, &forged));
    EXPECT_TRUE(ServerClosed(fd));
    done.CloseWriteEnd();
    EXPECT_TRUE(done.ServerLetGo());
    ::close(fd);
  }

  EXPECT_EQ(log.CountPrefix("crash pipe: dropped client " + std::to_string(::getpid()) +
                            ": dump request for another process"),
            ::geteuid() == 0 ? 2u : 1u);
  EXPECT_EQ(DumpFiles(), 0u);
  for (const auto& e : events_.All()) EXPECT_EQ(e.rfind("dump", 0), std::string::npos) << e;
}

TEST_F(CrashGenerationTest, ConnectionsThatNeverRegisterCannotHoldEveryPlace) {
  testing_support::DebugLogCapture log;
  auto server = NewServer();
  server->set_register_timeout(std::chrono::milliseconds(1000));
  ASSERT_TRUE(server->Start());
  std::vector<int> idle;
  for (int i = 0; i < 64; ++i) {
    idle.push_back(RawConnect());
    ASSERT_GE(idle.back(), 0);
  }
  EXPECT_TRUE(ServerClosed(idle.front()));
  auto client = StartClient({"wait"});
  EXPECT_EQ(events_.WaitFor("connected "), "connected " + std::to_string(client->pid()));
  for (int fd : idle) ::close(fd);
  EXPECT_GE(log.CountPrefix("crash pipe: dropped client " + std::to_string(::getpid()) +
                            ": no registration in time"),
            1u);
}

// With every descriptor of the process in use a waiting connection could
// not be taken off the queue, and the server woke again at once, for ever.
// After the shed the server's next accept fails for want of a descriptor
// even with nothing waiting; a client whose connection arrives just then,
// once descriptors are back, is served.
TEST_F(CrashGenerationTest, WithNoDescriptorLeftAWaitingClientIsShedAndServiceGoesOn) {
  testing_support::DebugLogCapture log;
  auto server = NewServer();
  ASSERT_TRUE(server->Start());
  const platform::LocalSocketAddress addr = ServerAddress();
  const int waiting = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  ASSERT_GE(waiting, 0);
  testing_support::AcceptHold after_shed;

  testing_support::DescriptorExhaustion exhaustion(waiting);
  ASSERT_TRUE(exhaustion.lowered());
  EXPECT_TRUE(exhaustion.exhausted());

  const bool connected = ::connect(waiting, addr.get(), addr.length()) == 0;
  const bool shed = connected && ServerClosed(waiting);
  // The server's accept after the shed has failed and waits to go on until
  // the next client's connection is queued.
  const bool held = after_shed.WaitUntilHeld(std::chrono::minutes(1));

  ASSERT_TRUE(exhaustion.Release());
  ::close(waiting);
  ASSERT_TRUE(connected);
  EXPECT_TRUE(shed);
  EXPECT_TRUE(held);
  EXPECT_TRUE(log.WaitForPrefix("crash pipe: no descriptor left"));
  const int registered = RawRegister();
  EXPECT_GE(registered, 0) << "the client that came once descriptors were back was shed";
  if (registered >= 0) ::close(registered);
  auto client = StartClient({"upload", "5"});
  EXPECT_EQ(events_.WaitFor("upload "), "upload 5");
}

TEST_F(CrashGenerationTest, AProcessOfAnotherUserCannotReachTheServer) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a process as another user";
  auto server = NewServer();
  ASSERT_TRUE(server->Start());
  const platform::LocalSocketAddress addr = ServerAddress();
  pid_t child = ::fork();
  if (child == 0) {
    // Only async-signal-safe calls here: the parent has threads.
    if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) ::_exit(3);
    int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
    ::_exit(::connect(fd, addr.get(), addr.length()) == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(events_.All().size(), 0u);
}

// A thread inside vfork() never stops under ptrace, so the dump writer
// waits on it for ever: the writer is stopped at the time limit, and the
// client is answered, left running, and the server serves the next one.
TEST_F(CrashGenerationTest, AClientThatCannotBeStoppedIsAnsweredFailedAndTheServerGoesOn) {
  testing_support::DebugLogCapture log;
  auto server = NewServer();
  server->set_dump_time_limit(std::chrono::milliseconds(300));
  ASSERT_TRUE(server->Start());

  auto stuck = StartClient({"vfork"}, "stuck");
  const std::string stuck_pid = std::to_string(stuck->pid());
  EXPECT_EQ(OutputOf("stuck"), "dump failed\n");
  EXPECT_EQ(log.CountPrefix("crash pipe: no dump written for client " + stuck_pid +
                            ": its writer was stopped"),
            1u);
  EXPECT_EQ(DumpFiles(), 0u);

  // The next client's real dump gets whatever time a busy machine needs.
  server->set_dump_time_limit(std::chrono::minutes(10));
  auto next = StartClient({"dump"}, "next");
  EXPECT_EQ(OutputOf("next"), "dump written\n");
  EXPECT_EQ(DumpFiles(), 1u);

  // Once its vfork child ends, the client goes on: nothing of the dump
  // left it stopped.
  stuck->CloseStdin();
  ASSERT_TRUE(stuck->WaitForExit());
  EXPECT_TRUE(stuck->ExitedWith(0));
  for (const auto& e : events_.All()) EXPECT_NE(e.rfind("dump " + stuck_pid, 0), 0u) << e;
}

// A client that closed its end of the answer pipe, or ended, before its
// answer: the write to a pipe without a reader raises SIGPIPE, which would
// end the whole process of the server.
TEST_F(CrashGenerationTest, AnAnswerPipeWithoutReaderDoesNotEndTheServer) {
  const std::string folder = dumps_.path();
  CrashGenerationServer server(pipe_, OnConnected, &events_, OnDump, &events_, OnExited, &events_,
                               OnUpload, &events_, /*generate_dumps=*/false, &folder);
  ASSERT_TRUE(server.Start());
  const int fd = RawRegister();
  ASSERT_GE(fd, 0);
  DonePipe answer;
  ::close(answer.fds[0]);
  answer.fds[0] = -1;
  ASSERT_TRUE(SendPacket(fd, std::vector<uint8_t>(kCrashContextSize, 0), {answer.write_end()}));
  const std::string pid = std::to_string(::getpid());
  EXPECT_EQ(events_.WaitFor("dump "), "dump " + pid + " -");

  auto client = StartClient({"upload", "4"});
  EXPECT_EQ(events_.WaitFor("upload "), "upload 4");
  ::close(fd);
}

// Kills the client in its writer just after its dump was taken, and waits
// until it has ended: a client killed in the middle of its dump.
void EndClientOnceItsDumpIsTaken(const platform::ProcessHandle& client) {
  client.Signal(SIGKILL);
  client.WaitForEnd(platform::Deadline::Never());
}

// Once the client has ended, its pid may name another process, whose
// threads the dump may hold: the dump is not kept.
TEST_F(CrashGenerationTest, AClientThatEndsDuringItsDumpHasNoDumpKept) {
  testing_support::DebugLogCapture log;
  SetDumpTakenHookForTesting(EndClientOnceItsDumpIsTaken);
  struct ResetHook {
    ~ResetHook() { SetDumpTakenHookForTesting(nullptr); }
  } reset_hook;
  auto server = NewServer();
  ASSERT_TRUE(server->Start());
  auto client = StartClient({"dump"});
  ASSERT_TRUE(client->started());
  const std::string pid = std::to_string(client->pid());

  ASSERT_TRUE(client->WaitForExit());
  EXPECT_TRUE(client->KilledBy(SIGKILL));
  EXPECT_TRUE(log.WaitForPrefix("crash pipe: no dump written for client " + pid));
  EXPECT_EQ(log.Count("crash pipe: no dump written for client " + pid +
                      ": its process ended during the dump\n"),
            1u);
  EXPECT_EQ(DumpFiles(), 0u);
  for (const auto& e : events_.All()) EXPECT_NE(e.rfind("dump " + pid, 0), 0u) << e;
}

TEST_F(CrashGenerationTest, AClientAskingForDumpAfterDumpGetsItsFewAndNoMore) {
  testing_support::DebugLogCapture log;
  auto server = NewServer();
  ASSERT_TRUE(server->Start());
  constexpr size_t kAsked = 8;
  auto flood = StartClient({"flood", std::to_string(kAsked)}, "flood");
  const size_t allowed = CrashGenerationServer::kDumpsPerWindow;
  EXPECT_EQ(OutputOf("flood"), "written " + std::to_string(allowed) + " failed " +
                                   std::to_string(kAsked - allowed) + " unanswered 0\n");
  EXPECT_EQ(DumpFiles(), allowed);
  EXPECT_EQ(log.CountPrefix("crash pipe: refused a dump of client " + std::to_string(flood->pid())),
            kAsked - allowed);
  size_t dumps = 0;
  for (const auto& e : events_.All()) dumps += e.rfind("dump ", 0) == 0;
  EXPECT_EQ(dumps, allowed);
}

TEST_F(CrashGenerationTest, AProcessHoldingManyConnectionsDoesNotKeepTheNextClientOut) {
  testing_support::DebugLogCapture log;
  auto server = NewServer();
  ASSERT_TRUE(server->Start());
  std::vector<int> held;
  for (int i = 0; i < 64; ++i) {
    const int fd = RawRegister();
    if (fd >= 0) held.push_back(fd);
  }
  EXPECT_EQ(held.size(), CrashGenerationServer::kMaxConnectionsPerProcess);
  EXPECT_GE(log.CountPrefix("crash pipe: refused client " + std::to_string(::getpid()) +
                            ", too many connections of it"),
            1u);
  auto client = StartClient({"wait"});
  EXPECT_EQ(events_.WaitFor("connected " + std::to_string(client->pid())),
            "connected " + std::to_string(client->pid()));
  for (int fd : held) ::close(fd);
}

// Two threads of a client ask for a dump at once, on its one connection:
// the second request waits for the first's writer to end. The client has a
// thread in vfork(), so each writer runs until it is stopped; had the
// second started beside the first, it would have found the threads taken
// and failed at once (or the first would have found them so).
TEST_F(CrashGenerationTest, AConnectionsDumpsAreWrittenOneAtATime) {
  testing_support::DebugLogCapture log;
  auto server = NewServer();
  server->set_dump_time_limit(std::chrono::milliseconds(300));
  ASSERT_TRUE(server->Start());
  auto stuck = StartClient({"vfork", "2"}, "stuck");
  EXPECT_EQ(OutputOf("stuck", 2), "dump failed\ndump failed\n");
  const std::string pid = std::to_string(stuck->pid());
  EXPECT_EQ(log.CountPrefix("crash pipe: dump of client " + pid + " not written within"), 2u);
  EXPECT_EQ(log.Count("crash pipe: no dump written for client " + pid + "\n"), 0u);
  stuck->CloseStdin();
  ASSERT_TRUE(stuck->WaitForExit());
  EXPECT_TRUE(stuck->ExitedWith(0));
  EXPECT_EQ(DumpFiles(), 0u);
}

// A socket whose connecting process has ended, but that another process
// still holds.
class EndedPeer {
 public:
  // Connects `fd` in a child process, which registers and ends.
  bool ConnectAndEnd(int fd, const platform::LocalSocketAddress& addr) {
    const pid_t child = ::fork();
    if (child == 0) {
      // Only async-signal-safe calls here: the parent has threads.
      uint8_t buf[kMaxMessageSize];
      const size_t n = WriteRegister(buf, sizeof buf, static_cast<uint32_t>(::getpid()));
      const bool ok = ::connect(fd, addr.get(), addr.length()) == 0 &&
                      ::send(fd, buf, n, MSG_NOSIGNAL) == static_cast<ssize_t>(n) &&
                      ::recv(fd, buf, sizeof buf, 0) > 0;
      ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    pid_ = child;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

TEST_F(CrashGenerationTest, AConnectionWhoseProcessEndedIsDropped) {
  auto server = NewServer();
  ASSERT_TRUE(server->Start());
  const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  EndedPeer peer;
  ASSERT_TRUE(peer.ConnectAndEnd(fd, ServerAddress()));
  const std::string pid = std::to_string(peer.pid());
  EXPECT_EQ(events_.WaitFor("exited " + pid), "exited " + pid);
  EXPECT_TRUE(ServerClosed(fd));
  ::close(fd);
}

// A process that got the pid of a client that has ended asks, on that
// client's connection, for its own dump: it is not the client.
TEST_F(CrashGenerationTest, AProcessWithThePidOfAnEndedClientIsNotDumped) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to choose the pid of a new process";
  testing_support::DebugLogCapture log;
  auto server = NewServer();
  ASSERT_TRUE(server->Start());
  const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  EndedPeer peer;
  ASSERT_TRUE(peer.ConnectAndEnd(fd, ServerAddress()));

  // A real crash context of a process with that pid, asking itself.
  google_breakpad::ExceptionHandler::CrashContext context;
  std::memset(&context, 0, sizeof context);
  ASSERT_EQ(::getcontext(&context.context), 0);
  context.tid = peer.pid();
  context.siginfo.si_signo = MD_EXCEPTION_CODE_LIN_DUMP_REQUESTED;
  const auto* bytes = reinterpret_cast<const uint8_t*>(&context);
  const std::vector<uint8_t> request(bytes, bytes + sizeof context);
  DonePipe done;

  clone_args args{};
  args.exit_signal = SIGCHLD;
  pid_t wanted = peer.pid();
  args.set_tid = reinterpret_cast<uint64_t>(&wanted);
  args.set_tid_size = 1;
  const long reused = ::syscall(SYS_clone3, &args, sizeof args);
  if (reused == 0) {
    // Only async-signal-safe calls here: the parent has threads. Stays
    // until the server has dealt with the request (bounded).
    if (SendPacket(fd, request, {done.write_end()})) {
      ::close(done.fds[1]);
      pollfd p{done.fds[0], POLLIN, 0};
      ::poll(&p, 1, 20000);
    }
    ::_exit(0);
  }
  if (reused < 0) {
    GTEST_SKIP() << "the pid was taken again before the test could (errno " << errno << ")";
  }
  ASSERT_EQ(reused, peer.pid());
  int status = 0;
  ASSERT_EQ(::waitpid(static_cast<pid_t>(reused), &status, 0), reused);
  ::close(fd);

  const std::string pid = std::to_string(peer.pid());
  EXPECT_EQ(events_.WaitFor("exited " + pid), "exited " + pid);
  EXPECT_EQ(DumpFiles(), 0u);
  for (const auto& e : events_.All()) EXPECT_NE(e.rfind("dump ", 0), 0u) << e;
}

// A server that registers the client and then takes its dump request, with
// its descriptor, but never answers.
TEST_F(CrashGenerationTest, AClientWaitsForTheAnswerToItsDumpRequestWithinABound) {
  SilentCrashServer silent(pipe_);
  ASSERT_TRUE(silent.listening());
  bool taken = false;
  std::thread server([&] { taken = silent.Register() && silent.TakeDumpRequest(); });
  CrashGenerationClient client(pipe_);
  const bool registered = client.Register();
  EXPECT_TRUE(registered);
  client.set_answer_wait_ms(200);
  if (registered) {
    EXPECT_EQ(client.RequestDumpOfThisThread(), CrashGenerationClient::DumpAnswer::kUnanswered);
  }
  server.join();
  EXPECT_TRUE(taken);
}

}  // namespace
}  // namespace crashkit
