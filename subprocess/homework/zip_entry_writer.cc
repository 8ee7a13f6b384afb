#include "subprocess/homework/zip_entry_writer.h"

#include <errno.h>
#include <fcntl.h>
#include <isa-l/igzip_lib.h>
#include <libdeflate.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <new>
#include <string>

#include "platform/write_all.h"
#include "subprocess/homework/zip_source.h"
#include "subprocess/homework/zip_types.h"

namespace {

// Reads and writes go 256 KiB at a time: few calls, still small in memory.
constexpr size_t kBlock = 256 * 1024;
// Deflated entries up to this size (both sides) are inflated in one call,
// which is faster than streaming for small entries; larger ones stream
// through ISA-L's inflater, which keeps pace with it on large ones.
constexpr size_t kWhole = 1024 * 1024;
constexpr uint16_t kMethodStored = 0;

uint32_t Crc32(uint32_t crc, const unsigned char* data, size_t size) {
  return libdeflate_crc32(crc, data, size);
}

// Creates a new file with a short name of its own in the folder of `path`;
// the descriptor, or -1.
int CreateBeside(const std::string& path, std::string* name) {
  static std::atomic<uint32_t> counter{0};
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  for (int attempt = 0; attempt < 100; ++attempt) {
    char leaf[48];
    std::snprintf(leaf, sizeof(leaf), ".unzip-%d-%u", static_cast<int>(::getpid()),
                  counter.fetch_add(1, std::memory_order_relaxed));
    *name = folder + leaf;
    const int fd =
        ::open(name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace

ZipEntryWriter::ZipEntryWriter(int archive_fd)
    : archive_fd_(archive_fd),
      in_(new (std::nothrow) unsigned char[kWhole]),
      out_(new (std::nothrow) unsigned char[kWhole]) {}

ZipEntryWriter::~ZipEntryWriter() {
  if (decompressor_) libdeflate_free_decompressor(decompressor_);
}

int ZipEntryWriter::Write(const ZipFileJob& job) {
  if (!in_ || !out_) return kZipItemIoError;  // no memory for the buffers
  // A new file is written where it belongs. Whatever is there already (a
  // file of an earlier entry, a hard link to a file elsewhere, a symbolic
  // link) is never written through: the entry goes to a new file beside it,
  // which replaces it only once the entry is whole.
  std::string beside;
  int fd = ::open(job.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0 && errno == EEXIST) fd = CreateBeside(job.path, &beside);
  if (fd < 0) return kZipItemNotWritable;
  bool written;
  if (job.method == kMethodStored) {
    written = CopyStored(job, fd);
  } else {
    const Whole whole = InflateWhole(job, fd);
    written = whole == Whole::kFallBack ? InflateStreamed(job, fd) : whole == Whole::kDone;
  }
  if (written) {
    const struct timespec times[2] = {{job.last_access_time, 0}, {job.last_write_time, 0}};
    ::futimens(fd, times);
  }
  if (::close(fd) != 0) written = false;
  const std::string& made = beside.empty() ? job.path : beside;
  if (!written) {
    ::unlink(made.c_str());
    return kZipItemIoError;
  }
  if (!beside.empty() && ::rename(beside.c_str(), job.path.c_str()) != 0) {
    ::unlink(beside.c_str());  // a folder is in the way
    return kZipItemNotWritable;
  }
  return kZipOk;
}

// Stored data goes from the archive straight to the file; its compressed
// and uncompressed sizes are one size, or the entry holds more or fewer
// bytes than it announces.
bool ZipEntryWriter::CopyStored(const ZipFileJob& job, int out_fd) {
  if (job.compressed_size != job.uncompressed_size) return false;
  uint32_t crc = 0;
  int64_t position = job.data_position;
  for (size_t left = job.uncompressed_size; left > 0;) {
    const size_t n = std::min(left, kBlock);
    if (!ReadFullyAt(archive_fd_, position, out_.get(), n)) return false;
    crc = Crc32(crc, out_.get(), n);
    if (!platform::WriteAll(out_fd, out_.get(), n)) return false;
    position += static_cast<int64_t>(n);
    left -= n;
  }
  return crc == job.crc;
}

ZipEntryWriter::Whole ZipEntryWriter::InflateWhole(const ZipFileJob& job, int out_fd) {
  if (job.compressed_size > kWhole || job.uncompressed_size > kWhole) return Whole::kFallBack;
  if (!decompressor_) decompressor_ = libdeflate_alloc_decompressor();
  if (!decompressor_) return Whole::kFallBack;
  if (!ReadFullyAt(archive_fd_, job.data_position, in_.get(), job.compressed_size))
    return Whole::kFailed;
  size_t made = 0;
  const libdeflate_result result = libdeflate_deflate_decompress(
      decompressor_, in_.get(), job.compressed_size, out_.get(), job.uncompressed_size, &made);
  // A damaged stream, one ending before the announced size, or one that
  // would produce more (no room left) is a bad entry.
  if (result != LIBDEFLATE_SUCCESS || made != job.uncompressed_size) return Whole::kFailed;
  if (Crc32(0, out_.get(), made) != job.crc) return Whole::kFailed;
  return platform::WriteAll(out_fd, out_.get(), made) ? Whole::kDone : Whole::kFailed;
}

// Inflates in steps of the whole buffers (fewer, longer runs of the
// inflater) until the stream ends, which it must do exactly at the
// announced size: a stream ending before it, or producing one byte more,
// is a bad entry.
bool ZipEntryWriter::InflateStreamed(const ZipFileJob& job, int out_fd) {
  if (!inflate_state_) inflate_state_.reset(new (std::nothrow) inflate_state);
  if (!inflate_state_) return false;
  inflate_state& z = *inflate_state_;
  isal_inflate_init(&z);
  z.crc_flag = ISAL_GZIP_NO_HDR;  // raw deflate; the CRC-32 of the output is kept
  int64_t position = job.data_position;
  size_t compressed_left = job.compressed_size;
  size_t left = job.uncompressed_size;
  for (;;) {
    bool fed = false;
    if (z.avail_in == 0 && compressed_left > 0) {
      const size_t n = std::min(compressed_left, kWhole);
      if (!ReadFullyAt(archive_fd_, position, in_.get(), n)) return false;
      position += static_cast<int64_t>(n);
      compressed_left -= n;
      z.next_in = in_.get();
      z.avail_in = static_cast<uint32_t>(n);
      fed = true;
    }
    // Past the announced size one byte of room is left, to find any more.
    const size_t room = left > 0 ? std::min(left, kWhole) : 1;
    const uint32_t in_before = z.avail_in;
    z.next_out = out_.get();
    z.avail_out = static_cast<uint32_t>(room);
    const int rc = isal_inflate(&z);
    const size_t made = room - z.avail_out;
    if (made > left) return false;
    if (made > 0 && !platform::WriteAll(out_fd, out_.get(), made)) return false;
    left -= made;
    if (rc < 0) return false;
    if (z.block_state == ISAL_BLOCK_FINISH) return left == 0 && z.crc == job.crc;
    // The compressed bytes ran out before the stream's end.
    if (made == 0 && !fed && z.avail_in == in_before) return false;
  }
}
