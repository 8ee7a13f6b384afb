#include "libcef/crash/reporter/dump_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "include/base/cef_logging.h"
#include "platform/private_folder.h"

namespace cef_crash {
namespace {

namespace fs = std::filesystem;

bool EndsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string BaseOf(const std::string& dump_path) {
  return EndsWith(dump_path, kDumpSuffix)
             ? dump_path.substr(0, dump_path.size() - (sizeof(kDumpSuffix) - 1))
             : dump_path;
}

int ReadFailedRounds(const std::string& path) {
  std::ifstream in(path);
  int rounds = 0;
  return in >> rounds && rounds > 0 ? rounds : 0;
}

}  // namespace

std::string FieldsPathFor(const std::string& dump_path) {
  return BaseOf(dump_path) + kFieldsSuffix;
}

std::string FailuresPathFor(const std::string& dump_path) {
  return BaseOf(dump_path) + kFailuresSuffix;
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
    dump.failed_rounds = ReadFailedRounds(FailuresPathFor(path));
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
  fs::remove(FailuresPathFor(dump.dump_path), ec);
}

void CountFailedRound(const PendingDump& dump) {
  std::ofstream(FailuresPathFor(dump.dump_path), std::ios::trunc) << dump.failed_rounds + 1 << "\n";
}

void PruneDumps(const std::string& folder, time_t now) {
  std::vector<PendingDump> dumps = ListDumps(folder);
  std::vector<PendingDump> kept;
  for (const PendingDump& dump : dumps) {
    if (now - dump.written > kMaxDumpAgeSeconds) {
      RemoveDump(dump);
    } else if (!dump.has_fields && now - dump.written > kMaxUnfinishedDumpAgeSeconds) {
      LOG(WARNING) << "crash report removed, its process never finished it: " << dump.dump_path;
      RemoveDump(dump);
    } else {
      kept.push_back(dump);
    }
  }
  const size_t excess = kept.size() > kMaxPendingDumps ? kept.size() - kMaxPendingDumps : 0;
  for (size_t i = 0; i < excess; ++i) RemoveDump(kept[i]);

  // Files beside a dump that is gone, also fields a crash left half-written.
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    size_t base = std::string::npos;
    for (const char* suffix : {kFieldsSuffix, kFieldsTempSuffix, kFailuresSuffix}) {
      if (EndsWith(name, suffix)) base = name.size() - std::strlen(suffix);
    }
    if (base == std::string::npos || base == 0) continue;
    const std::string dump = folder + "/" + name.substr(0, base) + kDumpSuffix;
    std::error_code gone;
    if (!fs::exists(dump, gone)) fs::remove(it->path(), gone);
  }
}

}  // namespace cef_crash
