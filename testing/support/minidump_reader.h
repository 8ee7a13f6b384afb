#ifndef TESTING_SUPPORT_MINIDUMP_READER_H_
#define TESTING_SUPPORT_MINIDUMP_READER_H_

#include <string>
#include <vector>

namespace testing_support {

// What the reference minidump processor reads from a dump.
struct StackwalkReport {
  bool ok = false;  // the processor ran and found a crash record
  std::string output;  // its machine-readable output, for failure messages
  std::string crash_reason;  // "SIGSEGV /SEGV_MAPERR"
  int crashed_thread = -1;
  std::vector<std::string> modules;  // file names, main program first
  std::vector<std::string> crashed_thread_functions;  // frame 0 first; empty where unknown

  bool HasModule(const std::string& name) const;
  // True when any of the crashed thread's first `depth` frames names `function`.
  bool CrashedIn(const std::string& function, size_t depth = 3) const;
};

// Reads `dump_path` with the pinned package's minidump_stackwalk. Symbols are
// made with its dump_syms for each of `binaries`, so function names resolve.
StackwalkReport Stackwalk(const std::string& dump_path,
                          const std::vector<std::string>& binaries = {});

}  // namespace testing_support

#endif  // TESTING_SUPPORT_MINIDUMP_READER_H_
