#ifndef SUBPROCESS_HOMEWORK_ZIP_ENTRY_FIELDS_H_
#define SUBPROCESS_HOMEWORK_ZIP_ENTRY_FIELDS_H_

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

// How the fields of an archive entry turn into what is written to disk.

// An entry's name as text: UTF-8 when the entry says so (`utf8_flag`) or
// when its bytes are valid UTF-8, as archives made on Linux and macOS hold
// them; otherwise GB18030, the superset of code page 936 in which Chinese
// Windows writes them. A name that decodes neither way keeps its bytes (as
// platform::WidenBytes carries them): replacing what cannot be decoded would
// turn different names into one. Written out, such a name is its own bytes,
// which are not UTF-8, so it never meets a decoded name either.
std::wstring EntryNameText(std::string_view name, bool utf8_flag);

// Whether an entry name would leave the target folder: it begins with "/"
// or "\", has ":" as its second character, holds "../" or "..\", has ".."
// as a component (also the last), or holds a zero byte. Nothing is ever created
// for such a name.
bool EntryNameEscapes(std::string_view name);

// Whether an entry is a folder: by its attributes, or by a name ending in a
// separator.
bool EntryIsFolder(uint32_t attributes, std::string_view name);

// Windows attribute bits from an entry's external attributes (Unix mode in
// the high half or DOS bits in the low byte).
uint32_t AttributesFromExternal(uint32_t external_attributes);

// The DOS date and time (date in the high half) as they stand, read as UTC.
time_t DosDateTimeToUnixTime(uint32_t dos_date_time);

// Times found in an extended-timestamp ("UT") record of a local extra field.
struct ExtendedTimes {
  bool has_write = false, has_access = false, has_creation = false;
  time_t write = 0, access = 0, creation = 0;
};

// Walks the extra field's records by header id and size and reads the first
// "UT" record, as far as it holds times. A record that claims more bytes
// than the field has left ends the walk.
ExtendedTimes FindExtendedTimes(const unsigned char* extra, size_t size);

// The data of the first record with header id `id` in an extra field,
// walked as above; false when there is none.
bool FindExtraRecord(const unsigned char* extra, size_t size, uint16_t id,
                     const unsigned char** data, size_t* data_size);

// Replaces each of `fields` that holds its 32-bit marker (0xFFFFFFFF) by the
// next 64-bit value of the ZIP64 extra record (header id 1) in `extra`, in
// the order given. False when a value is needed and the record does not
// hold it.
bool ApplyZip64Extra(const unsigned char* extra, size_t size, uint64_t* const* fields,
                     size_t count);

#endif  // SUBPROCESS_HOMEWORK_ZIP_ENTRY_FIELDS_H_
