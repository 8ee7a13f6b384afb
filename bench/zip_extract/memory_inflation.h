#ifndef BENCH_ZIP_EXTRACT_MEMORY_INFLATION_H_
#define BENCH_ZIP_EXTRACT_MEMORY_INFLATION_H_

#include <cstdint>
#include <string>
#include <vector>

// Inflates every file entry of an archive into memory and checks its
// CRC-32, spread over as many threads as the extractor writes with: the
// fastest the entries can be had at all, nothing written anywhere.
class MemoryInflation {
 public:
  explicit MemoryInflation(const std::string& archive);

  // One pass over every entry; its seconds.
  double Run() const;
  // Whether the archive could be listed and every pass so far got every
  // entry whole.
  bool ok() const { return ok_; }

 private:
  struct Entry {
    int64_t data_position;
    uint64_t compressed_size, uncompressed_size;
    uint16_t method;
    uint32_t crc;
  };
  std::string archive_;
  std::vector<Entry> entries_;
  uint64_t max_compressed_ = 0, max_uncompressed_ = 0;
  mutable bool ok_ = true;
};

#endif  // BENCH_ZIP_EXTRACT_MEMORY_INFLATION_H_
