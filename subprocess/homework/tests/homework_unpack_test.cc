#include "subprocess/homework/homework_unpack.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "common/util/tests/helpers/temp_dir.h"
#include "subprocess/homework/tests/zip_builder.h"

namespace {

// An entry name that makes `folder` + "/" + name exactly `length`
// characters, in folders of at most 100 characters each.
std::string NameForPathLength(const std::string& folder, size_t length) {
  size_t left = length - folder.size() - 1;
  std::string name;
  while (left > 100) {
    name += std::string(99, 'd') + "/";
    left -= 100;
  }
  return name + std::string(left, 'f');
}

// The unpacking runs beside the homework folder, yet which entries are
// written depends only on their paths in the homework folder itself.
TEST(UnpackHomeworkTest, OutputPathsAreMeasuredInTheHomeworkFolder) {
  TempDir dir;
  const std::string folder = dir / std::string(32, 'e');
  const std::string fits = NameForPathLength(folder, 259);
  const std::string too_long = NameForPathLength(folder, 260);
  const std::string archive = folder + ".zip";
  WriteFile(archive, BuildZip({Stored("story.html", "s"), Stored(fits, "fits"),
                               Stored(too_long, "too long")}));

  ASSERT_EQ(UnpackHomework(archive, folder), 0);
  EXPECT_TRUE(std::filesystem::is_regular_file(folder + "/story.html"));
  EXPECT_TRUE(std::filesystem::is_regular_file(folder + "/" + fits));
  EXPECT_FALSE(std::filesystem::exists(folder + "/" + too_long));
  // Nothing but the archive and the folder is left beside them.
  size_t names = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    (void)entry;
    ++names;
  }
  EXPECT_EQ(names, 2u);
}

}  // namespace
