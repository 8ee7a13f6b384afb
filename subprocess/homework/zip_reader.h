#ifndef SUBPROCESS_HOMEWORK_ZIP_READER_H_
#define SUBPROCESS_HOMEWORK_ZIP_READER_H_

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "subprocess/homework/zip_entry_writer.h"
#include "subprocess/homework/zip_source.h"
#include "subprocess/homework/zip_types.h"

// An entry open for reading: its data streams through a 16384-byte buffer.
struct ZipEntryStream {
  static constexpr size_t kBufferSize = 16384;
  std::unique_ptr<unsigned char[]> read_buffer;
  z_stream inflate_state = {};
  bool inflate_ready = false;
  uint32_t crc = 0;
  uint32_t expected_crc = 0;
  uint64_t compressed_left = 0;
  uint64_t uncompressed_left = 0;
  int64_t next_compressed_position = 0;  // in the archive, before the bytes before it
  uint16_t method = 0;
  int64_t local_extra_position = 0;
  uint16_t local_extra_size = 0;

  ~ZipEntryStream();
};

class ZipReader;

// The kind of handle GetItemW takes.
struct ZipReaderHandle {
  static constexpr int kArchiveReader = 1;
  int kind = kArchiveReader;
  ZipReader* reader = nullptr;
};

// One open ZIP archive: stored and deflated entries, read through its
// central directory. Not thread-safe; one thread at a time.
class ZipReader {
 public:
  // Opens the archive in `source`, positioned on its first entry. `root`
  // is the folder below which directory entries are made. On failure
  // answers null with `*result` set (0x10000 without a source, -1, -103);
  // the source is freed then.
  static std::unique_ptr<ZipReader> Open(std::unique_ptr<ZipSource> source, const std::string& root,
                                         int* result);
  ~ZipReader();

  // Position of the end of central directory record, relative to the
  // initial offset; 0 when not found.
  int64_t FindEndRecord();

  // Make the first or the next entry current; 0 when it could be read.
  int GoToFirstEntry();
  int GoToNextEntry();
  // Reads the central header at the current position; with `name`, also
  // the first `name_limit` bytes of the name.
  int ReadEntryInfo(std::string* name = nullptr, size_t name_limit = 0);
  // Compares the current entry's local header with its central header and
  // finds the local extra field.
  int CheckLocalHeader();
  // The current entry's central header, valid after GoToFirstEntry or
  // GoToNextEntry answered 0.
  const ZipEntryInfo& entry_info() const { return info_; }

  // Streams the current entry's data. ReadEntry answers the bytes produced
  // (0 at the end) or a negative result; CloseEntry answers -105 when the
  // whole entry was produced and its CRC-32 differs.
  int OpenEntry();
  int ReadEntry(void* buffer, size_t length);
  int CloseEntry();
  // Uncompressed bytes the open entry has still to produce.
  uint64_t EntryBytesLeft() const { return stream_ ? stream_->uncompressed_left : 0; }

  // The record of entry `index`; -1 asks for the count (a record whose
  // index is the number of entries). 0 or an item result (0x200 for a name
  // too long for the record; the next index can still be asked for).
  int GetItem(int index, ZipEntry* entry);
  // GetItem through a handle, with the name as text (EntryNameText).
  static int GetItemW(const ZipReaderHandle* handle, int index, ZipEntryW* entry);

  // Writes entry `index` to `path` (a directory entry makes its folder below
  // the root). 0 or an item result; a failed file entry leaves no file.
  int UnzipItem(int index, const std::string& path);

  // Makes every missing folder of each "/" or "\" separated prefix of
  // `relative` below `root`. False when a prefix is not a real folder
  // afterwards (a file, or a symbolic link, is in the way).
  static bool EnsureFolder(const std::string& root, const std::string& relative);

  // Where the current entry's local record lies in the archive, from its
  // local header to the end of its compressed data, once CheckLocalHeader
  // (or GetItem) has found it.
  int64_t LocalRecordBegin() const { return info_.local_header_offset; }
  int64_t LocalRecordEnd() const {
    return local_extra_position_ + local_extra_size_ + info_.compressed_size;
  }
  int64_t central_offset() const { return central_offset_; }
  int archive_fd() const { return source_->fd(); }
  // The current entry as a file to write, once GetItem has read it.
  ZipFileJob CurrentFileJob(time_t last_access_time, time_t last_write_time) const;

  int entry_count() const { return entry_count_; }
  const std::string& root() const { return root_; }

 private:
  explicit ZipReader(std::unique_ptr<ZipSource> source);

  int64_t Abs(int64_t archive_position) const { return archive_position + bytes_before_; }
  // The bytes of the central directory at file position `position`: at
  // least `need`, and `want` unless the file ends first (`*got`). False when
  // they cannot be read.
  bool ReadCentral(int64_t position, size_t need, size_t want, const unsigned char** bytes,
                   size_t* got);

  std::unique_ptr<ZipSource> source_;
  int entry_count_ = 0;
  uint16_t comment_length_ = 0;
  int64_t bytes_before_ = 0;
  int current_entry_ = 0;
  int64_t central_position_ = 0;
  bool current_valid_ = false;
  int64_t end_record_position_ = 0;
  uint64_t central_size_ = 0;
  int64_t central_offset_ = 0;
  ZipEntryInfo info_;
  std::string central_name_;  // the current entry's whole name
  int64_t local_extra_position_ = 0;  // of the current entry, found by CheckLocalHeader
  uint16_t local_extra_size_ = 0;
  std::string local_extra_;  // its bytes, when read with the header
  bool local_extra_read_ = false;
  std::unique_ptr<unsigned char[]> central_cache_;  // read ahead, made on first use
  int64_t central_cache_at_ = 0;
  size_t central_cache_size_ = 0;
  bool central_cache_to_end_ = false;  // it reaches the end of the file
  std::unique_ptr<ZipEntryStream> stream_;
  int open_index_ = -1;
  ZipEntry last_entry_;
  int last_index_ = -1;
  std::string root_;  // with a trailing "/"
};

#endif  // SUBPROCESS_HOMEWORK_ZIP_READER_H_
