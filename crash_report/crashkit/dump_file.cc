/*
 * Builds a crash dump in memory and writes it to a new file. BuildDump gathers streams: the crash
 * context and stack from the CrashContext, then whichever /proc files of the process can be read.
 * It writes a 32-byte header and a 12-byte directory entry per stream, then appends each stream's
 * bytes padded to an 8-byte boundary. WriteDumpFile gets a random name from NewDumpFileName,
 * creates the file exclusively and writes the whole buffer. When any step fails it removes the
 * file and returns an empty string; otherwise it returns the path.
 */
#include "crash_report/crashkit/dump_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <cstring>
#include <vector>

#include "platform/random_guid.h"

namespace crashkit {
namespace {

// One stream before layout: its directory type and its raw bytes, whose length becomes the size in
// the directory.
struct Stream {
  uint32_t type;
  std::string bytes;
};

void Append(std::string* out, const void* data, size_t size) {
  out->append(static_cast<const char*>(data), size);
}
template <typename T>
void AppendValue(std::string* out, T value) {
  Append(out, &value, sizeof value);
}

// Reads a whole /proc file (their sizes are not known in advance). False
// when it cannot be opened or read.
bool ReadProcFile(const std::string& path, std::string* bytes) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bytes->clear();
  char buf[16384];
  bool ok = true;
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    // A read interrupted by a signal is retried rather than counted as a failure.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    // Zero is end of file; a failed read also stops here, leaving the partial bytes in `bytes` but
    // returning false.
    if (n <= 0) break;
    bytes->append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return ok;
}

std::string ContextStream(pid_t pid, const CrashContext& c) {
  std::string s;
  AppendValue<uint32_t>(&s, static_cast<uint32_t>(pid));
  AppendValue<uint32_t>(&s, c.tid);
  AppendValue<int32_t>(&s, c.signal);
  AppendValue<int32_t>(&s, c.signal_code);
  AppendValue<uint64_t>(&s, c.fault_address);
  AppendValue<uint32_t>(&s, ThisArchitecture());
  AppendValue<uint32_t>(&s, static_cast<uint32_t>(c.registers.size()));
  // Writes count times 8 bytes from the register array, filling the u64 slots that the count
  // announces.
  Append(&s, c.registers.data(), c.registers.size() * 8);
  return s;
}

std::string StackStream(const CrashContext& c) {
  std::string s;
  AppendValue<uint64_t>(&s, c.stack_start);
  AppendValue<uint32_t>(&s, static_cast<uint32_t>(c.stack.size()));
  AppendValue<uint32_t>(&s, 0);
  Append(&s, c.stack.data(), c.stack.size());
  return s;
}

std::string BuildDump(pid_t pid, const CrashContext& context) {
  std::vector<Stream> streams;
  streams.push_back({kStreamCrashContext, ContextStream(pid, context)});
  streams.push_back({kStreamStack, StackStream(context)});
  const std::string proc = "/proc/" + std::to_string(pid) + "/";
  const struct {
    uint32_t type;
    std::string path;
  } files[] = {{kStreamProcStatus, proc + "status"},
               {kStreamCmdLine, proc + "cmdline"},
               {kStreamAuxv, proc + "auxv"},
               {kStreamMaps, proc + "maps"},
               {kStreamCpuInfo, "/proc/cpuinfo"}};
  for (const auto& f : files) {
    Stream s{f.type, {}};
    // A file that cannot be opened or read is dropped, so the count and directory cover only the
    // streams present; context and stack are always there, so at least 2.
    if (ReadProcFile(f.path, &s.bytes)) streams.push_back(std::move(s));
  }

  const uint32_t directory_offset = 32;
  // Streams start right after the directory: with all 7 streams, 32 + 7*12 = 116, which the loop
  // below rounds up to 120 for the first one.
  uint32_t offset = directory_offset + static_cast<uint32_t>(streams.size()) * 12;
  std::string header;
  AppendValue<uint32_t>(&header, kDumpSignature);
  AppendValue<uint32_t>(&header, kDumpVersion);
  AppendValue<uint32_t>(&header, static_cast<uint32_t>(streams.size()));
  AppendValue<uint32_t>(&header, directory_offset);
  AppendValue<uint32_t>(&header, 0);
  // Seconds since 1970, truncated to 32 bits.
  AppendValue<uint32_t>(&header, static_cast<uint32_t>(std::time(nullptr)));
  AppendValue<uint64_t>(&header, 0);

  std::string body;
  for (const Stream& s : streams) {
    // Rounds up to a multiple of 8; this must match the body loop's padding, which starts at
    // header.size() = 32 + 12*count, the same value as the first unrounded offset.
    offset = (offset + 7) & ~7u;
    AppendValue<uint32_t>(&header, s.type);
    AppendValue<uint32_t>(&header, static_cast<uint32_t>(s.bytes.size()));
    AppendValue<uint32_t>(&header, offset);
    offset += static_cast<uint32_t>(s.bytes.size());
  }
  std::string out = header;
  for (const Stream& s : streams) {
    // Zero-pads to the next 8-byte boundary so each stream lands at the offset its directory entry
    // gave.
    out.resize((out.size() + 7) & ~size_t{7}, '\0');
    out += s.bytes;
  }
  return out;
}

}  // namespace

uint32_t ThisArchitecture() {
#if defined(__x86_64__)
  return kArchX86_64;
#elif defined(__aarch64__)
  return kArchArm64;
#else
  return kArchUnknown;
#endif
}

std::string NewDumpFileName() {
  platform::Guid g;
  if (!platform::NewRandomGuid(&g)) return std::string();
  char text[48];
  // 8-4-4-4-12 hex digits plus ".dmp" make 40 characters, which with the terminator fit the
  // 48-byte buffer.
  std::snprintf(text, sizeof text, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x.dmp",
                static_cast<unsigned>(g.data1), static_cast<unsigned>(g.data2),
                static_cast<unsigned>(g.data3), g.data4[0], g.data4[1], g.data4[2], g.data4[3],
                g.data4[4], g.data4[5], g.data4[6], g.data4[7]);
  return text;
}

std::string WriteDumpFile(const std::string& folder, pid_t pid, const CrashContext& context) {
  const std::string name = NewDumpFileName();
  // Checked before opening, so a missing random name or folder leaves no file behind.
  if (name.empty() || folder.empty()) return std::string();
  const std::string path = folder + "/" + name;
  // O_EXCL fails when the name already exists and O_NOFOLLOW when the last path part is a symbolic
  // link, so no existing file is overwritten.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return std::string();
  // Built only once the file is open, so a failed open never reads /proc.
  const std::string bytes = BuildDump(pid, context);
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    // A zero-byte write or any other error gives up, leaving `left` above 0.
    if (n <= 0) break;
    p += n;
    left -= static_cast<size_t>(n);
  }
  // The descriptor is closed exactly once: here when all bytes were written, so a failing close
  // also counts, otherwise on the next line.
  const bool ok = left == 0 && ::close(fd) == 0;
  if (left != 0) ::close(fd);
  // Any failure removes the file, partial or complete, and returns an empty path.
  if (!ok) {
    ::unlink(path.c_str());
    return std::string();
  }
  return path;
}

}  // namespace crashkit
