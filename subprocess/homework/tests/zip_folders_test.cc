#include "subprocess/homework/zip_folders.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstddef>
#include <string>

#include "common/util/tests/helpers/temp_dir.h"

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's own allocator, which malloc's statistics miss.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

// Bytes the heap has handed out and not yet had back.
size_t HeapInUse() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}

// An archive of many deep folders is small, but the paths of all its folders
// together are large: what is remembered of them must stay small whatever
// the archive holds.
TEST(ZipFoldersTest, MemoryStaysSmallForManyDeepFolders) {
  TempDir dir;
  ZipFolders folders(dir.path());
  const size_t before = HeapInUse();
  for (int i = 0; i < 80; ++i) {
    std::string path = std::to_string(i);
    for (int depth = 0; depth < 120; ++depth) path += "/a";
    ASSERT_TRUE(folders.Ensure(path)) << path;
  }
  const size_t after = HeapInUse();
  EXPECT_LT(after > before ? after - before : 0, size_t{512} << 10);
}

}  // namespace
