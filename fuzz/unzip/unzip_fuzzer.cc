// A downloaded homework archive: the bytes are the archive, held in memory
// (a memory file opened by its /proc path, as UnzipToDir opens any path), and
// are unpacked into a fresh folder under small limits. Whatever the archive
// says, nothing may appear outside that folder, no link may be made, and no
// more than the limits allow may be written.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/debug_output.h"
#include "subprocess/homework/unzip_to_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr uint64_t kMaxTotalBytes = 1 << 20;

fs::path& Root() {
  static fs::path root;
  return root;
}

void RemoveRoot() {
  std::error_code ignored;
  fs::remove_all(Root(), ignored);
}

// Checks what the unpacking left below the root and removes it.
void CheckAndClear(const fs::path& out) {
  uint64_t written = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(Root())) {
    if (entry.path() != out) std::abort();  // something escaped the folder
  }
  if (fs::exists(out)) {
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(out)) {
      if (entry.is_symlink()) std::abort();
      if (entry.is_regular_file()) written += entry.file_size();
    }
  }
  if (written > kMaxTotalBytes) std::abort();
  fs::remove_all(out);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char name[] = "/tmp/zumova_fuzz_unzip_XXXXXX";
  if (!mkdtemp(name)) std::abort();
  Root() = name;
  std::atexit(RemoveRoot);
  platform::SetDebugSink([](std::string_view) {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int fd = memfd_create("archive", MFD_CLOEXEC);
  if (fd < 0) std::abort();
  if (size && write(fd, data, size) != static_cast<ssize_t>(size)) std::abort();
  const fs::path out = Root() / "out";
  fs::create_directory(out);

  UnzipLimits limits;
  limits.max_total_bytes = kMaxTotalBytes;
  limits.max_entry_bytes = kMaxTotalBytes / 2;
  limits.ratio_floor_bytes = 64 * 1024;
  UnzipToDir("/proc/self/fd/" + std::to_string(fd), out.string(), limits);
  close(fd);
  CheckAndClear(out);
  return 0;
}
