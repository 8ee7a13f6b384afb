#ifndef BENCH_ZIP_EXTRACT_MEMORY_INFLATION_H_
#define BENCH_ZIP_EXTRACT_MEMORY_INFLATION_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Inflates every file entry of an archive into memory and checks its
// CRC-32, spread over as many threads as the extractor writes with: the
// fastest the entries can be had at all, nothing written anywhere. Each
// thread's buffers hold the largest entry whole; they are kept from one
// pass to the next (so that a pass does not pay for touching fresh memory)
// and are left out of the processes the bench forks.
class MemoryInflation {
 public:
  explicit MemoryInflation(const std::string& archive);
  ~MemoryInflation();
  MemoryInflation(const MemoryInflation&) = delete;
  MemoryInflation& operator=(const MemoryInflation&) = delete;

  // One pass over every entry; its seconds.
  double Run();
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
  // One thread's input and output, mapped apart from the heap.
  struct Buffers {
    unsigned char* in = nullptr;
    unsigned char* out = nullptr;
  };
  unsigned char* Map(size_t size);

  std::string archive_;
  std::vector<Buffers> buffers_;  // one a thread, made by the first pass
  std::vector<std::pair<unsigned char*, size_t>> mapped_;
  std::vector<Entry> entries_;
  uint64_t max_compressed_ = 0, max_uncompressed_ = 0;
  bool ok_ = true;
};

#endif  // BENCH_ZIP_EXTRACT_MEMORY_INFLATION_H_
