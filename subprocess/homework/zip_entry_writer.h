#ifndef SUBPROCESS_HOMEWORK_ZIP_ENTRY_WRITER_H_
#define SUBPROCESS_HOMEWORK_ZIP_ENTRY_WRITER_H_

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

struct inflate_state;
struct libdeflate_decompressor;

// One file entry to write: where its data lies in the archive file and what
// its central header announces. (UnzipToDir has made sure that the announced
// data lies in the archive; an entry whose data cannot be read fails.)
struct ZipFileJob {
  int index = 0;
  std::string path;
  int64_t data_position = 0;  // file position of the first compressed byte
  uint16_t method = 0;  // 0 stored, 8 deflated
  uint64_t compressed_size = 0;
  uint64_t uncompressed_size = 0;
  uint32_t crc = 0;
  time_t last_access_time = 0;
  time_t last_write_time = 0;
};

// Writes file entries of one archive, reading it by position only, so that
// one writer per thread can share the archive's descriptor. Not
// thread-safe itself. Never throws: a writer that got no memory for its
// buffers answers 0x400 for every entry.
class ZipEntryWriter {
 public:
  explicit ZipEntryWriter(int archive_fd);
  ~ZipEntryWriter();
  ZipEntryWriter(const ZipEntryWriter&) = delete;
  ZipEntryWriter& operator=(const ZipEntryWriter&) = delete;

  // Creates the file, fills it and gives it the entry's times; anything at
  // its path is replaced (by a rename), never written through. 0; 0x200
  // when the file cannot be created or put in place; 0x400 when the data cannot be read, ends
  // before the announced size or goes on beyond it, misses its CRC-32 or cannot be written, and
  // then no file of it is left (what was at the path stays).
  int Write(const ZipFileJob& job);

 private:
  // Each fills `out_fd` with the entry and answers whether all announced
  // bytes came with the right CRC-32.
  bool CopyStored(const ZipFileJob& job, int out_fd);
  bool InflateStreamed(const ZipFileJob& job, int out_fd);
  // Small deflated entries in one piece; kFallBack when they are too large
  // for that or no decompressor is to be had.
  enum class Whole { kDone, kFailed, kFallBack };
  Whole InflateWhole(const ZipFileJob& job, int out_fd);

  const int archive_fd_;
  libdeflate_decompressor* decompressor_ = nullptr;
  std::unique_ptr<inflate_state> inflate_state_;  // of the streamed inflation, made on first use
  // kWhole bytes each (entries inflated in steps use them whole, stored
  // ones the first kBlock): one writer never holds more than one entry
  // inflated whole.
  std::unique_ptr<unsigned char[]> in_, out_;
};

#endif  // SUBPROCESS_HOMEWORK_ZIP_ENTRY_WRITER_H_
