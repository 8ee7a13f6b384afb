#include "libcef/crash/reporter/dump_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/private_folder.h"

namespace cef_crash {
namespace {

namespace fs = std::filesystem;

bool EndsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

std::string FieldsPathFor(const std::string& dump_path) {
  const std::string base = EndsWith(dump_path, kDumpSuffix)
                               ? dump_path.substr(0, dump_path.size() - (sizeof(kDumpSuffix) - 1))
                               : dump_path;
  return base + kFieldsSuffix;
}

bool MakePrivateFolder(const std::string& folder) {
  std::error_code ec;
  fs::create_directories(fs::path(folder).parent_path(), ec);
  return platform::EnsurePrivateFolder(folder);
}

std::vector<PendingDump> ListDumps(const std::string& folder) {
  std::vector<PendingDump> dumps;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string path = it->path().string();
    if (!EndsWith(path, kDumpSuffix)) continue;
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    PendingDump dump;
    dump.dump_path = path;
    dump.fields_path = FieldsPathFor(path);
    dump.written = st.st_mtime;
    dump.has_fields = ::access(dump.fields_path.c_str(), F_OK) == 0;
    dumps.push_back(dump);
  }
  std::sort(dumps.begin(), dumps.end(), [](const PendingDump& a, const PendingDump& b) {
    return a.written != b.written ? a.written < b.written : a.dump_path < b.dump_path;
  });
  return dumps;
}

void RemoveDump(const PendingDump& dump) {
  std::error_code ec;
  fs::remove(dump.dump_path, ec);
  fs::remove(dump.fields_path, ec);
}

void PruneDumps(const std::string& folder, time_t now) {
  std::vector<PendingDump> dumps = ListDumps(folder);
  std::vector<PendingDump> kept;
  for (const PendingDump& dump : dumps) {
    if (now - dump.written > kMaxDumpAgeSeconds) {
      RemoveDump(dump);
    } else {
      kept.push_back(dump);
    }
  }
  const size_t excess = kept.size() > kMaxPendingDumps ? kept.size() - kMaxPendingDumps : 0;
  for (size_t i = 0; i < excess; ++i) RemoveDump(kept[i]);

  // Fields whose dump is gone, also those a crash left half-written.
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const size_t fields = name.rfind(kFieldsSuffix);
    if (fields == std::string::npos || fields == 0) continue;
    const std::string rest = name.substr(fields);
    if (rest != kFieldsSuffix && rest != kFieldsTempSuffix) continue;
    const std::string dump = folder + "/" + name.substr(0, fields) + kDumpSuffix;
    std::error_code gone;
    if (!fs::exists(dump, gone)) fs::remove(it->path(), gone);
  }
}

}  // namespace cef_crash
