/*
 * Builds, once per kind, the large ZIP archives the extraction benchmarks read, from pseudo-random
 * content that is the same on every run because every seed is fixed. PageText and ProgramBytes
 * make text-like and binary-like contents. ArchiveFile streams entries to disk: it packs each
 * entry alone with the tests' builder, writes that entry's local part, and keeps its central
 * record with the offset rewritten. Make chooses counts, sizes and names for each kind.
 * BenchArchivePath builds into a ".partial" file and renames it, so the final path only ever holds
 * a finished archive.
 */
#include "bench/zip_extract/bench_archives.h"

#include <stdio.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "subprocess/homework/tests/zip_builder.h"

namespace fs = std::filesystem;

namespace {

constexpr int kSmallFiles = 12000;
// 100 MiB for each of the kLargeFiles entries.
constexpr size_t kLargeFileBytes = 100u << 20;
constexpr int kLargeFiles = 3;
constexpr int kMidFiles = 160;
constexpr int kManySmallFiles = 70000;

// A linear congruential step that updates the seed in place and answers its top 24 bits, because
// the low bits of such a generator repeat after short cycles.
uint32_t Next(uint32_t* seed) { return *seed = *seed * 1103515245u + 12345u, *seed >> 8; }

// Page-like text: tags around words drawn from a fixed vocabulary, so that it
// deflates about as well as real pages do.
class PageText {
 public:
  // 2000 words of one to four syllables each, drawn from the fixed seed 7, so every run gets the
  // same vocabulary.
  PageText() {
    uint32_t seed = 7;
    const char* syllables[] = {"ka", "lo", "mi", "ne", "ru", "ta", "so", "vi", "de", "pa",
                               "qu", "ex", "or", "an", "is", "ul", "zo", "we", "ch", "th"};
    for (int i = 0; i < 2000; ++i) {
      std::string word;
      for (uint32_t n = 1 + Next(&seed) % 4; n > 0; --n) word += syllables[Next(&seed) % 20];
      words_.push_back(word);
    }
  }

  // Appends whole paragraphs until the text reaches `size`, then cuts it to exactly `size`, which
  // may end it in the middle of a word or tag; the reserve leaves room for the last paragraph's
  // overshoot.
  std::string Make(size_t size, uint32_t seed) const {
    std::string text;
    text.reserve(size + 200);
    while (text.size() < size) {
      text += "<p class=\"c" + std::to_string(Next(&seed) % 40) + "\">";
      for (uint32_t n = 5 + Next(&seed) % 20; n > 0; --n) {
        text += words_[Next(&seed) % words_.size()];
        text += ' ';
      }
      text += "</p>\n";
    }
    text.resize(size);
    return text;
  }

 private:
  std::vector<std::string> words_;
};

// Bytes like those of compiled programs: instructions drawn from a small
// set of patterns with varying operands, tables of numbers and runs of
// text, so that they deflate about as well (to about half).
class ProgramBytes {
 public:
  // 512 instruction patterns of 2 to 8 random bytes each.
  ProgramBytes() {
    uint32_t seed = 3;
    for (std::string& pattern : patterns_) {
      pattern.resize(2 + Next(&seed) % 7);
      for (char& c : pattern) c = static_cast<char>(Next(&seed));
    }
  }

  std::string Make(size_t size, uint32_t seed) const {
    std::string bytes;
    bytes.reserve(size + 64);
    while (bytes.size() < size) {
      const uint32_t r = Next(&seed);
      // The low four bits of r choose the kind of bytes: 0 to 11 give an instruction (12 of 16),
      // 12 to 14 give a table entry, and 15 gives a string. When r % 3 is 0 the operand takes 4
      // bytes, otherwise 1, in the host's byte order.
      if (r % 16 < 12) {  // an instruction and its operand
        bytes += patterns_[r / 16 % kPatterns];
        const uint32_t operand = Next(&seed) % (r % 3 == 0 ? 65536 : 256);
        bytes.append(reinterpret_cast<const char*>(&operand), r % 3 == 0 ? 4 : 1);
      } else if (r % 16 < 15) {  // a table entry
        // An 8-byte table entry: a 4-byte value that is a multiple of 16 at or above 0x400000,
        // followed by four zero bytes.
        const uint32_t value = 0x400000 + (Next(&seed) % 4096) * 16;
        bytes.append(reinterpret_cast<const char*>(&value), 4);
        bytes.append(4, '\0');
      } else {  // a string
        static const char* const kWords[] = {"error", "file",   "open",    "read",     "write",
                                             "size",  "buffer", "invalid", "%s: %d\n", "memory"};
        bytes += kWords[Next(&seed) % 10];
        bytes += '\0';
      }
    }
    bytes.resize(size);
    return bytes;
  }

 private:
  static constexpr size_t kPatterns = 512;
  std::string patterns_[kPatterns];
};

uint32_t Get32(const std::string& s, size_t at) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + at;
  // Little-endian read; p[3] is widened to 32 bits before the 24-bit shift so that the shift does
  // not go through a signed int.
  return p[0] | p[1] << 8 | p[2] << 16 | uint32_t{p[3]} << 24;
}

// Writes an archive entry by entry, each packed by the tests' builder as an
// archive of its own whose records are moved into place, so a large archive
// is never held in memory whole.
class ArchiveFile {
 public:
  explicit ArchiveFile(const std::string& path) : out_(path, std::ios::binary | std::ios::trunc) {}

  // The builder's one-entry archive ends in a 22-byte end record, and bytes 12 and 16 of that
  // record give the central record's size and offset. Everything before that offset is the local
  // header and data, which are written out. Byte 42 of the central record holds the local header's
  // offset, rewritten to where this entry lands: for example, if 1000 bytes were written before
  // it, the offset becomes 1000.
  void Add(const TestEntry& entry) {
    const std::string one = BuildZip({entry});
    const size_t end = one.size() - 22;
    const uint32_t central_size = Get32(one, end + 12);
    const uint32_t central_offset = Get32(one, end + 16);
    std::string record = one.substr(central_offset, central_size);
    const uint32_t at = static_cast<uint32_t>(written_);
    for (int i = 0; i < 4; ++i) record[42 + i] = static_cast<char>(at >> (8 * i));
    central_ += record;
    out_.write(one.data(), central_offset);
    written_ += central_offset;
    ++count_;
  }

  // The central records go after all the entries' data, so written_ at this point is the central
  // directory's offset.
  void Finish() {
    // More entries than the end record counts need ZIP64 end records.
    const std::string tail =
        central_ + (count_ > 0xFFFF ? Zip64EndRecords(count_, central_.size(), written_)
                                    : EndRecord(count_, static_cast<uint32_t>(central_.size()),
                                                static_cast<uint32_t>(written_)));
    out_.write(tail.data(), static_cast<std::streamsize>(tail.size()));
    out_.close();
    if (!out_) throw std::runtime_error("cannot write a benchmark archive");
  }

 private:
  std::ofstream out_;
  std::string central_;
  uint64_t written_ = 0;
  uint32_t count_ = 0;
};

void Make(BenchArchive which, const std::string& path) {
  // Built once and shared by every later call, so the vocabulary and patterns are made only once.
  static const PageText text;
  if (which == BenchArchive::kMidBinaries || which == BenchArchive::kManySmall) {
    static const ProgramBytes program;
    const bool mid = which == BenchArchive::kMidBinaries;
    ArchiveFile archive(path);
    uint32_t seed = 17;
    for (int i = 0; i < (mid ? kMidFiles : kManySmallFiles); ++i) {
      TestEntry e;
      e.deflate_level = 6;
      const uint32_t r = Next(&seed);
      if (mid) {
        // 1 to 10 MiB, smaller ones more often (4 MiB on average).
        const double u = (r % 1000) / 1000.0;
        e.name = "bin/" + std::string(r % 4 == 0 ? "lib/" : "") + "program" + std::to_string(i);
        e.data = program.Make((1u << 20) + static_cast<size_t>(u * u * (9u << 20)), r);
      } else {
        e.name = "docs/part" + std::to_string(r % 40) + "/section" + std::to_string(r / 40 % 25) +
                 "/page" + std::to_string(i) + ".html";
        // Pages of 200 to 6199 bytes, seeded from the same draw that chose the path.
        e.data = text.Make(200 + Next(&seed) % 6000, r);
      }
      archive.Add(e);
    }
    archive.Finish();
    return;
  }
  const bool small = which == BenchArchive::kSmallDeflated || which == BenchArchive::kSmallStored;
  const bool stored = which == BenchArchive::kLargeStored || which == BenchArchive::kSmallStored;
  ArchiveFile archive(path);
  uint32_t seed = 99;
  const int files = small ? kSmallFiles : kLargeFiles;
  for (int i = 0; i < files; ++i) {
    TestEntry e;
    // ZIP method 0 stores the data as it is; method 8 deflates it.
    e.method = stored ? 0 : 8;
    e.deflate_level = 6;
    if (small) {
      const uint32_t r = Next(&seed);
      e.name = "unit" + std::to_string(r % 8) + "/lesson" + std::to_string(r / 8 % 10) + "/" +
               (r / 80 % 3 == 0   ? "pages"
                : r / 80 % 3 == 1 ? "scripts"
                                  : "styles") +
               "/file" + std::to_string(i) + ".html";
      // Pages of 1024 to 41023 bytes.
      e.data = text.Make(1024 + Next(&seed) % 40000, r);
    } else {
      e.name = "media/part" + std::to_string(i) + ".dat";
      // Each large entry is 100 MiB of page text, so the stored and deflated kinds differ only in
      // the method.
      e.data = text.Make(kLargeFileBytes, Next(&seed));
    }
    archive.Add(e);
  }
  archive.Finish();
}

const char* FileName(BenchArchive which) {
  switch (which) {
    case BenchArchive::kSmallDeflated:
      return "small_deflated";
    case BenchArchive::kLargeDeflated:
      return "large_deflated";
    case BenchArchive::kLargeStored:
      return "large_stored";
    case BenchArchive::kSmallStored:
      return "small_stored";
    case BenchArchive::kMidBinaries:
      return "mid_binaries";
    case BenchArchive::kManySmall:
      return "many_small";
  }
  // Reached only by a value outside the enumerators listed above.
  return "unknown";
}

}  // namespace

std::string BenchArchivePath(BenchArchive which) {
  // The name depends only on the kind, so an archive left by any earlier run is reused as it is.
  const fs::path path =
      fs::temp_directory_path() / (std::string("zumova_zip_bench_1_") + FileName(which) + ".zip");
  if (!fs::exists(path)) {
    // An interrupted build leaves only the ".partial" file; the next call builds it again, and the
    // truncating open overwrites it.
    const fs::path partial = path.string() + ".partial";
    Make(which, partial.string());
    fs::rename(partial, path);
  }
  return path.string();
}
