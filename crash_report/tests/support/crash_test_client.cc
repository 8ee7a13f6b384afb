// A crash client for tests: crash_test_client <pipe name> <mode> [crash id]
//   wait    register, print "registered", stay until stdin ends
//   dump    register, ask for a dump of this process, print "dump asked",
//           stay until stdin ends
//   crash   register, install the crash handler, print "registered", fault
//           in WriteToNowhere
//   upload  register, ask for an upload of <crash id>, stay until stdin ends
// Exit code 2 when it cannot register.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "crash_report/crashkit/crash_generation_client.h"

namespace {

void WaitForStdinEnd() {
  char c;
  while (::read(0, &c, 1) > 0) {
  }
}

void Say(const char* text) {
  std::printf("%s\n", text);
  std::fflush(stdout);
}

// A real invalid access (not a sanitizer's report of one).
__attribute__((noinline, no_sanitize("undefined", "address"))) void WriteToNowhere() {
  // The address comes from memory, so the compiler cannot see it is null.
  static int* volatile nowhere = nullptr;
  *nowhere = 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 3;
  crashkit::CrashGenerationClient client(argv[1]);
  if (!client.Register()) {
    Say("register failed");
    return 2;
  }
  const std::string mode = argv[2];
  if (mode == "wait") {
    Say("registered");
  } else if (mode == "dump") {
    Say(client.RequestDumpOfThisThread() ? "dump asked" : "dump failed");
  } else if (mode == "crash") {
    client.InstallCrashHandler();
    Say("registered");
    WriteToNowhere();
  } else if (mode == "upload" && argc > 3) {
    Say(client.RequestUpload(static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10)))
            ? "upload asked"
            : "upload failed");
  } else {
    return 3;
  }
  WaitForStdinEnd();
  return 0;
}
