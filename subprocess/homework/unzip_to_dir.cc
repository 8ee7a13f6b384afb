#include "subprocess/homework/unzip_to_dir.h"

#include <algorithm>

#include "common/util/debug_log.h"
#include "platform/code_page.h"
#include "subprocess/homework/zip_entry_fields.h"
#include "subprocess/homework/zip_reader.h"

namespace {

bool WithinLimits(const ZipEntryW& entry, const UnzipLimits& limits) {
  const uint64_t size = entry.uncompressed_size;
  if (size > limits.max_entry_bytes) return false;
  if (size <= limits.ratio_floor_bytes) return true;
  return size / std::max<uint64_t>(entry.compressed_size, 1) < limits.max_ratio;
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
  const ZipReaderHandle handle{ZipReaderHandle::kArchiveReader, reader.get()};
  int result = kZipOk;
  auto note = [&result](int failure) {
    if (result == kZipOk) result = failure;
  };
  uint64_t total = 0;
  for (int index = 0;; ++index) {
    ZipEntryW entry;
    const int got = ZipReader::GetItemW(&handle, index, &entry);
    if (got != kZipOk) {
      // Past the last entry GetItemW answers "bad argument"; anything
      // earlier is a damaged or unsupported entry that ends the walk.
      if (index < reader->entry_count()) note(got);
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
    total += entry.uncompressed_size;
    if (!WithinLimits(entry, limits) || total > limits.max_total_bytes) {
      DebugLog("unzip refuses oversized entry: %s", name.c_str());
      note(kZipItemNotWritable);
      if (total > limits.max_total_bytes) break;
      continue;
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
