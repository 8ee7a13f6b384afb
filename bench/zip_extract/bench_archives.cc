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
constexpr size_t kLargeFileBytes = 100u << 20;
constexpr int kLargeFiles = 3;

uint32_t Next(uint32_t* seed) { return *seed = *seed * 1103515245u + 12345u, *seed >> 8; }

// Page-like text: tags around words drawn from a fixed vocabulary, so that it
// deflates about as well as real pages do.
class PageText {
 public:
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

uint32_t Get32(const std::string& s, size_t at) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + at;
  return p[0] | p[1] << 8 | p[2] << 16 | uint32_t{p[3]} << 24;
}

// Writes an archive entry by entry, each packed by the tests' builder as an
// archive of its own whose records are moved into place, so a large archive
// is never held in memory whole.
class ArchiveFile {
 public:
  explicit ArchiveFile(const std::string& path) : out_(path, std::ios::binary | std::ios::trunc) {}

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

  void Finish() {
    const std::string tail = central_ + EndRecord(count_, static_cast<uint32_t>(central_.size()),
                                                  static_cast<uint32_t>(written_));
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
  static const PageText text;
  const bool small = which == BenchArchive::kSmallDeflated || which == BenchArchive::kSmallStored;
  const bool stored = which == BenchArchive::kLargeStored || which == BenchArchive::kSmallStored;
  ArchiveFile archive(path);
  uint32_t seed = 99;
  const int files = small ? kSmallFiles : kLargeFiles;
  for (int i = 0; i < files; ++i) {
    TestEntry e;
    e.method = stored ? 0 : 8;
    e.deflate_level = 6;
    if (small) {
      const uint32_t r = Next(&seed);
      e.name = "unit" + std::to_string(r % 8) + "/lesson" + std::to_string(r / 8 % 10) + "/" +
               (r / 80 % 3 == 0 ? "pages" : r / 80 % 3 == 1 ? "scripts" : "styles") + "/file" +
               std::to_string(i) + ".html";
      e.data = text.Make(1024 + Next(&seed) % 40000, r);
    } else {
      e.name = "media/part" + std::to_string(i) + ".dat";
      e.data = text.Make(kLargeFileBytes, Next(&seed));
    }
    archive.Add(e);
  }
  archive.Finish();
}

const char* FileName(BenchArchive which) {
  switch (which) {
    case BenchArchive::kSmallDeflated: return "small_deflated";
    case BenchArchive::kLargeDeflated: return "large_deflated";
    case BenchArchive::kLargeStored: return "large_stored";
    case BenchArchive::kSmallStored: return "small_stored";
  }
  return "unknown";
}

}  // namespace

std::string BenchArchivePath(BenchArchive which) {
  const fs::path path =
      fs::temp_directory_path() / (std::string("zumova_zip_bench_1_") + FileName(which) + ".zip");
  if (!fs::exists(path)) {
    const fs::path partial = path.string() + ".partial";
    Make(which, partial.string());
    fs::rename(partial, path);
  }
  return path.string();
}
