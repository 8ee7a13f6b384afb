/*
 * Turns raw ZIP entry fields into what extraction uses: name text, escape and folder checks,
 * Windows attribute bits, Unix times from DOS stamps and UT extra records, and 64-bit sizes from
 * the ZIP64 extra record. Both extra-field readers find their record through FindExtraRecord,
 * which walks little-endian id and size headers. None of the functions keeps state.
 */
#include "subprocess/homework/zip_entry_fields.h"

#include "platform/code_page.h"
#include "subprocess/homework/zip_types.h"

namespace {

// Little-endian reads; callers make sure the bytes lie inside the buffer.
uint16_t Le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Le32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

std::wstring EntryNameText(std::string_view name, bool utf8_flag) {
  std::wstring text;
  // Valid UTF-8 wins even without the flag. The flag only stops the GB18030 attempt, so a flagged
  // name that is not UTF-8 keeps its bytes.
  if (platform::DecodeCodePageExact(name, platform::kCodePageUtf8, &text)) return text;
  if (!utf8_flag && platform::DecodeCodePageExact(name, platform::kCodePageGb18030, &text))
    return text;
  return platform::WidenBytes(name);
}

bool EntryNameEscapes(std::string_view name) {
  if (name.empty()) return false;
  if (IsSeparator(name[0])) return true;
  // A drive-letter form such as "C:x".
  if (name.size() >= 2 && name[1] == ':') return true;
  if (name.find('\0') != std::string_view::npos) return true;
  if (name.find("../") != std::string_view::npos) return true;
  if (name.find("..\\") != std::string_view::npos) return true;
  // A last component ".." climbs out as well.
  size_t start = 0;
  // Splits on either separator. start may reach size(), so an empty last component is checked too;
  // "a/.." gives "a" and then "..".
  while (start <= name.size()) {
    size_t end = start;
    while (end < name.size() && !IsSeparator(name[end])) ++end;
    if (name.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

bool EntryIsFolder(uint32_t attributes, std::string_view name) {
  return (attributes & kZipAttrDirectory) || (!name.empty() && IsSeparator(name.back()));
}

uint32_t AttributesFromExternal(uint32_t ext) {
  uint32_t attributes = kZipAttrNormal;
  // Bit 30 is the directory bit of a Unix mode in the high half, and 0x10 is the DOS directory
  // bit.
  if ((ext & (1u << 30)) || (ext & 0x10)) attributes |= kZipAttrDirectory;
  if (ext & 0x20) attributes |= kZipAttrArchive;
  if (ext & 0x02) attributes |= kZipAttrHidden;
  // Read-only unless owner write (bit 23) is set, so DOS-only attributes with a zero high half are
  // always read-only. DOS bit 0x01 forces read-only either way.
  if (!(ext & (1u << 23)) || (ext & 0x01)) attributes |= kZipAttrReadOnly;
  if (ext & 0x04) attributes |= kZipAttrSystem;
  return attributes;
}

time_t DosDateTimeToUnixTime(uint32_t dos_date_time) {
  const uint32_t date = dos_date_time >> 16;
  const uint32_t time = dos_date_time & 0xFFFF;
  struct tm t = {};
  // DOS keeps seconds halved in five bits, so a field of 15 gives 30 seconds.
  t.tm_sec = static_cast<int>(2 * (time & 0x1F));
  t.tm_min = static_cast<int>((time >> 5) & 0x3F);
  t.tm_hour = static_cast<int>((time >> 11) & 0x1F);
  t.tm_mday = static_cast<int>(date & 0x1F);
  t.tm_mon = static_cast<int>((date >> 5) & 0x0F) - 1;
  // The year counts from 1980 in the top seven bits of the date, and tm_year counts from 1900.
  t.tm_year = static_cast<int>(date >> 9) + 1980 - 1900;
  return timegm(&t);
}

bool FindExtraRecord(const unsigned char* extra, size_t size, uint16_t id,
                     const unsigned char** data, size_t* data_size) {
  size_t offset = 0;
  // For a field of 8 bytes holding one record of size 4: start is 4, 4 + 4 fits, and the next
  // offset of 8 ends the walk.
  while (offset + 4 < size) {
    const uint16_t record_id = Le16(extra + offset);
    const size_t record_size = Le16(extra + offset + 2);
    const size_t start = offset + 4;
    if (start + record_size > size) return false;
    if (record_id == id) {
      *data = extra + start;
      *data_size = record_size;
      return true;
    }
    offset = start + record_size;
  }
  return false;
}

ExtendedTimes FindExtendedTimes(const unsigned char* extra, size_t size) {
  ExtendedTimes times;
  const unsigned char* data = nullptr;
  size_t data_size = 0;
  // The id 0x5455 is "UT" read little-endian, and the first data byte holds the flags.
  if (!FindExtraRecord(extra, size, 0x5455, &data, &data_size) || data_size < 1) return times;
  const unsigned char flags = data[0];
  size_t at = 1;
  // Each flagged time takes the next four bytes. A flagged time whose bytes are missing stays
  // unset, and since at does not move, any later one fails as well.
  auto take = [&](bool wanted, bool* has, time_t* value) {
    if (!wanted || at + 4 > data_size) return;
    *has = true;
    *value = static_cast<time_t>(Le32(data + at));
    at += 4;
  };
  take(flags & 1, &times.has_write, &times.write);
  take(flags & 2, &times.has_access, &times.access);
  take(flags & 4, &times.has_creation, &times.creation);
  return times;
}

bool ApplyZip64Extra(const unsigned char* extra, size_t size, uint64_t* const* fields,
                     size_t count) {
  const unsigned char* data = nullptr;
  size_t data_size = 0;
  const bool found = FindExtraRecord(extra, size, 0x0001, &data, &data_size);
  size_t at = 0;
  for (size_t i = 0; i < count; ++i) {
    // Only marked fields use up a value, so values match marked fields in order. If only the
    // second of two fields is marked, it takes the first 8 bytes.
    if (*fields[i] != 0xFFFFFFFFu) continue;
    // With no marked fields a missing record is fine; a marked field with no record, or too few
    // bytes, fails.
    if (!found || at + 8 > data_size) return false;
    *fields[i] = uint64_t{Le32(data + at)} | uint64_t{Le32(data + at + 4)} << 32;
    at += 8;
  }
  return true;
}
