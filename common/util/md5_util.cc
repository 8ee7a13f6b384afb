/*
 * Computes a file's MD5 as lower-case hex with GLib's checksum, streaming the file in fixed blocks
 * and rejecting the result unless the bytes read match the size measured beforehand.
 */
#include "common/util/md5_util.h"

#include <glib.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <memory>

namespace {

constexpr size_t kBlockSize = 8192;

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
struct ChecksumFree {
  void operator()(GChecksum* c) const { g_checksum_free(c); }
};

}  // namespace

std::string FileMd5Hex(const std::string& path) {
  // The "e" mode flag is the glibc extension that opens the descriptor close-on-exec.
  std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "rbe"));
  if (!file) return std::string();
  struct stat st {};
  if (::fstat(fileno(file.get()), &st) != 0 || !S_ISREG(st.st_mode)) return std::string();

  if (::fseeko(file.get(), 0, SEEK_END) != 0) return std::string();
  const off_t size = ::ftello(file.get());
  if (size < 0 || ::fseeko(file.get(), 0, SEEK_SET) != 0) return std::string();

  std::unique_ptr<GChecksum, ChecksumFree> md5(g_checksum_new(G_CHECKSUM_MD5));
  uint64_t total = 0;
  unsigned char block[kBlockSize];
  for (;;) {
    size_t n = std::fread(block, 1, kBlockSize, file.get());
    if (n > 0) {
      g_checksum_update(md5.get(), block, static_cast<gssize>(n));
      total += n;
    }
    // A short read means end of file or an error; ferror below tells them apart.
    if (n < kBlockSize) break;
  }
  if (std::ferror(file.get())) return std::string();
  file.reset();
  // A file that grew or shrank while being read fails here and gives an empty result.
  if (total != static_cast<uint64_t>(size)) return std::string();

  // GLib spells the digest in lower-case hex pairs, in byte order.
  return g_checksum_get_string(md5.get());
}
