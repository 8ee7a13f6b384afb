#ifndef SUBPROCESS_HOMEWORK_TESTS_ZIP_BUILDER_H_
#define SUBPROCESS_HOMEWORK_TESTS_ZIP_BUILDER_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Writes ZIP archives for tests, byte by byte, so that each field can be
// made right or deliberately wrong.
struct TestEntry {
  std::string name;
  std::string data;
  uint16_t method = 8;  // 0 stored, 8 deflated; others store `data` as it is
  int deflate_level = 9;
  uint32_t external_attributes = 0100644u << 16;
  uint32_t dos_date_time = (uint32_t{(2021 - 1980) << 9 | 3 << 5 | 14} << 16) |
                           (9 << 11 | 26 << 5 | 53 / 2);  // 2021-03-14 09:26:52
  std::string local_extra;
  bool data_descriptor = false;  // flag bit 3, sizes and CRC-32 zero in the local header
  bool utf8_name = false;  // flag bit 11: the name is UTF-8
  std::optional<uint32_t> crc;  // what the headers claim
  std::optional<uint32_t> compressed_size;
  std::optional<uint32_t> uncompressed_size;
  std::optional<std::string> local_name;  // when the local header names another file
  // A central entry without a local record of its own, pointing at this
  // position instead (as archives built to overlap do).
  std::optional<uint32_t> central_only_at;
  // ZIP64 fields, as tools write them when forced to (`zip -fz`) or when
  // writing a stream: sizes (and the central offset) as 0xFFFFFFFF with
  // their values in ZIP64 extra records, and with a data descriptor 64-bit
  // sizes in it (the local record's values zero).
  bool zip64 = false;
  // Sizes the ZIP64 records claim, when not the real ones.
  std::optional<uint64_t> zip64_uncompressed_size;
};

// An entry holding `data` as it is, and one holding it deflated.
TestEntry Stored(std::string name, std::string data);
TestEntry Deflated(std::string name, std::string data);

// The CRC-32 of `data`.
uint32_t Crc32(const std::string& data);

// Raw deflate (no header) of `data`.
std::string RawDeflate(const std::string& data, int level = 9);

// The whole archive; `prefix` comes before it (as in a self-extractor) and
// `comment` ends the end record.
std::string BuildZip(const std::vector<TestEntry>& entries, const std::string& comment = "",
                     const std::string& prefix = "");

// The same with a ZIP64 end record and its locator before the end record,
// whose own fields then hold their 0xFFFF... markers.
std::string BuildZip64(const std::vector<TestEntry>& entries, const std::string& prefix = "");

// What follows a central directory of `entries` entries in a ZIP64
// archive: the ZIP64 end record, its locator and an end record whose own
// fields hold their 0xFFFF... markers.
std::string Zip64EndRecords(uint64_t entries, uint64_t central_size, uint64_t central_offset);

// The end of central directory record for `entries` entries.
std::string EndRecord(uint32_t entries, uint32_t central_size, uint32_t central_offset,
                      const std::string& comment = "");

// The local records alone, as BuildZip lays them out (no central directory).
std::string LocalRecords(const std::vector<TestEntry>& entries);

// An extended-timestamp ("UT") record with the flag byte and the times.
std::string UtRecord(uint8_t flags, const std::vector<uint32_t>& times);

#endif  // SUBPROCESS_HOMEWORK_TESTS_ZIP_BUILDER_H_
