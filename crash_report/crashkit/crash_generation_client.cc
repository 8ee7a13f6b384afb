#include "crash_report/crashkit/crash_generation_client.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/socket_peer.h"
#include "crash_report/crashkit/pipe_path.h"

namespace crashkit {
namespace {

constexpr int kReplyWaitMs = 10000;
constexpr uint64_t kRedZone = 128;  // below the stack pointer, used by leaf functions
constexpr size_t kCopyChunk = 4096;

// Only one thread at a time may use the buffers set aside for the crash
// path; a second crashing thread goes without a dump.
std::atomic<bool> g_crash_path_busy{false};

bool SendAll(int fd, const uint8_t* data, size_t size) {
  ssize_t n;
  do {
    n = ::send(fd, data, size, MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  return n == static_cast<ssize_t>(size);
}

// Waits for one reply of `type` carrying a single u32; async-signal-safe.
bool ReceiveValue(int fd, MessageType type, uint32_t* value) {
  pollfd p{fd, POLLIN, 0};
  int r;
  do {
    r = ::poll(&p, 1, kReplyWaitMs);
  } while (r < 0 && errno == EINTR);
  if (r <= 0) return false;
  uint8_t reply[16];
  ssize_t n;
  do {
    n = ::recv(fd, reply, sizeof reply, 0);
  } while (n < 0 && errno == EINTR);
  if (n != 12) return false;
  uint32_t got_type, size;
  std::memcpy(&got_type, reply, 4);
  std::memcpy(&size, reply + 4, 4);
  std::memcpy(value, reply + 8, 4);
  return got_type == static_cast<uint32_t>(type) && size == 4;
}

// The general registers of a signal context and its stack pointer.
uint32_t ContextRegisters(const ucontext_t* uc, uint64_t* out, uint64_t* sp) {
#if defined(__x86_64__)
  for (int i = 0; i < NGREG; ++i) out[i] = static_cast<uint64_t>(uc->uc_mcontext.gregs[i]);
  *sp = static_cast<uint64_t>(uc->uc_mcontext.gregs[REG_RSP]);
  return NGREG;
#elif defined(__aarch64__)
  for (int i = 0; i < 31; ++i) out[i] = uc->uc_mcontext.regs[i];
  out[31] = uc->uc_mcontext.sp;
  out[32] = uc->uc_mcontext.pc;
  out[33] = uc->uc_mcontext.pstate;
  *sp = uc->uc_mcontext.sp;
  return 34;
#else
  (void)uc;
  (void)out;
  *sp = 0;
  return 0;
#endif
}

// Copies this process's memory from `start` on into `out` until `max`
// bytes or the first unreadable chunk; the kernel checks the addresses, so
// a bad stack pointer costs nothing but the copy.
uint32_t CopyOwnMemory(uint64_t start, uint8_t* out, uint32_t max) {
  iovec local{out, max};
  iovec remote[kMaxStackBytes / kCopyChunk + 1];
  size_t count = 0;
  uint64_t address = start;
  size_t left = max;
  while (left > 0 && count < sizeof remote / sizeof remote[0]) {
    size_t chunk = kCopyChunk - (address % kCopyChunk);
    if (chunk > left) chunk = left;
    remote[count].iov_base = reinterpret_cast<void*>(static_cast<uintptr_t>(address));
    remote[count].iov_len = chunk;
    ++count;
    address += chunk;
    left -= chunk;
  }
  ssize_t n = ::process_vm_readv(::getpid(), &local, 1, remote, count, 0);
  return n > 0 ? static_cast<uint32_t>(n) : 0;
}

CrashGenerationClient* g_handler_client = nullptr;
constexpr int kHandledSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

void CrashSignalHandler(int signal, siginfo_t* info, void* uc) {
  // SA_RESETHAND has put the default action back already.
  if (g_handler_client) {
    g_handler_client->RequestDump(signal, info->si_code,
                                  static_cast<uint64_t>(reinterpret_cast<uintptr_t>(info->si_addr)),
                                  static_cast<const ucontext_t*>(uc));
  }
  // A fault repeats when the handler returns; a signal sent by a process
  // (abort, kill) has to be sent again.
  if (info->si_code <= 0) ::raise(signal);
}

}  // namespace

CrashGenerationClient::CrashGenerationClient(const std::string& pipe_name)
    : pipe_name_(pipe_name) {}

CrashGenerationClient::~CrashGenerationClient() {
  Disconnect();
  delete[] buffer_;
  delete[] stack_copy_;
}

bool CrashGenerationClient::Register() {
  if (fd_ >= 0) return true;
  const std::string path = SocketPathForPipe(pipe_name_, false);
  if (path.empty()) return false;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  uint8_t message[16];
  uint32_t server_pid = 0;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      !platform::PeerIsUser(fd, ::geteuid(), nullptr) ||
      !SendAll(fd, message, WriteRegister(message, sizeof message, static_cast<uint32_t>(::getpid()))) ||
      !ReceiveValue(fd, MessageType::kRegistered, &server_pid)) {
    ::close(fd);
    return false;
  }
  if (!buffer_) buffer_ = new uint8_t[kMaxMessageSize];
  if (!stack_copy_) stack_copy_ = new uint8_t[kMaxStackBytes];
  fd_ = fd;
  return true;
}

bool CrashGenerationClient::RequestDump(int signal, int signal_code, uint64_t fault_address,
                                        const ucontext_t* uc) {
  if (fd_ < 0 || !uc) return false;
  if (g_crash_path_busy.exchange(true)) return false;
  uint64_t registers[kMaxRegisters];
  uint64_t sp = 0;
  DumpRequestView request;
  request.pid = static_cast<uint32_t>(::getpid());
  request.tid = static_cast<uint32_t>(::syscall(SYS_gettid));
  request.signal = signal;
  request.signal_code = signal_code;
  request.fault_address = fault_address;
  request.register_count = ContextRegisters(uc, registers, &sp);
  request.registers = registers;
  request.stack_start = sp > kRedZone ? sp - kRedZone : sp;
  request.stack = stack_copy_;
  request.stack_size = sp ? CopyOwnMemory(request.stack_start, stack_copy_, kMaxStackBytes) : 0;
  uint32_t written = 0;
  const bool ok = SendAll(fd_, buffer_, WriteDumpRequest(buffer_, kMaxMessageSize, request)) &&
                  ReceiveValue(fd_, MessageType::kDumpDone, &written) && written == 1;
  g_crash_path_busy.store(false);
  return ok;
}

bool CrashGenerationClient::RequestDumpOfThisThread() {
  ucontext_t uc;
  if (::getcontext(&uc) != 0) return false;
  return RequestDump(0, 0, 0, &uc);
}

bool CrashGenerationClient::RequestUpload(uint32_t crash_id) {
  if (fd_ < 0) return false;
  uint8_t message[16];
  return SendAll(fd_, message, WriteUploadRequest(message, sizeof message, crash_id));
}

void CrashGenerationClient::Disconnect() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool InstallCrashHandler(CrashGenerationClient* client) {
  static char* alternate_stack = nullptr;
  if (!alternate_stack) {
    const size_t size = 64 * 1024;
    alternate_stack = static_cast<char*>(std::malloc(size));
    if (!alternate_stack) return false;
    stack_t ss{};
    ss.ss_sp = alternate_stack;
    ss.ss_size = size;
    if (::sigaltstack(&ss, nullptr) != 0) return false;
  }
  g_handler_client = client;
  struct sigaction action {};
  action.sa_sigaction = CrashSignalHandler;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (int signal : kHandledSignals) {
    if (::sigaction(signal, &action, nullptr) != 0) return false;
  }
  return true;
}

}  // namespace crashkit
