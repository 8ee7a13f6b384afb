#ifndef CRASH_REPORT_CRASHKIT_DUMP_FILE_H_
#define CRASH_REPORT_CRASHKIT_DUMP_FILE_H_

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "crash_report/crashkit/wire.h"

namespace crashkit {

// Dump file layout. The container is the usual minidump one, so generic
// readers can list its streams; the streams themselves are Linux data of
// our own types. Integers little-endian (the machine's order on x86-64 and
// arm64).
//
//   header (32 bytes): u32 signature "MDMP" (0x504D444D), u32 version 0xA793,
//     u32 stream count, u32 offset of the stream directory (32),
//     u32 checksum 0, u32 time of writing (seconds since 1970), u64 flags 0
//   directory: per stream {u32 type, u32 size, u32 offset}
//   streams, each starting on an 8-byte boundary:
//     kStreamCrashContext: u32 pid, u32 tid, i32 signal, i32 signal code,
//       u64 fault address, u32 architecture (kArch*), u32 register count,
//       u64 registers[count] (the order of the machine's signal context:
//       x86-64 `gregs`, arm64 x0..x30, sp, pc, pstate)
//     kStreamStack: u64 start address, u32 size, u32 0, the stack bytes
//     kStreamProcStatus, kStreamCmdLine, kStreamAuxv, kStreamMaps: the bytes
//       of /proc/<pid>/status, cmdline, auxv, maps of the crashed process
//     kStreamCpuInfo: the bytes of /proc/cpuinfo
//   A /proc file that cannot be read leaves its stream out. The process's
//   environment is never written: it may hold secrets.
constexpr uint32_t kDumpSignature = 0x504D444D;
constexpr uint32_t kDumpVersion = 0xA793;
constexpr uint32_t kStreamCrashContext = 0x5A4B0001;
constexpr uint32_t kStreamStack = 0x5A4B0002;
constexpr uint32_t kStreamProcStatus = 0x5A4B0003;
constexpr uint32_t kStreamCmdLine = 0x5A4B0004;
constexpr uint32_t kStreamAuxv = 0x5A4B0005;
constexpr uint32_t kStreamMaps = 0x5A4B0006;
constexpr uint32_t kStreamCpuInfo = 0x5A4B0007;
constexpr uint32_t kArchUnknown = 0;
constexpr uint32_t kArchX86_64 = 1;
constexpr uint32_t kArchArm64 = 2;

// The architecture of this build, whose register order clients send.
uint32_t ThisArchitecture();

// A new dump file name: a random GUID in lower-case hex groups 8-4-4-4-12
// followed by ".dmp". "" when no random bytes can be had.
std::string NewDumpFileName();

// Writes the dump of process `pid` (the peer the kernel named, never a pid
// taken from a message) with its crash context into a new file in `folder`
// (created exclusively, mode 0600). Returns the file's full path, or ""
// when it could not be written (a partial file is removed).
std::string WriteDumpFile(const std::string& folder, pid_t pid, const CrashContext& context);

}  // namespace crashkit

#endif  // CRASH_REPORT_CRASHKIT_DUMP_FILE_H_
