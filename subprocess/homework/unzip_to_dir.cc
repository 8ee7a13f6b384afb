#include "subprocess/homework/unzip_to_dir.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>
#include <thread>
#include <unordered_map>

#include "common/util/debug_log.h"
#include "include/base/cef_logging.h"
#include "include/cef_file_util.h"
#include "platform/code_page.h"
#include "subprocess/homework/zip_entry_fields.h"
#include "subprocess/homework/zip_folders.h"
#include "subprocess/homework/zip_reader.h"
#include "subprocess/homework/zip_record_spans.h"
#include "subprocess/homework/zip_write_pool.h"

namespace {

bool RatioWithin(uint64_t uncompressed, uint64_t compressed, const UnzipLimits& limits) {
  if (uncompressed <= limits.ratio_floor_bytes) return true;
  return uncompressed / std::max<uint64_t>(compressed, 1) < limits.max_ratio;
}

bool EntryWithinLimits(uint64_t uncompressed, uint64_t compressed, const UnzipLimits& limits) {
  return uncompressed <= limits.max_entry_bytes && RatioWithin(uncompressed, compressed, limits);
}

// Whether the archive as a whole stays within the limits, judged before
// anything is written from the sizes its central directory announces for
// the entries that would be written (those beyond the entry limits never
// are). No entry produces more than it announces, and entries' data may not
// share bytes nor lie past the start of the central directory, so the
// compressed bytes that count are at most the bytes before it.
bool ArchiveWithinLimits(ZipReader* reader, const UnzipLimits& limits) {
  uint64_t total = 0, total_compressed = 0;
  for (int got = reader->GoToFirstEntry(); got == kZipOk; got = reader->GoToNextEntry()) {
    const ZipEntryInfo& info = reader->entry_info();
    if (!EntryWithinLimits(info.uncompressed_size, info.compressed_size, limits)) continue;
    total += info.uncompressed_size;
    total_compressed += info.compressed_size;
  }
  total_compressed = std::min<uint64_t>(total_compressed, reader->central_offset());
  return total <= limits.max_total_bytes && RatioWithin(total, total_compressed, limits);
}

// "a//b/./c" and "a/b/c" name one file: the spelling that the writers'
// bookkeeping compares ("." and empty components dropped; ".." never gets
// this far).
std::string SamePathKey(const std::string& relative) {
  std::string key;
  size_t start = 0;
  while (start <= relative.size()) {
    size_t end = relative.find('/', start);
    if (end == std::string::npos) end = relative.size();
    const size_t length = end - start;
    if (length > 0 && !(length == 1 && relative[start] == '.')) {
      if (!key.empty()) key += '/';
      key.append(relative, start, length);
    }
    start = end + 1;
  }
  return key;
}

int UnzipToDirOrThrow(const std::string& archive, const std::string& folder,
                      const UnzipLimits& limits) {
  int opened = kZipOk;
  std::unique_ptr<ZipReader> reader =
      ZipReader::Open(ZipSource::OpenFile(archive), folder, &opened);
  if (!reader) {
    DebugLog("open unzip file error: %s", archive.c_str());
    return -1;
  }
  if (!ArchiveWithinLimits(reader.get(), limits)) {
    DebugLog("unzip refuses oversized archive: %s", archive.c_str());
    return kZipItemNotWritable;
  }
  // The target's own missing folders are made as well.
  CefCreateDirectory(folder);
  const ZipReaderHandle handle{ZipReaderHandle::kArchiveReader, reader.get()};
  // Local records may not share bytes with each other, nor reach into the
  // central directory or past it, so the compressed sizes summed below are
  // bytes the archive really holds, and every entry's data is in the file.
  ZipRecordSpans spans;
  spans.Claim(reader->central_offset(), std::numeric_limits<int64_t>::max());

  ZipWritePool pool(reader->archive_fd(), UnzipWriterThreads());
  const std::string& root = reader->root();
  // A file still being written where a folder is to be made is finished
  // first, as if entries were written one after the other (the pool does
  // the same for a file written again).
  ZipFolders folders(root, [&pool, &root](const std::string& path) {
    if (pool.Pending(SamePathKey(path.substr(root.size())))) pool.Drain();
  });

  // The first failure in archive order decides the result.
  std::pair<int, int> first_failure{std::numeric_limits<int>::max(), kZipOk};
  auto note = [&first_failure](int index, int failure) {
    first_failure = std::min(first_failure, std::make_pair(index, failure));
  };
  // The raw name each file was first posted under. Two names of one path
  // ("a/b.txt" and "a\b.txt", or one name in GBK and in UTF-8) are two
  // files to whoever made the archive: the later may not replace the
  // earlier's bytes unseen, so it is refused, and the rest of the archive
  // still goes out. The same raw name again is the same file written again,
  // and the later entry wins.
  std::unordered_map<std::string, std::string> posted_as;
  const size_t folder_chars = platform::DecodeCodePage(folder, platform::kCodePageUtf8).size();
  for (int index = 0;; ++index) {
    try {
      ZipEntryW entry;
      const int got = ZipReader::GetItemW(&handle, index, &entry);
      if (got == kZipItemNotWritable) {
        DebugLog("unzip skips entry with a long name: %d", index);
        continue;
      }
      if (got != kZipOk) {
        // Past the last entry GetItemW answers "bad argument"; anything
        // earlier is a damaged or unsupported entry that ends the walk.
        if (index < reader->entry_count()) note(index, got);
        break;
      }
      if (!spans.Claim(reader->LocalRecordBegin(), reader->LocalRecordEnd())) {
        DebugLog("unzip stops at an entry sharing bytes with another: %d", index);
        note(index, kZipItemBadHeader);
        break;
      }
      std::string name = platform::Utf8KeepingBytes(entry.name);
      std::replace(name.begin(), name.end(), '\\', '/');
      if (EntryNameEscapes(name)) {
        DebugLog("unzip skips escaping entry: %s", name.c_str());
        continue;
      }
      if (entry.name.size() + folder_chars + 1 >= kZipMaxPathChars) {
        DebugLog("unzip skips entry with a long path: %s", name.c_str());
        continue;
      }
      if (!EntryWithinLimits(entry.uncompressed_size, entry.compressed_size, limits)) {
        DebugLog("unzip refuses oversized entry: %s", name.c_str());
        note(index, kZipItemNotWritable);
        continue;
      }
      if (EntryIsFolder(entry.attributes, name)) {
        if (!folders.Ensure(name)) note(index, kZipItemNotWritable);
        continue;
      }
      const size_t cut = name.rfind('/');
      if (cut != std::string::npos && !folders.Ensure(name.substr(0, cut))) {
        note(index, kZipItemNotWritable);
        continue;
      }
      ZipEntry raw;
      reader->GetItem(index, &raw);  // the record just read, kept by the reader
      std::string key = SamePathKey(name);
      const auto [posted, first] = posted_as.try_emplace(key, raw.name);
      if (!first && posted->second != raw.name) {
        LOG(WARNING) << "unzip refuses an entry naming an earlier entry's file: " << name;
        continue;
      }
      ZipFileJob job = reader->CurrentFileJob(entry.last_access_time, entry.last_write_time);
      job.index = index;
      job.path = root + name;
      pool.Post(std::move(job), std::move(key));
    } catch (const std::bad_alloc&) {
      note(index, kZipItemIoError);  // the entry is not written; the walk goes on
    }
  }
  const auto [index, failure] = pool.FirstFailure();
  if (index >= 0) note(index, failure);
  return first_failure.second;
}

}  // namespace

int UnzipWriterThreads() {
  // More would only crowd the disk.
  constexpr unsigned kMaxWriters = 4;
  return static_cast<int>(std::min(kMaxWriters, std::max(1u, std::thread::hardware_concurrency())));
}

int UnzipToDir(const std::string& archive, const std::string& folder, const UnzipLimits& limits) {
  try {
    return UnzipToDirOrThrow(archive, folder, limits);
  } catch (const std::bad_alloc&) {
    // The pool, if any, has written or dropped what it held.
    return kZipItemIoError;
  }
}
