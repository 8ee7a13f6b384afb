#ifndef SUBPROCESS_HOMEWORK_UNZIP_TO_DIR_H_
#define SUBPROCESS_HOMEWORK_UNZIP_TO_DIR_H_

#include <cstdint>
#include <string>

// Bounds on what one archive may unpack to, against archives built to fill
// the disk. Sizes are the ones the central directory announces; an entry
// that would produce more than its announced size is a bad entry.
struct UnzipLimits {
  uint64_t max_total_bytes = 2ull << 30;  // all entries together
  uint64_t max_entry_bytes = 1ull << 30;
  // An entry larger than `ratio_floor_bytes` may be at most `max_ratio`
  // times its compressed size; so may all entries together, once they are
  // larger than that (decided for the whole archive before anything is
  // written).
  uint64_t max_ratio = 200;
  uint64_t ratio_floor_bytes = 1ull << 20;
};

// Unpacks every entry of the archive at `archive` below `folder`, making
// `folder` and its missing parents first, each under its name as
// EntryNameText decodes it. Entries
// whose names would leave the folder, names too long for an entry record and
// paths of 260 characters or more are skipped with a debug line and never
// created; the walk goes on. So is an entry under another name than an
// earlier entry's that lands on the same file ("a\b.txt" after "a/b.txt",
// or one name in GBK and in UTF-8): the earlier entry's bytes stay and the
// refusal goes to the log (LOG(WARNING)), while an entry of the very same
// name as an earlier one replaces its bytes.
//
// Answers 0 when every other entry was written whole; -1 (with the debug
// line "open unzip file error: %s") when the archive cannot be opened;
// otherwise the first item result that went wrong: an entry that could not
// be read or written (0x400, also for one producing more or fewer bytes
// than it announces), a damaged or unsupported entry that ended the walk
// before the announced count (0x700 also for an entry whose local record
// shares bytes with another's), or an entry beyond the limits, not written
// (0x200). An archive beyond the whole-archive limits writes nothing and
// answers 0x200. Entries written before a failure stay.
// Nothing throws: an entry that gets no memory, or finds no writer, is reported as not written
// (0x400), and with no writer thread to be had the calling thread writes.
int UnzipToDir(const std::string& archive, const std::string& folder,
               const UnzipLimits& limits = UnzipLimits());

// How many threads write an archive's files while its walk goes on: one a
// core, at most four.
int UnzipWriterThreads();

#endif  // SUBPROCESS_HOMEWORK_UNZIP_TO_DIR_H_
