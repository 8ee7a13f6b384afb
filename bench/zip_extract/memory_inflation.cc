#include "bench/zip_extract/memory_inflation.h"

#include <fcntl.h>
#include <libdeflate.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "subprocess/homework/unzip_to_dir.h"
#include "subprocess/homework/zip_entry_fields.h"
#include "subprocess/homework/zip_reader.h"

namespace {

// Anonymous memory mapped for one pass and unmapped after it, so that none
// of it stays in the bench process, whose forked children start with it.
class Mapped {
 public:
  explicit Mapped(size_t size) : size_(std::max<size_t>(size, 1)) {
    void* p = ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    data_ = p == MAP_FAILED ? nullptr : static_cast<unsigned char*>(p);
  }
  ~Mapped() {
    if (data_) ::munmap(data_, size_);
  }
  unsigned char* get() const { return data_; }

 private:
  size_t size_;
  unsigned char* data_;
};


}  // namespace

MemoryInflation::MemoryInflation(const std::string& archive) : archive_(archive) {
  int opened = -1;
  std::unique_ptr<ZipReader> reader = ZipReader::Open(ZipSource::OpenFile(archive), "/", &opened);
  if (!reader) {
    ok_ = false;
    return;
  }
  for (int index = 0; index < reader->entry_count(); ++index) {
    ZipEntry entry;
    if (reader->GetItem(index, &entry) != 0) {
      ok_ = false;
      return;
    }
    if (EntryIsFolder(entry.attributes, entry.name)) continue;
    const ZipFileJob job = reader->CurrentFileJob(0, 0);
    entries_.push_back(
        {job.data_position, job.compressed_size, job.uncompressed_size, job.method, job.crc});
    max_compressed_ = std::max(max_compressed_, job.compressed_size);
    max_uncompressed_ = std::max(max_uncompressed_, job.uncompressed_size);
  }
}

double MemoryInflation::Run() const {
  const int fd = ::open(archive_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    ok_ = false;
    return 0;
  }
  std::atomic<size_t> next{0};
  std::atomic<bool> whole{true};
  auto work = [&] {
    Mapped in(max_compressed_), out(max_uncompressed_);
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    if (!in.get() || !out.get() || !d) whole = false;
    for (size_t i; whole && (i = next++) < entries_.size();) {
      const Entry& e = entries_[i];
      if (!ReadFullyAt(fd, e.data_position, e.method == 0 ? out.get() : in.get(), e.compressed_size)) {
        whole = false;
        break;
      }
      size_t made = e.compressed_size;
      if (e.method != 0 &&
          libdeflate_deflate_decompress(d, in.get(), e.compressed_size, out.get(),
                                        e.uncompressed_size, &made) != LIBDEFLATE_SUCCESS)
        whole = false;
      if (made != e.uncompressed_size || libdeflate_crc32(0, out.get(), made) != e.crc)
        whole = false;
    }
    if (d) libdeflate_free_decompressor(d);
  };
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> threads;
  for (int t = 0; t < UnzipWriterThreads(); ++t) threads.emplace_back(work);
  for (std::thread& t : threads) t.join();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ::close(fd);
  if (!whole) ok_ = false;
  return seconds;
}
