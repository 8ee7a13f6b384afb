#include "updater/work_folder.h"

#include <dirent.h>
#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "names/product_names.h"
#include "platform/directory.h"
#include "platform/private_folder.h"
#include "platform/replace_file.h"
#include "platform/runtime_folder.h"
#include "platform/win_error.h"
#include "updater/file_helpers.h"
#include "updater/logger.h"
#include "updater/msg_engine.h"
#include "updater/protocol.h"

namespace helper {
namespace {

void PruneLogFolder(const std::string& log_folder) {
  std::vector<DirEntry> entries;
  ListDirectory(log_folder, &entries, false);
  if (entries.size() < kLogFolderKeep) return;
  std::sort(entries.begin(), entries.end(), DirEntryNameGreater);
  for (size_t i = kLogFolderKeep; i < entries.size(); ++i) {
    // Removed as files: a folder among them stays.
    ::unlink(JoinPath(log_folder, entries[i].name).c_str());
  }
}

void RemoveEarlierWorkers(const std::string& identity_folder) {
  std::vector<DirEntry> entries;
  ListDirectory(identity_folder, &entries, false);
  for (const DirEntry& entry : entries) {
    if (!entry.isDirectory) continue;
    std::string full = JoinPath(identity_folder, entry.name);
    if (entry.name.compare(0, 7, "worker_") == 0) {
      DeleteDirectoryContents(full, true);
      ::rmdir(full.c_str());
    } else if (entry.name == "Log") {
      PruneLogFolder(full);
    }
  }
}

void CopyAndLog(const std::string& from, const std::string& to) {
  int error = CopyFileReplacing(from, to);
  Log("copyFile", __LINE__, kLogVerbose, "copy file %s rst:%d errno:%d", to.c_str(),
      error == 0 ? 1 : 0, error);
}

// Where the identity folder goes: $TMPDIR when the user set one; otherwise
// not the shared /tmp, where another user could make the folder first, but
// the user's private runtime folder ("" when there is none).
std::string BaseFolder() {
  const char* tmp = ::getenv("TMPDIR");
  if (tmp && *tmp) return tmp;
  return platform::UserRuntimeFolder();
}

// When `fixed` is taken by someone else: a folder beside it, `fixed` + "."
// + six random characters, private to this user. One made by an earlier
// run is used again, so its workers and logs are still tidied. "" when none
// can be had.
std::string SubstituteFolder(const std::string& fixed) {
  const size_t slash = fixed.rfind('/');
  const std::string parent = slash == 0 ? "/" : fixed.substr(0, slash);
  const std::string prefix = fixed.substr(slash + 1) + ".";
  std::vector<std::string> earlier;
  if (DIR* dir = ::opendir(parent.c_str())) {
    while (struct dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0 &&
          platform::IsPrivateFolder(JoinPath(parent, name), ::geteuid())) {
        earlier.push_back(name);
      }
    }
    ::closedir(dir);
  }
  if (!earlier.empty()) return JoinPath(parent, *std::min_element(earlier.begin(), earlier.end()));
  std::string pattern = fixed + ".XXXXXX";
  return ::mkdtemp(&pattern[0]) ? pattern : std::string();
}

}  // namespace

std::string IdentityFolderFor(const std::string& identity) {
  const std::string base = BaseFolder();
  return base.empty() ? std::string() : JoinPath(base, "zumova_update_" + identity);
}

int CopyFileReplacing(const std::string& from, const std::string& to) {
  return platform::ReplaceFileWithCopyOf(from, to) ? 0 : platform::Win32ErrorFromErrno(errno);
}

void copyFile(MsgEngine& engine, const std::string& install_dir, const std::string& identity) {
  std::string source;
  EnsureTrailingSlash(install_dir, &source);
  // The identity becomes one folder name; a separator would lead elsewhere.
  if (identity.find('/') != std::string::npos) {
    Log("copyFile", __LINE__, kLogError, "identity unusable as a folder name: %s",
        identity.c_str());
    return;
  }
  std::string identity_folder = IdentityFolderFor(identity);
  if (identity_folder.empty()) {
    Log("copyFile", __LINE__, kLogError, "no private folder for the work folder");
    return;
  }
  if (!platform::EnsurePrivateFolder(identity_folder)) {
    // Never used then; but another user must not be able to stop this
    // user's updates by taking the name first.
    Log("copyFile", __LINE__, kLogError, "work folder not private: %s", identity_folder.c_str());
    identity_folder = SubstituteFolder(identity_folder);
    if (identity_folder.empty()) return;
    Log("copyFile", __LINE__, kLogInfo, "work folder instead: %s", identity_folder.c_str());
  }
  RemoveEarlierWorkers(identity_folder);

  std::string worker = JoinPath(identity_folder, "worker_" + std::to_string(time(nullptr))) + "/";
  Log("copyFile", __LINE__, kLogVerbose, "%s", worker.c_str());
  if (!platform::EnsurePrivateFolder(worker.substr(0, worker.size() - 1))) {
    Log("copyFile", __LINE__, kLogError, "work folder not private: %s", worker.c_str());
    return;
  }

  std::string updater = worker + kUpdaterProgramFile;
  CopyAndLog(source + kUpdaterProgramFile, updater);
  engine.setTargetPath(updater);

  if (!engine.dumpServer().empty()) {
    std::string crash_report = JoinPath(identity_folder, kCrashReportProgramFile);
    // Copies cut short by an earlier run's end.
    platform::RemoveReplaceLeftovers(crash_report);
    CopyAndLog(source + kCrashReportProgramFile, crash_report);
    engine.setCrashReporterPath(crash_report);
  }

  CopyAndLog(source + kLibraryFile, worker + kLibraryFile);
}

}  // namespace helper
