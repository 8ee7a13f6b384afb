#include "subprocess/homework/unzip_to_dir.h"

#include <algorithm>

#include "common/util/debug_log.h"
#include "include/cef_file_util.h"
#include "platform/code_page.h"
#include "subprocess/homework/zip_entry_fields.h"
#include "subprocess/homework/zip_reader.h"
#include "subprocess/homework/zip_record_spans.h"

namespace {

bool RatioWithin(uint64_t uncompressed, uint64_t compressed, const UnzipLimits& limits) {
  if (uncompressed <= limits.ratio_floor_bytes) return true;
  return uncompressed / std::max<uint64_t>(compressed, 1) < limits.max_ratio;
}

}  // namespace

int UnzipToDir(const std::string& archive, const std::string& folder,
               const UnzipLimits& limits) {
  int opened = kZipOk;
  std::unique_ptr<ZipReader> reader =
      ZipReader::Open(ZipSource::OpenFile(archive), folder, &opened);
  if (!reader) {
    DebugLog("open unzip file error: %s", archive.c_str());
    return -1;
  }
  // The target's own missing folders are made as well.
  CefCreateDirectory(folder);
  const ZipReaderHandle handle{ZipReaderHandle::kArchiveReader, reader.get()};
  // Local records may not share bytes with each other or with the central
  // directory, so the compressed sizes summed below are bytes the archive
  // really holds.
  ZipRecordSpans spans;
  spans.Claim(reader->central_offset(), reader->central_offset() + reader->central_size());
  int result = kZipOk;
  auto note = [&result](int failure) {
    if (result == kZipOk) result = failure;
  };
  uint64_t total = 0, total_compressed = 0;
  for (int index = 0;; ++index) {
    ZipEntryW entry;
    const int got = ZipReader::GetItemW(&handle, index, &entry);
    if (got != kZipOk) {
      // Past the last entry GetItemW answers "bad argument"; anything
      // earlier is a damaged or unsupported entry that ends the walk.
      if (index < reader->entry_count()) note(got);
      break;
    }
    if (!spans.Claim(reader->LocalRecordBegin(), reader->LocalRecordEnd())) {
      DebugLog("unzip stops at an entry sharing bytes with another: %d", index);
      note(kZipItemBadHeader);
      break;
    }
    std::string name = platform::EncodeCodePage(entry.name, platform::kCodePageUtf8);
    std::replace(name.begin(), name.end(), '\\', '/');
    if (EntryNameEscapes(name)) {
      DebugLog("unzip skips escaping entry: %s", name.c_str());
      continue;
    }
    const std::string path = folder + "/" + name;
    if (entry.name.size() + platform::DecodeCodePage(folder, platform::kCodePageUtf8).size() + 1 >=
        kZipMaxPathChars) {
      DebugLog("unzip skips entry with a long path: %s", name.c_str());
      continue;
    }
    if (entry.uncompressed_size > limits.max_entry_bytes ||
        !RatioWithin(entry.uncompressed_size, entry.compressed_size, limits)) {
      DebugLog("unzip refuses oversized entry: %s", name.c_str());
      note(kZipItemNotWritable);
      continue;
    }
    // Small entries pass the ratio on their own, so what is written of the
    // archive as a whole is held to it too.
    total += entry.uncompressed_size;
    total_compressed += entry.compressed_size;
    if (total > limits.max_total_bytes || !RatioWithin(total, total_compressed, limits)) {
      DebugLog("unzip refuses oversized entry: %s", name.c_str());
      note(kZipItemNotWritable);
      break;
    }
    const size_t cut = name.rfind('/');
    if (cut != std::string::npos && !ZipReader::EnsureFolder(reader->root(), name.substr(0, cut))) {
      note(kZipItemNotWritable);
      continue;
    }
    const int written = reader->UnzipItem(index, path);
    if (written != kZipOk) note(written);
  }
  return result;
}
