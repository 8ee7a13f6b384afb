#ifndef SUBPROCESS_HOMEWORK_ZIP_TYPES_H_
#define SUBPROCESS_HOMEWORK_ZIP_TYPES_H_

#include <cstdint>
#include <ctime>
#include <string>

// Results of the archive layer (negative; 0 is success).
enum ZipResult : int {
  kZipOk = 0,
  kZipReadError = -1,  // cannot read or position the file, or a short read
  kZipNoBuffer = -100,  // the open entry has no read buffer
  kZipNoEntry = -102,  // no archive, no current entry, or no entry open
  kZipBadArchive = -103,  // inconsistent records or an unsupported method
  kZipNoMemory = -104,
  kZipCrcMismatch = -105,  // the entry was read to its end and its CRC-32 differs
};

// Results of the item layer (bit values).
enum ZipItemResult : int {
  kZipItemNotWritable = 0x200,  // output cannot be created, or the entry may not be written
  kZipItemIoError = 0x400,  // reading the entry or writing the output failed
  kZipItemBadHeader = 0x700,  // central header unreadable or local header disagrees
  kZipItemBadExtra = 0x800,  // the local extra field cannot be reached or read
  kZipBadArgument = 0x10000,  // no reader, or an index outside the entries
  kZipNotAReader = 0x80000,  // the handle is not an archive reader
};

// Windows file attribute bits, as entries report them.
enum ZipAttribute : uint32_t {
  kZipAttrReadOnly = 0x01,
  kZipAttrHidden = 0x02,
  kZipAttrSystem = 0x04,
  kZipAttrDirectory = 0x10,
  kZipAttrArchive = 0x20,
  kZipAttrNormal = 0x80,
};

// Entry names longer than this many bytes (or, as wide text, one character
// less) are refused (0x200, the entry is not written) rather than cut: a cut
// name could name another file.
inline constexpr size_t kZipMaxNameBytes = 259;
inline constexpr size_t kZipMaxNameChars = 258;
// Output paths of this many characters or more are never written.
inline constexpr size_t kZipMaxPathChars = 260;

// The current entry's central header, fields in archive order, with the
// DOS date and time split.
struct ZipEntryInfo {
  uint16_t version_made_by = 0;
  uint16_t version_needed = 0;
  uint16_t flag = 0;
  uint16_t compression_method = 0;
  uint32_t dos_date_time = 0;  // time in the low half, date in the high half
  uint32_t crc = 0;
  // Sizes and the local header offset as the entry has them: from the
  // ZIP64 extra field where the 32-bit field holds 0xFFFFFFFF.
  uint64_t compressed_size = 0;
  uint64_t uncompressed_size = 0;
  uint16_t name_length = 0;
  uint16_t extra_length = 0;
  uint16_t comment_length = 0;
  uint16_t disk_number_start = 0;
  uint16_t internal_attributes = 0;
  uint32_t external_attributes = 0;
  uint64_t local_header_offset = 0;
  // The date and time split: second (even), minute, hour, day, month
  // counted from 0, full year.
  int tm_sec = 0, tm_min = 0, tm_hour = 0, tm_mday = 0, tm_mon = 0, tm_year = 0;
};

// One entry as GetItem produces it. Times are seconds since 1970 (UTC).
struct ZipEntry {
  int index = 0;
  std::string name;  // the archive's bytes, at most kZipMaxNameBytes
  bool name_is_utf8 = false;  // the entry says so (general-purpose flag bit 11)
  uint32_t attributes = 0;
  time_t last_access_time = 0;
  time_t creation_time = 0;
  time_t last_write_time = 0;
  uint64_t compressed_size = 0;
  uint64_t uncompressed_size = 0;
};

// The same with the name as wide text.
struct ZipEntryW {
  int index = 0;
  std::wstring name;  // at most kZipMaxNameChars
  uint32_t attributes = 0;
  time_t last_access_time = 0;
  time_t creation_time = 0;
  time_t last_write_time = 0;
  uint64_t compressed_size = 0;
  uint64_t uncompressed_size = 0;
};

#endif  // SUBPROCESS_HOMEWORK_ZIP_TYPES_H_
