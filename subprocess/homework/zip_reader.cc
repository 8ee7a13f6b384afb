/*
 * Reads a ZIP archive from a ZipSource. Open scans back from the file's end for the end record,
 * reads it and any ZIP64 end record, refuses multi-disk or ill-fitting directories, and works out
 * how many bytes precede the archive. Entries are then visited in order through the central
 * directory, each header read through a 64 KiB read-ahead cache, and CheckLocalHeader matches an
 * entry's local header against its central one. An entry is then streamed through OpenEntry,
 * ReadEntry and CloseEntry with zlib, or described by GetItem and written out by UnzipItem through
 * ZipFolders and ZipEntryWriter. Header positions are archive-relative; Abs adds bytes_before_
 * before each read.
 */
#include "subprocess/homework/zip_reader.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "platform/code_page.h"
#include "subprocess/homework/zip_entry_fields.h"
#include "subprocess/homework/zip_folders.h"

namespace {

constexpr uint32_t kEndRecordSignature = 0x06054b50;
constexpr uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr uint32_t kZip64EndRecordSignature = 0x06064b50;
constexpr size_t kZip64LocatorSize = 20;
constexpr size_t kZip64EndRecordSize = 56;
constexpr uint64_t kMaxPosition = uint64_t{1} << 62;
constexpr uint32_t kCentralHeaderSignature = 0x02014b50;
constexpr uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr size_t kEndRecordSize = 22;
constexpr size_t kCentralHeaderSize = 46;
constexpr size_t kLocalHeaderSize = 30;
// The end record's comment length is a 16-bit field, so the search never goes back further than
// this.
constexpr int64_t kMaxEndRecordBack = 65535;
constexpr size_t kBackScanStep = 1024;
constexpr uint16_t kMethodStored = 0;
constexpr uint16_t kMethodDeflated = 8;
constexpr uint16_t kFlagDataDescriptor = 1 << 3;
constexpr uint16_t kFlagUtf8Name = 1 << 11;
// Bytes read beyond a header on the chance that its name (central) or extra
// field (local) is no longer, which saves a read for nearly every entry.
constexpr size_t kNameReadAhead = 256;
constexpr size_t kExtraReadAhead = 256;
// Central headers are read this many bytes at a time: one read for some
// hundreds of entries.
constexpr size_t kCentralCacheSize = 64 * 1024;

// Fields are little-endian and assembled byte by byte, whatever the host's byte order or
// alignment: bytes 0x34 0x12 give 0x1234.
uint16_t Le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Le32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Low word first: bytes 01 00 00 00 02 00 00 00 give 0x0000000200000001.
uint64_t Le64(const unsigned char* p) { return Le32(p) | uint64_t{Le32(p + 4)} << 32; }

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Where the central directory lies, as an end record (and, for ZIP64, its
// locator and ZIP64 end record) announces it.
struct CentralDirectory {
  // Counts and positions are widened to 64 bits whether they came from the 16- and 32-bit plain
  // fields or the ZIP64 record.
  uint64_t entries_here = 0, entries_all = 0;
  uint32_t this_disk = 0, central_disk = 0;
  uint64_t size = 0, offset = 0;
  // Where the records that follow the central directory begin, relative to
  // the initial offset: the central directory ends there.
  int64_t followed_at = 0;
};

// kNone: no locator signature before the end record, or no room for one; kFound: the directory was
// filled from the ZIP64 end record.
enum class Zip64Records { kNone, kFound, kLocatorAlone };

// Reads the ZIP64 end record that the locator before the end record at
// `end_record` points to. It lies where the locator says or, when data
// comes before the archive, right before the locator. kLocatorAlone when
// the locator's signature is there but no ZIP64 end record (or the locator
// cannot be read).
Zip64Records ReadZip64Directory(ZipSource& src, int64_t end_record, CentralDirectory* directory) {
  // The locator lies directly before the end record.
  const int64_t locator_at = end_record - static_cast<int64_t>(kZip64LocatorSize);
  if (locator_at < 0) return Zip64Records::kNone;
  unsigned char locator[kZip64LocatorSize];
  // A failed read counts as a locator without a record, so Open then fails if the plain record
  // needs ZIP64 values.
  if (!src.ReadAt(src.initial_offset() + locator_at, locator, sizeof(locator)))
    return Zip64Records::kLocatorAlone;
  if (Le32(locator) != kZip64LocatorSignature) return Zip64Records::kNone;
  const uint64_t declared = Le64(locator + 8);
  const int64_t beside = locator_at - static_cast<int64_t>(kZip64EndRecordSize);
  // Two places are tried in turn: the declared position, only if it lies before the locator, then
  // the 56 bytes right before it. With the locator at 1000 and 5000 declared, only 944 is tried.
  for (const int64_t at :
       {declared < static_cast<uint64_t>(locator_at) ? static_cast<int64_t>(declared) : int64_t{-1},
        beside}) {
    unsigned char record[kZip64EndRecordSize];
    if (at < 0 || !src.ReadAt(src.initial_offset() + at, record, sizeof(record)) ||
        Le32(record) != kZip64EndRecordSignature)
      continue;
    directory->this_disk = Le32(record + 16);
    directory->central_disk = Le32(record + 20);
    directory->entries_here = Le64(record + 24);
    directory->entries_all = Le64(record + 32);
    directory->size = Le64(record + 40);
    directory->offset = Le64(record + 48);
    // The central directory ends where the ZIP64 end record begins.
    directory->followed_at = at;
    return Zip64Records::kFound;
  }
  return Zip64Records::kLocatorAlone;
}

// Whether a field of the plain end record holds its marker, which says that
// the value is in the ZIP64 end record.
bool NeedsZip64(const CentralDirectory& plain) {
  // Each marker is the all-ones value of its field's width: 16 bits for disks and counts, 32 for
  // size and offset.
  return plain.this_disk == 0xFFFF || plain.central_disk == 0xFFFF ||
         plain.entries_here == 0xFFFF || plain.entries_all == 0xFFFF || plain.size == 0xFFFFFFFFu ||
         plain.offset == 0xFFFFFFFFu;
}

}  // namespace

ZipEntryStream::~ZipEntryStream() {
  // inflate_ready is set only after inflateInit2 succeeded, so inflateEnd never runs on an
  // uninitialized stream.
  if (inflate_ready) inflateEnd(&inflate_state);
}

ZipReader::ZipReader(std::unique_ptr<ZipSource> source) : source_(std::move(source)) {}

ZipReader::~ZipReader() { CloseEntry(); }

std::unique_ptr<ZipReader> ZipReader::Open(std::unique_ptr<ZipSource> source,
                                           const std::string& root, int* result) {
  // The result pointer is optional; without one the code is written to a local and dropped.
  int ignored;
  if (!result) result = &ignored;
  if (!source) {
    *result = kZipBadArgument;
    return nullptr;
  }
  std::unique_ptr<ZipReader> reader(new ZipReader(std::move(source)));
  ZipSource& src = *reader->source_;
  const int64_t end_record = reader->FindEndRecord();
  if (end_record == 0) {
    *result = kZipReadError;
    return nullptr;
  }
  unsigned char record[kEndRecordSize];
  if (!src.ReadAt(src.initial_offset() + end_record, record, sizeof(record))) {
    *result = kZipReadError;
    return nullptr;
  }
  CentralDirectory directory;
  directory.this_disk = Le16(record + 4);
  directory.central_disk = Le16(record + 6);
  directory.entries_here = Le16(record + 8);
  directory.entries_all = Le16(record + 10);
  directory.size = Le32(record + 12);
  directory.offset = Le32(record + 16);
  // Without ZIP64 the central directory ends at the plain end record.
  directory.followed_at = end_record;
  // Archives of many entries or large sizes say so in a ZIP64 end record,
  // whose values then stand for the whole archive. A locator's signature
  // without its record may be no locator at all but the end of the last
  // entry's name, comment or extra field: the plain record alone decides
  // then, unless it needs the ZIP64 values.
  if (ReadZip64Directory(src, end_record, &directory) == Zip64Records::kLocatorAlone &&
      NeedsZip64(directory)) {
    *result = kZipBadArchive;
    return nullptr;
  }
  // The file position where the central directory ends, which its recorded offset and size must
  // reach exactly unless bytes precede the archive.
  const uint64_t directory_end =
      static_cast<uint64_t>(directory.followed_at + src.initial_offset());
  // Example: directory_end 1000, offset 900, size 80 passes and leaves 20 bytes before the
  // archive; offset 900 with size 150 fails.
  if (directory.entries_here != directory.entries_all || directory.this_disk != 0 ||
      directory.central_disk != 0 ||
      directory.entries_all > static_cast<uint64_t>(std::numeric_limits<int>::max()) ||
      directory.offset > directory_end || directory.size > directory_end - directory.offset) {
    *result = kZipBadArchive;
    return nullptr;
  }
  reader->entry_count_ = static_cast<int>(directory.entries_all);
  reader->comment_length_ = Le16(record + 20);
  reader->end_record_position_ = end_record;
  reader->central_size_ = directory.size;
  reader->central_offset_ = static_cast<int64_t>(directory.offset);
  // Recorded offsets count from the archive's start, so every later read adds these bytes, which
  // already include the initial offset.
  reader->bytes_before_ = static_cast<int64_t>(directory_end - directory.offset - directory.size);
  // From here on every read uses Abs positions, so the source's own offset must no longer be
  // added.
  src.set_initial_offset(0);
  reader->root_ = root;
  // An empty root becomes "/".
  if (reader->root_.empty() || !IsSeparator(reader->root_.back())) reader->root_ += '/';
  // A failure here only leaves current_valid_ false, which OpenEntry and GoToNextEntry refuse and
  // GetItem answers by starting over.
  reader->GoToFirstEntry();
  *result = kZipOk;
  return reader;
}

int64_t ZipReader::FindEndRecord() {
  ZipSource& src = *source_;
  const int64_t file_end = src.FileSize();
  if (file_end < 0) return 0;
  const int64_t size = file_end - src.initial_offset();
  // Positions below are relative to the initial offset; an empty file has no end record.
  if (size <= 0) return 0;
  const int64_t max_back = std::min(kMaxEndRecordBack, size);
  // Each window is 4 bytes longer than the step, so successive windows overlap by 4 and a
  // signature across their border is still seen. With back 1028 the first window is the last 1028
  // bytes.
  std::unique_ptr<unsigned char[]> window(new (std::nothrow) unsigned char[kBackScanStep + 4]);
  if (!window) return 0;
  int64_t back = 4;
  while (back < max_back) {
    back = std::min<int64_t>(back + kBackScanStep, max_back);
    const int64_t read_position = size - back;
    const size_t read_size = static_cast<size_t>(std::min<int64_t>(kBackScanStep + 4, back));
    if (!src.ReadAt(src.initial_offset() + read_position, window.get(), read_size)) return 0;
    // Scanning backwards, the signature nearest the end wins; one closer than 22 bytes to the end
    // makes Open's record read fail.
    for (size_t i = read_size - 3; i-- > 0;) {
      if (Le32(window.get() + i) == kEndRecordSignature) return read_position + i;
    }
  }
  return 0;
}

int ZipReader::GoToFirstEntry() {
  current_entry_ = 0;
  // central_offset_ is archive-relative; ReadEntryInfo adds bytes_before_.
  central_position_ = central_offset_;
  const int result = ReadEntryInfo();
  current_valid_ = result == kZipOk;
  return result;
}

int ZipReader::GoToNextEntry() {
  // Advancing needs the current header's lengths, so it is refused unless the current entry was
  // read.
  if (!current_valid_ || current_entry_ + 1 >= entry_count_) return kZipNoEntry;
  // The next header follows 46 fixed bytes plus the name, extra field and comment, e.g. 46 + 10 +
  // 24 + 0 = 80 bytes on.
  central_position_ += static_cast<int64_t>(kCentralHeaderSize) + info_.name_length +
                       info_.extra_length + info_.comment_length;
  ++current_entry_;
  const int result = ReadEntryInfo();
  current_valid_ = result == kZipOk;
  return result;
}

int ZipReader::ReadEntryInfo(std::string* name, size_t name_limit) {
  // The header and, mostly, its name and extra field, read ahead with the
  // headers that follow it.
  const unsigned char* h = nullptr;
  size_t got = 0;
  // At least the 46 fixed bytes are needed; up to 256 more are taken when the cache has them.
  if (!ReadCentral(Abs(central_position_), kCentralHeaderSize, kCentralHeaderSize + kNameReadAhead,
                   &h, &got))
    return kZipReadError;
  if (Le32(h) != kCentralHeaderSignature) return kZipBadArchive;
  ZipEntryInfo info;
  info.version_made_by = Le16(h + 4);
  info.version_needed = Le16(h + 6);
  info.flag = Le16(h + 8);
  info.compression_method = Le16(h + 10);
  info.dos_date_time = Le32(h + 12);
  info.crc = Le32(h + 16);
  info.compressed_size = Le32(h + 20);
  info.uncompressed_size = Le32(h + 24);
  info.name_length = Le16(h + 28);
  info.extra_length = Le16(h + 30);
  info.comment_length = Le16(h + 32);
  info.disk_number_start = Le16(h + 34);
  info.internal_attributes = Le16(h + 36);
  info.external_attributes = Le32(h + 38);
  info.local_header_offset = Le32(h + 42);
  // DOS time keeps seconds halved in bits 0-4, minutes in 5-10, hours in 11-15; the date keeps day
  // in 0-4, month in 5-8 and years since 1980 in 9-15. A seconds field of 29 gives 58.
  const uint32_t date = info.dos_date_time >> 16;
  const uint32_t time = info.dos_date_time & 0xFFFF;
  info.tm_sec = static_cast<int>(2 * (time & 0x1F));
  info.tm_min = static_cast<int>((time >> 5) & 0x3F);
  info.tm_hour = static_cast<int>((time >> 11) & 0x1F);
  info.tm_mday = static_cast<int>(date & 0x1F);
  // tm_mon counts from 0 as in struct tm, but tm_year holds the full year, not years since 1900.
  info.tm_mon = static_cast<int>((date >> 5) & 0x0F) - 1;
  info.tm_year = static_cast<int>(date >> 9) + 1980;
  // The whole name is kept: the local header must repeat it.
  if (kCentralHeaderSize + info.name_length <= static_cast<size_t>(got)) {
    central_name_.assign(reinterpret_cast<const char*>(h) + kCentralHeaderSize, info.name_length);
  } else {
    central_name_.assign(info.name_length, '\0');
    if (!source_->ReadAt(Abs(central_position_ + kCentralHeaderSize), central_name_.data(),
                         central_name_.size()))
      return kZipReadError;
  }
  // Any one marker means the extra field holds ZIP64 values.
  if (info.compressed_size == 0xFFFFFFFFu || info.uncompressed_size == 0xFFFFFFFFu ||
      info.local_header_offset == 0xFFFFFFFFu) {
    // ZIP64: the values are in the extra field after the name.
    const size_t extra_at = kCentralHeaderSize + info.name_length;
    std::string extra;
    if (extra_at + info.extra_length <= static_cast<size_t>(got)) {
      extra.assign(reinterpret_cast<const char*>(h) + extra_at, info.extra_length);
    } else {
      extra.assign(info.extra_length, '\0');
      if (!source_->ReadAt(Abs(central_position_ + extra_at), extra.data(), extra.size()))
        return kZipReadError;
    }
    // Passed in the order the ZIP64 extra field lists its values.
    uint64_t* const fields[] = {&info.uncompressed_size, &info.compressed_size,
                                &info.local_header_offset};
    if (!ApplyZip64Extra(reinterpret_cast<const unsigned char*>(extra.data()), extra.size(), fields,
                         3))
      return kZipBadArchive;
  }
  // Positions stay far from overflowing once the bytes before the archive
  // and a record's length are added.
  if (info.local_header_offset >= kMaxPosition || info.compressed_size >= kMaxPosition)
    return kZipBadArchive;
  // info_ changes only once every check has passed; central_name_ has already been replaced by
  // then.
  info_ = info;
  // The name is cut to name_limit bytes for the caller only; central_name_ stays whole.
  if (name) name->assign(central_name_, 0, std::min<size_t>(info.name_length, name_limit));
  return kZipOk;
}

bool ZipReader::ReadCentral(int64_t position, size_t need, size_t want, const unsigned char** bytes,
                            size_t* got) {
  // A hit needs position and need inside the cache, and want too unless the cache already reaches
  // the file's end. With 65536 bytes cached from 1000, position 66400 with need 46 and want 302
  // misses and rereads from 66400.
  const int64_t cached_end = central_cache_at_ + static_cast<int64_t>(central_cache_size_);
  const bool cached =
      central_cache_ && position >= central_cache_at_ &&
      position + static_cast<int64_t>(need) <= cached_end &&
      (position + static_cast<int64_t>(want) <= cached_end || central_cache_to_end_);
  if (!cached) {
    if (!central_cache_) central_cache_.reset(new (std::nothrow) unsigned char[kCentralCacheSize]);
    if (!central_cache_) return false;
    // Reads at least need bytes and up to a full cache; a negative count is a failed read.
    const int64_t n = source_->ReadAtLeast(position, central_cache_.get(), need, kCentralCacheSize);
    if (n < 0) return false;
    central_cache_at_ = position;
    central_cache_size_ = static_cast<size_t>(n);
    // A short read means the file ended, so later wants beyond it cannot be met by rereading.
    central_cache_to_end_ = central_cache_size_ < kCentralCacheSize;
  }
  *bytes = central_cache_.get() + (position - central_cache_at_);
  *got = std::min<size_t>(want, central_cache_at_ + central_cache_size_ - position);
  return true;
}

int ZipReader::CheckLocalHeader() {
  // The header, the name it repeats and, mostly, the extra field, in one read.
  const size_t named = kLocalHeaderSize + info_.name_length;
  // The name is needed whole for the comparison below; the 256 extra bytes usually catch the extra
  // field as well.
  std::string record(named + kExtraReadAhead, '\0');
  const int64_t got =
      source_->ReadAtLeast(Abs(info_.local_header_offset), record.data(), named, record.size());
  if (got < 0) return kZipReadError;
  record.resize(static_cast<size_t>(got));
  const auto* h = reinterpret_cast<const unsigned char*>(record.data());
  if (Le32(h) != kLocalHeaderSignature) return kZipBadArchive;
  const uint16_t flag = Le16(h + 6);
  const uint16_t method = Le16(h + 8);
  // The method must agree with the central header and be stored or deflated.
  if (method != info_.compression_method || (method != kMethodStored && method != kMethodDeflated))
    return kZipBadArchive;
  // A local header naming another file than its central header would let
  // one record be unpacked under several names.
  if (Le16(h + 26) != info_.name_length ||
      record.compare(kLocalHeaderSize, info_.name_length, central_name_) != 0)
    return kZipBadArchive;
  const uint16_t extra_length = Le16(h + 28);
  // With a data descriptor the local CRC and sizes are not checked; the central header's values
  // are used.
  if (!(flag & kFlagDataDescriptor)) {
    uint64_t uncompressed = Le32(h + 22), compressed = Le32(h + 18);
    if (uncompressed == 0xFFFFFFFFu || compressed == 0xFFFFFFFFu) {
      // ZIP64: both sizes are in the local extra field.
      std::string extra(extra_length, '\0');
      if (named + extra_length <= record.size()) {
        extra.assign(record, named, extra_length);
      } else if (!source_->ReadAt(Abs(info_.local_header_offset + named), extra.data(),
                                  extra.size())) {
        return kZipReadError;
      }
      uint64_t* const fields[] = {&uncompressed, &compressed};
      if (!ApplyZip64Extra(reinterpret_cast<const unsigned char*>(extra.data()), extra.size(),
                           fields, 2))
        return kZipBadArchive;
    }
    // CRC at 14, compressed size at 18 and uncompressed size at 22 must match the central header.
    if (Le32(h + 14) != info_.crc || compressed != info_.compressed_size ||
        uncompressed != info_.uncompressed_size)
      return kZipBadArchive;
  }
  // Archive-relative: the extra field follows the header and the repeated name.
  local_extra_position_ =
      static_cast<int64_t>(info_.local_header_offset) + kLocalHeaderSize + info_.name_length;
  local_extra_size_ = extra_length;
  // Whether the extra field came with the header read; GetItem reads it separately otherwise.
  local_extra_read_ = named + extra_length <= record.size();
  if (local_extra_read_) local_extra_.assign(record, named, extra_length);
  return kZipOk;
}

int ZipReader::OpenEntry() {
  if (!current_valid_) return kZipNoEntry;
  // Any open stream is dropped first, so only one entry streams at a time.
  CloseEntry();
  // Every local header failure, a read error included, answers kZipBadArchive here.
  if (CheckLocalHeader() != kZipOk) return kZipBadArchive;
  std::unique_ptr<ZipEntryStream> stream(new (std::nothrow) ZipEntryStream());
  if (!stream) return kZipNoMemory;
  stream->read_buffer.reset(new (std::nothrow) unsigned char[ZipEntryStream::kBufferSize]);
  if (!stream->read_buffer) return kZipNoMemory;
  stream->method = info_.compression_method;
  if (stream->method == kMethodDeflated) {
    // A negative window size makes zlib take raw deflate data without a zlib header.
    if (inflateInit2(&stream->inflate_state, -MAX_WBITS) != Z_OK) return kZipNoMemory;
    stream->inflate_ready = true;
  }
  stream->expected_crc = info_.crc;
  stream->compressed_left = info_.compressed_size;
  stream->uncompressed_left = info_.uncompressed_size;
  stream->local_extra_position = local_extra_position_;
  stream->local_extra_size = local_extra_size_;
  // Compressed data begins right after the local extra field.
  stream->next_compressed_position = local_extra_position_ + local_extra_size_;
  stream_ = std::move(stream);
  return kZipOk;
}

int ZipReader::ReadEntry(void* buffer, size_t length) {
  if (!stream_) return kZipNoEntry;
  ZipEntryStream& s = *stream_;
  if (!s.read_buffer) return kZipNoBuffer;
  if (length == 0) return 0;
  // The count is an int: never produce more than it can hold.
  length = std::min<uint64_t>({length, s.uncompressed_left, 0x40000000u});
  auto* out = static_cast<unsigned char*>(buffer);
  size_t produced = 0;
  z_stream& z = s.inflate_state;
  while (produced < length) {
    // Refills only when all input was consumed and compressed bytes remain, at most 16384 at a
    // time.
    if (z.avail_in == 0 && s.compressed_left > 0) {
      const size_t n =
          static_cast<size_t>(std::min<uint64_t>(ZipEntryStream::kBufferSize, s.compressed_left));
      if (!source_->ReadAt(Abs(s.next_compressed_position), s.read_buffer.get(), n))
        return kZipReadError;
      s.next_compressed_position += n;
      s.compressed_left -= n;
      z.next_in = s.read_buffer.get();
      z.avail_in = static_cast<uInt>(n);
    }
    const size_t room = length - produced;
    size_t made = 0;
    bool stop = false;
    if (s.method == kMethodStored) {
      // A stored entry with no input and nothing left to read is finished.
      if (z.avail_in == 0) break;  // no input will come
      made = std::min<size_t>(room, z.avail_in);
      std::memcpy(out + produced, z.next_in, made);
      z.next_in += made;
      z.avail_in -= static_cast<uInt>(made);
    } else {
      z.next_out = out + produced;
      z.avail_out = static_cast<uInt>(room);
      // Any code but Z_OK stops the loop: stream end, errors, or no progress. Such failures show
      // only as fewer bytes and, if the entry is complete, in CloseEntry's CRC check.
      const int rc = inflate(&z, Z_SYNC_FLUSH);
      made = room - z.avail_out;
      stop = rc != Z_OK;
    }
    // The running CRC covers exactly the bytes handed out, for CloseEntry to compare.
    s.crc = static_cast<uint32_t>(crc32(s.crc, out + produced, static_cast<uInt>(made)));
    s.uncompressed_left -= made;
    produced += made;
    if (stop) break;
  }
  return static_cast<int>(produced);
}

int ZipReader::CloseEntry() {
  if (!stream_) return kZipOk;
  int result = kZipOk;
  // The CRC is compared only when every announced byte was produced; closing early reports
  // nothing.
  if (stream_->uncompressed_left == 0 && stream_->crc != stream_->expected_crc)
    result = kZipCrcMismatch;
  stream_.reset();
  open_index_ = -1;
  return result;
}

int ZipReader::GetItem(int index, ZipEntry* entry) {
  // -1 is allowed and asks for the count.
  if (index < -1 || index >= entry_count_) return kZipBadArgument;
  CloseEntry();
  // The same index asked again while still current answers the cached record without reading.
  if (index != -1 && index == last_index_ && current_valid_ && current_entry_ == index) {
    *entry = last_entry_;
    return kZipOk;
  }
  if (index == -1) {
    *entry = ZipEntry();
    entry->index = entry_count_;
    return kZipOk;
  }
  // Going backwards restarts from the first entry, so descending indices cost a walk each.
  if (!current_valid_ || index < current_entry_) {
    if (GoToFirstEntry() != kZipOk) return kZipItemBadHeader;
  }
  while (current_entry_ < index) {
    if (GoToNextEntry() != kZipOk) return kZipItemBadHeader;
  }
  // Making the entry current read its central header and name.
  ZipEntry item;
  // An entry record cannot hold the name; a cut name could name another file.
  if (central_name_.size() > kZipMaxNameBytes) return kZipItemNotWritable;
  item.name = central_name_;
  item.name_is_utf8 = (info_.flag & kFlagUtf8Name) != 0;
  if (CheckLocalHeader() != kZipOk) return kZipItemBadHeader;
  // A non-seekable source is refused only after the local header was checked.
  if (!source_->seekable()) return kZipItemBadExtra;
  if (!local_extra_read_) {
    local_extra_.assign(local_extra_size_, '\0');
    if (!local_extra_.empty() &&
        !source_->ReadAt(Abs(local_extra_position_), local_extra_.data(), local_extra_.size()))
      return kZipItemBadExtra;
  }
  const auto* extra = reinterpret_cast<const unsigned char*>(local_extra_.data());

  item.index = index;
  item.attributes = AttributesFromExternal(info_.external_attributes);
  // Every time starts as the DOS time; extended times in the local extra field replace those they
  // hold.
  const time_t dos_time = DosDateTimeToUnixTime(info_.dos_date_time);
  item.last_access_time = item.creation_time = item.last_write_time = dos_time;
  const ExtendedTimes ut = FindExtendedTimes(extra, local_extra_.size());
  if (ut.has_write) item.last_write_time = ut.write;
  if (ut.has_access) item.last_access_time = ut.access;
  if (ut.has_creation) item.creation_time = ut.creation;
  item.compressed_size = info_.compressed_size;
  item.uncompressed_size = info_.uncompressed_size;
  // Cached for a repeated request for the same index.
  last_entry_ = item;
  last_index_ = index;
  *entry = std::move(item);
  return kZipOk;
}

int ZipReader::GetItemW(const ZipReaderHandle* handle, int index, ZipEntryW* entry) {
  if (!handle) return kZipBadArgument;
  if (handle->kind != ZipReaderHandle::kArchiveReader) return kZipNotAReader;
  if (!handle->reader) return kZipBadArgument;
  ZipEntry narrow;
  const int result = handle->reader->GetItem(index, &narrow);
  if (result != kZipOk) return result;
  std::wstring name = EntryNameText(narrow.name, narrow.name_is_utf8);
  // The limit is in decoded characters, checked after GetItem's byte limit.
  if (name.size() > kZipMaxNameChars) return kZipItemNotWritable;
  entry->index = narrow.index;
  entry->name = std::move(name);
  entry->attributes = narrow.attributes;
  entry->last_access_time = narrow.last_access_time;
  entry->creation_time = narrow.creation_time;
  entry->last_write_time = narrow.last_write_time;
  entry->compressed_size = narrow.compressed_size;
  entry->uncompressed_size = narrow.uncompressed_size;
  return kZipOk;
}

bool ZipReader::EnsureFolder(const std::string& root, const std::string& relative) {
  // A fresh ZipFolders each call, so nothing is remembered between calls.
  return ZipFolders(root).Ensure(relative);
}

ZipFileJob ZipReader::CurrentFileJob(time_t last_access_time, time_t last_write_time) const {
  ZipFileJob job;
  job.index = current_entry_;
  // The data follows the local extra field; Abs makes it a file position.
  job.data_position = Abs(local_extra_position_ + local_extra_size_);
  job.method = info_.compression_method;
  job.compressed_size = info_.compressed_size;
  job.uncompressed_size = info_.uncompressed_size;
  job.crc = info_.crc;
  job.last_access_time = last_access_time;
  job.last_write_time = last_write_time;
  return job;
}

int ZipReader::UnzipItem(int index, const std::string& path) {
  CloseEntry();
  // Unlike GetItem, -1 is refused here.
  if (index < 0 || index >= entry_count_) return kZipBadArgument;
  ZipEntry item;
  const int got = GetItem(index, &item);
  if (got != kZipOk) return got;
  // Checked as decoded: a byte of a two-byte character may look like "\".
  const std::string name = platform::Utf8KeepingBytes(EntryNameText(item.name, item.name_is_utf8));
  if (EntryNameEscapes(name) ||
      platform::DecodeCodePage(path, platform::kCodePageDefault).size() >= kZipMaxPathChars)
    return kZipItemNotWritable;

  // Folder entries are made below root_ under the checked name; path is not used for them.
  if (EntryIsFolder(item.attributes, name))
    return EnsureFolder(root_, name) ? int{kZipOk} : int{kZipItemNotWritable};

  // Only a relative path gets its parent folders made below root_: "a/b/c.txt" ensures "a/b",
  // while "/x/y", "\x" or "C:\x" are left alone.
  const size_t cut = path.find_last_of("/\\");
  if (cut != std::string::npos && cut > 0 && !IsSeparator(path[0]) &&
      !(path.size() >= 2 && path[1] == ':')) {
    if (!EnsureFolder(root_, path.substr(0, cut))) return kZipItemNotWritable;
  }
  ZipFileJob job = CurrentFileJob(item.last_access_time, item.last_write_time);
  job.path = path;
  // A fresh writer per item, reading the archive's descriptor by position; its result is
  // UnzipItem's.
  return ZipEntryWriter(source_->fd()).Write(job);
}
