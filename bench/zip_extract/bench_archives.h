#ifndef BENCH_ZIP_EXTRACT_BENCH_ARCHIVES_H_
#define BENCH_ZIP_EXTRACT_BENCH_ARCHIVES_H_

#include <string>

// The archives the extraction benchmark unpacks, made on first use in the
// temporary folder and kept there for later runs.
enum class BenchArchive {
  kSmallDeflated,  // about 12,000 page-sized files in nested folders, deflated
  kLargeDeflated,  // three files of 100 MB, deflated
  kLargeStored,  // the same, stored
  kSmallStored,  // the small files, stored
  kMidBinaries,  // 160 program-like files of 1 to 10 MiB, deflated
  kManySmall,  // 70,000 small page files, deflated, with ZIP64 end records
};

// Path of the archive, made when missing.
std::string BenchArchivePath(BenchArchive which);

#endif  // BENCH_ZIP_EXTRACT_BENCH_ARCHIVES_H_
