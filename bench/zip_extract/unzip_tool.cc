// The extractor as a program of its own, so that benchmarks can time and
// measure it as a whole process beside other unpacking tools:
//   zumova_unzip_tool ARCHIVE FOLDER
// exits 0 when UnzipToDir answers 0, else 1.
#include <cstdio>

#include "subprocess/homework/unzip_to_dir.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s ARCHIVE FOLDER\n", argv[0]);
    return 2;
  }
  return UnzipToDir(argv[1], argv[2]) == 0 ? 0 : 1;
}
