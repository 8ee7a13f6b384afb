/*
 * Replaces a file atomically. New content goes into a fresh sibling named path, '.', and six
 * random characters; it is synced, closed and renamed over the target, and the folder is then
 * synced. Any failed step unlinks the temporary and leaves errno at the first error.
 * RemoveReplaceLeftovers deletes regular files matching that name pattern.
 * SetReplaceSuffixesForTesting sets, under the lock NextSuffix takes, the hook that fixes the
 * suffixes for tests.
 */
#include "platform/replace_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "platform/regular_file.h"
#include "platform/write_all.h"

namespace platform {
namespace {

constexpr size_t kSuffixLength = 6;
// sizeof minus one leaves out the terminating NUL, so the exclusive upper bound of 62 picks only
// letters and digits.
constexpr char kSuffixChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// Names taken by others one after another; beyond that something is wrong.
constexpr int kTries = 16;

std::mutex& SuffixLock() {
  static std::mutex lock;
  return lock;
}

std::function<std::string()>& TestSuffixes() {
  static std::function<std::string()> suffixes;
  return suffixes;
}

std::string NextSuffix() {
  {
    std::lock_guard<std::mutex> hold(SuffixLock());
    // The hook is read and called while the lock is held, so a concurrent
    // SetReplaceSuffixesForTesting cannot swap it mid-call.
    if (TestSuffixes()) return TestSuffixes()();
  }
  std::string suffix(kSuffixLength, 'X');
  for (char& c : suffix) c = kSuffixChars[g_random_int_range(0, sizeof(kSuffixChars) - 1)];
  return suffix;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsLeftoverName(const std::string& name, const std::string& file_name) {
  // The name must be exactly file_name, '.', and six suffix characters: for "conf", "conf.aB3xY9"
  // matches, while "conf.tmp" and "conf.aB3xY9z" do not.
  return name.size() == file_name.size() + 1 + kSuffixLength &&
         name.compare(0, file_name.size(), file_name) == 0 && name[file_name.size()] == '.' &&
         name.find_first_not_of(kSuffixChars, file_name.size() + 1) == std::string::npos;
}

// A new file of our own beside `path`: created here (O_EXCL), so never a
// link or a file someone left under the name. -1 with errno when none can
// be made.
int CreateTemporary(const std::string& path, mode_t mode, std::string* temp) {
  for (int i = 0; i < kTries; ++i) {
    *temp = path + "." + NextSuffix();
    const int fd = OpenRegularFile(*temp, O_WRONLY | O_CREAT | O_EXCL, mode);
    // Only a name collision leads to another try. Success or any other error returns at once, and
    // after kTries collisions the answer is -1 with errno EEXIST.
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

void FlushFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

bool ReplaceFileDurably(const std::string& path, mode_t mode, const ContentWriter& write) {
  std::string temp;
  const int fd = CreateTemporary(path, mode, &temp);
  if (fd < 0) return false;
  // Cleared so that a writer failing without setting errno is reported as EIO rather than a stale
  // value.
  errno = 0;
  bool kept = write(fd) && ::fsync(fd) == 0;
  int error = kept ? 0 : (errno ? errno : EIO);
  // A close failure is recorded only when every step before it succeeded, so the first error is
  // the one reported.
  if (::close(fd) != 0 && kept) {
    kept = false;
    error = errno;
  }
  if (kept && ::rename(temp.c_str(), path.c_str()) != 0) {
    kept = false;
    error = errno;
  }
  if (!kept) {
    ::unlink(temp.c_str());
    errno = error;
    return false;
  }
  // The folder is synced so the rename itself persists; its failure does not undo a replace
  // already made.
  FlushFolder(FolderOf(path));
  return true;
}

bool ReplaceFileDurably(const std::string& path, const std::string& bytes, mode_t mode) {
  return ReplaceFileDurably(path, mode,
                            [&bytes](int fd) { return WriteAll(fd, bytes.data(), bytes.size()); });
}

bool ReplaceFileWithCopyOf(const std::string& from, const std::string& to) {
  // O_NONBLOCK keeps a FIFO from blocking the open; it is refused below.
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (in < 0) return false;
  struct stat st {};
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    // A failed fstat leaves `st` zeroed, so it is reported as EINVAL.
    const int error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    ::close(in);
    errno = error;
    return false;
  }
  // The copy takes the source's permission bits, including the setuid, setgid and sticky bits.
  const bool replaced = ReplaceFileDurably(to, st.st_mode & 07777, [in](int out) {
    char buffer[65536];
    for (;;) {
      const ssize_t n = ::read(in, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      // A read of 0 (end of file) ends the copy with success; any read error other than EINTR
      // fails it.
      if (n <= 0) return n == 0;
      if (!WriteAll(out, buffer, static_cast<size_t>(n))) return false;
    }
  });
  // Saved across close so the caller sees the replace's errno.
  const int error = errno;
  ::close(in);
  errno = error;
  return replaced;
}

void RemoveReplaceLeftovers(const std::string& path) {
  const std::string folder = FolderOf(path);
  const std::string file_name = NameOf(path);
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  while (const struct dirent* entry = ::readdir(dir)) {
    if (!IsLeftoverName(entry->d_name, file_name)) continue;
    // A replace leaves only regular files; anything else under such a name
    // (a link, a folder) is not ours to remove.
    struct stat st {};
    if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(st.st_mode)) {
      continue;
    }
    ::unlinkat(::dirfd(dir), entry->d_name, 0);
  }
  ::closedir(dir);
}

void SetReplaceSuffixesForTesting(std::function<std::string()> suffixes) {
  std::lock_guard<std::mutex> hold(SuffixLock());
  TestSuffixes() = std::move(suffixes);
}

}  // namespace platform
