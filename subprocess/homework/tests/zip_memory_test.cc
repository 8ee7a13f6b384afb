#include <gtest/gtest.h>
#include <malloc.h>

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <string>

#include "subprocess/homework/tests/zip_builder.h"
#include "subprocess/homework/zip_entry_writer.h"
#include "subprocess/homework/zip_folders.h"
#include "subprocess/homework/zip_reader.h"
#include "testing/support/temp_folder.h"
#include "testing/support/whole_file.h"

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
  testing_support::TempFolder dir;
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

// Up to four writers run at once, so what one holds bounds the peak of the
// whole unpacking: whatever it has written, one writer holds little more than
// the input and output of an entry inflated in one piece (1 MiB each).
TEST(ZipEntryWriterTest, HoldsNoMoreThanOneEntryInflatedWhole) {
  testing_support::TempFolder dir;
  std::string noise(1000 * 1000, '\0');
  for (char& c : noise) c = static_cast<char>(std::rand());
  const TestEntry whole = Deflated("whole.bin", noise);  // inflated in one piece
  const TestEntry streamed = Deflated("streamed.bin", noise + noise);  // in steps
  const TestEntry stored = Stored("stored.bin", noise);
  testing_support::WriteWholeFile(dir / "a.zip", BuildZip({streamed, stored, whole}));
  int opened = -1;
  std::unique_ptr<ZipReader> reader =
      ZipReader::Open(ZipSource::OpenFile(dir / "a.zip"), dir.path(), &opened);
  ASSERT_TRUE(reader);

  const size_t before = HeapInUse();
  {
    ZipEntryWriter writer(reader->archive_fd());
    for (int index = 0; index < 3; ++index) {
      ZipEntry entry;
      ASSERT_EQ(reader->GetItem(index, &entry), 0);
      ZipFileJob job = reader->CurrentFileJob(0, 0);
      job.path = dir / entry.name;
      ASSERT_EQ(writer.Write(job), 0) << entry.name;
    }
    const size_t after = HeapInUse();
    EXPECT_LT(after > before ? after - before : 0, (size_t{2} << 20) + (size_t{256} << 10));
  }
  EXPECT_EQ(testing_support::ReadWholeFile(dir / "streamed.bin"), noise + noise);
  EXPECT_EQ(testing_support::ReadWholeFile(dir / "whole.bin"), noise);
}

}  // namespace
