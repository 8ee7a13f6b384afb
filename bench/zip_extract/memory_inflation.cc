/*
 * Lists an archive's file entries once and then, on each call to Run, inflates them all into
 * memory in parallel to time that work. The constructor reads every non-folder entry's data
 * position, sizes, method and CRC, and tracks the largest sizes. Run maps one input and one output
 * buffer per thread on its first call, sized to those maxima. Threads then take entry indices from
 * a shared atomic counter, read, inflate and CRC-check each entry, and any failure clears one
 * shared flag. The destructor unmaps every buffer.
 */
#include "bench/zip_extract/memory_inflation.h"

#include <fcntl.h>
#include <libdeflate.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "subprocess/homework/unzip_to_dir.h"
#include "subprocess/homework/zip_entry_fields.h"
#include "subprocess/homework/zip_reader.h"

// If the archive cannot be opened or an entry cannot be read, ok_ turns false and entries_ keeps
// whatever was listed before the failure.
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

MemoryInflation::~MemoryInflation() {
  for (const auto& [data, size] : mapped_) ::munmap(data, size);
}

unsigned char* MemoryInflation::Map(size_t size) {
  // An mmap of length zero fails, so an archive holding only empty files still gets usable
  // buffers.
  size = std::max<size_t>(size, 1);
  void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  // A forked child would otherwise count these pages in its own peak.
  ::madvise(p, size, MADV_DONTFORK);
  mapped_.emplace_back(static_cast<unsigned char*>(p), size);
  return static_cast<unsigned char*>(p);
}

double MemoryInflation::Run() {
  if (buffers_.empty()) {
    // The thread count is the extractor's writer count, capped by the number of entries and never
    // below one; 3 entries with 8 writers gives 3 threads.
    const size_t threads =
        std::min<size_t>(UnzipWriterThreads(), std::max<size_t>(entries_.size(), 1));
    for (size_t t = 0; t < threads; ++t)
      buffers_.push_back({Map(max_compressed_), Map(max_uncompressed_)});
  }
  const int fd = ::open(archive_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    ok_ = false;
    return 0;
  }
  std::atomic<size_t> next{0};
  std::atomic<bool> whole{true};
  auto work = [&](const Buffers& buffers) {
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    if (!buffers.in || !buffers.out || !d) whole = false;
    // Each index goes to exactly one thread, and every thread stops taking entries once any thread
    // has cleared whole.
    for (size_t i; whole && (i = next++) < entries_.size();) {
      const Entry& e = entries_[i];
      // A stored entry (method 0) is read straight into the output buffer, so the CRC check covers
      // it without a copy.
      if (!ReadFullyAt(fd, e.data_position, e.method == 0 ? buffers.out : buffers.in,
                       e.compressed_size)) {
        whole = false;
        break;
      }
      // For a stored entry, made stays at the compressed size, so the check below compares that
      // against the uncompressed size.
      size_t made = e.compressed_size;
      if (e.method != 0 &&
          libdeflate_deflate_decompress(d, buffers.in, e.compressed_size, buffers.out,
                                        e.uncompressed_size, &made) != LIBDEFLATE_SUCCESS)
        whole = false;
      if (made != e.uncompressed_size || libdeflate_crc32(0, buffers.out, made) != e.crc)
        whole = false;
    }
    if (d) libdeflate_free_decompressor(d);
  };
  // The clock starts after the buffers are mapped and the file is opened, so neither cost counts
  // toward the time.
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> threads;
  for (const Buffers& buffers : buffers_) threads.emplace_back(work, std::cref(buffers));
  for (std::thread& t : threads) t.join();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ::close(fd);
  // ok_ is only ever cleared, so one failed pass marks every later report as failed.
  if (!whole) ok_ = false;
  return seconds;
}
