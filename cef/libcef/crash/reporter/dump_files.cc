/*
 * Works on the files of the crash reports folder: it lists the dumps with the files beside them,
 * reads small files with a size bound, records tries and failed rounds, and prunes. Every path for
 * a dump's side files comes from its dump path through BaseOf. PruneDumps relies on ListDumps
 * returning the dumps oldest first, and it then removes side files whose dump is gone.
 */
#include "libcef/crash/reporter/dump_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <system_error>

#include "include/base/cef_logging.h"
#include "platform/private_folder.h"
#include "platform/regular_file.h"
#include "platform/write_all.h"

namespace cef_crash {
namespace {

namespace fs = std::filesystem;

bool EndsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Strips ".dmp"; the -1 drops sizeof's NUL. So "a/x.dmp" gives "a/x", and a path without the
// suffix is used whole.
std::string BaseOf(const std::string& dump_path) {
  return EndsWith(dump_path, kDumpSuffix)
             ? dump_path.substr(0, dump_path.size() - (sizeof(kDumpSuffix) - 1))
             : dump_path;
}

bool IsRegularFile(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a link to a regular file does not count.
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Two decimal numbers, a blank and a line end fit in far less; a longer
// file is damaged, and a damaged file of any size costs one small read.
constexpr size_t kMaxAttemptsBytes = 64;

// A file of one line "<failed rounds> <last tried>"; an earlier one held only
// the rounds.
void ReadAttempts(PendingDump* dump) {
  std::string text;
  // A missing, unreadable or over-64-byte file leaves both counts at zero.
  if (!ReadDumpFolderFile(FailuresPathFor(dump->dump_path), &text, kMaxAttemptsBytes)) return;
  std::istringstream in(text);
  int rounds = 0;
  long long tried = 0;
  // For the older one-number form, the second read fails and last_tried stays 0. Values of zero or
  // less are ignored.
  if (in >> rounds && rounds > 0) dump->failed_rounds = rounds;
  if (in >> tried && tried > 0) dump->last_tried = static_cast<time_t>(tried);
}

bool WriteAttempts(const PendingDump& dump) {
  // Made anew: whatever stands in the file's place is replaced, never
  // written through.
  const std::string path = FailuresPathFor(dump.dump_path);
  ::unlink(path.c_str());
  // O_EXCL makes the open fail rather than use anything that appeared at the path after the
  // unlink.
  const int fd = platform::OpenRegularFile(path, O_WRONLY | O_CREAT | O_EXCL);
  // For example, 3 failed rounds with last_tried 1000 give "3 1000\n".
  const std::string text = std::to_string(dump.failed_rounds) + " " +
                           std::to_string(static_cast<long long>(dump.last_tried)) + "\n";
  const bool written = fd >= 0 && platform::WriteAll(fd, text.data(), text.size());
  if (!written) {
    LOG(WARNING) << "crash report's tries not recorded (" << std::strerror(errno) << "): " << path;
  }
  // The descriptor is closed even when the write failed.
  if (fd >= 0) ::close(fd);
  return written;
}

}  // namespace

bool ReadDumpFolderFile(const std::string& path, std::string* text, size_t max_bytes) {
  text->clear();
  const int fd = platform::OpenRegularFile(path, O_RDONLY);
  if (fd < 0) return false;
  char buffer[4096];
  ssize_t n;
  for (;;) {
    // One byte past the bound tells a file that is too long from one that fits.
    const size_t room = max_bytes - text->size();
    // When the room left is smaller than the buffer, one extra byte is asked for. With max_bytes
    // 64 and nothing read yet, up to 65 bytes are read, and a 65th byte ends the loop as too long.
    // With the default bound, the room always exceeds the buffer.
    n = ::read(fd, buffer, room < sizeof buffer ? room + 1 : sizeof buffer);
    if (n == 0) break;
    // A read cut short by a signal is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    text->append(buffer, static_cast<size_t>(n));
    if (text->size() > max_bytes) break;
  }
  ::close(fd);
  // A nonzero n means the loop ended on a read error or on a file that was too long; either way
  // the text is cleared.
  if (n != 0) text->clear();
  return n == 0;
}

std::string FieldsPathFor(const std::string& dump_path) {
  return BaseOf(dump_path) + kFieldsSuffix;
}

std::string FailuresPathFor(const std::string& dump_path) {
  return BaseOf(dump_path) + kFailuresSuffix;
}

bool MakePrivateFolder(const std::string& folder) {
  return platform::EnsurePrivateFolder(folder, platform::MissingParents::kMake);
}

std::vector<PendingDump> ListDumps(const std::string& folder) {
  std::vector<PendingDump> dumps;
  std::error_code ec;
  // A folder that cannot be opened, or an error during iteration, ends the listing with what was
  // found so far.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string path = it->path().string();
    if (!EndsWith(path, kDumpSuffix)) continue;
    struct stat st;
    // Links, FIFOs and folders named "*.dmp" are skipped.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    PendingDump dump;
    dump.dump_path = path;
    dump.fields_path = FieldsPathFor(path);
    dump.written = st.st_mtime;
    dump.has_fields = IsRegularFile(dump.fields_path);
    ReadAttempts(&dump);
    dumps.push_back(dump);
  }
  // Equal modification times are ordered by path, so the order is the same on every listing.
  std::sort(dumps.begin(), dumps.end(), [](const PendingDump& a, const PendingDump& b) {
    return a.written != b.written ? a.written < b.written : a.dump_path < b.dump_path;
  });
  return dumps;
}

void RemoveDump(const PendingDump& dump) {
  std::error_code ec;
  // Errors are ignored, so files that are already missing are simply skipped.
  fs::remove(dump.dump_path, ec);
  fs::remove(dump.fields_path, ec);
  fs::remove(FailuresPathFor(dump.dump_path), ec);
}

bool MarkTried(PendingDump* dump, time_t when) {
  dump->last_tried = when;
  return WriteAttempts(*dump);
}

// The in-memory count rises before the write, so it holds even when the record fails.
bool CountFailedRound(PendingDump* dump) {
  ++dump->failed_rounds;
  return WriteAttempts(*dump);
}

void PruneDumps(const std::string& folder, time_t now) {
  std::vector<PendingDump> dumps = ListDumps(folder);
  std::vector<PendingDump> kept;
  for (const PendingDump& dump : dumps) {
    // Ages count from the dump's modification time.
    if (now - dump.written > kMaxDumpAgeSeconds) {
      RemoveDump(dump);
    } else if (!dump.has_fields && now - dump.written > kMaxUnfinishedDumpAgeSeconds) {
      LOG(WARNING) << "crash report removed, its process never finished it: " << dump.dump_path;
      RemoveDump(dump);
    } else {
      kept.push_back(dump);
    }
  }
  // Kept is oldest first, so the oldest dumps go. For example, 23 kept dumps remove the first 3.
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
    // A name that is only a suffix, such as ".fields", has no base and is left alone.
    if (base == std::string::npos || base == 0) continue;
    const std::string dump = folder + "/" + name.substr(0, base) + kDumpSuffix;
    std::error_code gone;
    // The dump's name is rebuilt in the same folder from the side file's base.
    if (!fs::exists(dump, gone)) fs::remove(it->path(), gone);
  }
}

}  // namespace cef_crash
