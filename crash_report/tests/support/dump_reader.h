/*
 * Parses dump-file bytes for tests. ReadDumpStreams needs at least 32 bytes with matching
 * signature and version words, then reads a stream count and a directory offset and copies each
 * stream out through its 12-byte directory entry. ReadDumpContext pulls the fixed fields from the
 * first 32 bytes of a crash-context stream, in host byte order.
 */
#ifndef CRASH_REPORT_TESTS_SUPPORT_DUMP_READER_H_
#define CRASH_REPORT_TESTS_SUPPORT_DUMP_READER_H_

#include <cstdint>
#include <cstring>
#include <map>
#include <string>

#include "crash_report/crashkit/dump_file.h"

// The streams of a dump file by type; empty when the header or the
// directory is not sound.
inline std::map<uint32_t, std::string> ReadDumpStreams(const std::string& bytes) {
  // Reads four bytes at `at` in host byte order; each caller checks the bounds first.
  auto u32 = [&](size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
  };
  std::map<uint32_t, std::string> streams;
  if (bytes.size() < 32 || u32(0) != crashkit::kDumpSignature || u32(4) != crashkit::kDumpVersion) {
    return streams;
  }
  const uint32_t count = u32(8);
  const uint32_t directory = u32(12);
  // With count 3 and directory 32, the entries span bytes 32 to 68, so the file needs at least 68
  // bytes; size_t arithmetic keeps the product from wrapping.
  if (directory + size_t{count} * 12 > bytes.size()) return streams;
  for (uint32_t i = 0; i < count; ++i) {
    const size_t entry = directory + size_t{i} * 12;
    const uint32_t type = u32(entry), size = u32(entry + 4), offset = u32(entry + 8);
    // An entry out of range or not 8-aligned discards every stream read so far; a repeated type
    // keeps its last entry.
    if (offset + size_t{size} > bytes.size() || offset % 8 != 0) return {};
    streams[type] = bytes.substr(offset, size);
  }
  return streams;
}

// The crash-context stream's fixed fields.
struct DumpContext {
  uint32_t pid = 0, tid = 0;
  int32_t signal = 0, signal_code = 0;
  uint64_t fault_address = 0;
  uint32_t architecture = 0, register_count = 0;
};

inline DumpContext ReadDumpContext(const std::string& s) {
  DumpContext c;
  // A stream shorter than the 32 fixed bytes yields all-zero fields.
  if (s.size() < 32) return c;
  std::memcpy(&c.pid, s.data(), 4);
  std::memcpy(&c.tid, s.data() + 4, 4);
  std::memcpy(&c.signal, s.data() + 8, 4);
  std::memcpy(&c.signal_code, s.data() + 12, 4);
  std::memcpy(&c.fault_address, s.data() + 16, 8);
  std::memcpy(&c.architecture, s.data() + 24, 4);
  std::memcpy(&c.register_count, s.data() + 28, 4);
  return c;
}

#endif  // CRASH_REPORT_TESTS_SUPPORT_DUMP_READER_H_
