// A crash client for tests: crash_test_client <pipe name> <mode> [number]
//   wait    register, print "registered", stay until stdin ends
//   dump    register, ask for a dump of this process, print the answer
//           ("dump written", "dump failed" or "dump unanswered"), stay
//           until stdin ends
//   vfork   register; a thread vforks a child that never execs (it stays
//           until stdin ends, and so does the thread in vfork()); then
//           <number> threads (default 1) ask for a dump of this process at
//           once; print their answers as "dump" does, one a line; stay until
//           stdin ends, then wait for the thread in vfork() and exit 0
//   flood   register, ask for <number> dumps in a row, print
//           "written W failed F unanswered U", stay until stdin ends
//   crash   register, install the crash handler, print "registered", fault
//           in WriteToNowhere
//   upload  register, ask for an upload of <number>, stay until stdin ends
// Exit code 2 when it cannot register.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "crash_report/crashkit/crash_generation_client.h"

namespace {

using DumpAnswer = crashkit::CrashGenerationClient::DumpAnswer;

void WaitForStdinEnd() {
  char c;
  while (::read(0, &c, 1) > 0) {
  }
}

void Say(const std::string& text) {
  std::printf("%s\n", text.c_str());
  std::fflush(stdout);
}

const char* AnswerText(DumpAnswer answer) {
  switch (answer) {
    case DumpAnswer::kWritten:
      return "dump written";
    case DumpAnswer::kFailed:
      return "dump failed";
    case DumpAnswer::kUnanswered:
      break;
  }
  return "dump unanswered";
}

// A real invalid access (not a sanitizer's report of one).
__attribute__((noinline, no_sanitize("undefined", "address"))) void WriteToNowhere() {
  // The address comes from memory, so the compiler cannot see it is null.
  static int* volatile nowhere = nullptr;
  *nowhere = 1;
}

// Runs on its own thread: stays in vfork() until the child ends, which is
// when stdin ends. The child tells `ready_fd` that it runs.
void SitInVfork(int ready_fd) {
  const pid_t child = ::vfork();
  if (child == 0) {
    char c = 'v';
    (void)!::write(ready_fd, &c, 1);
    while (::read(0, &c, 1) > 0) {
    }
    ::_exit(0);
  }
  if (child > 0) ::waitpid(child, nullptr, 0);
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
  const unsigned long number = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 0;
  if (mode == "wait") {
    Say("registered");
  } else if (mode == "dump") {
    Say(AnswerText(client.RequestDumpOfThisThread()));
  } else if (mode == "vfork") {
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) return 3;
    std::thread in_vfork(SitInVfork, ready[1]);
    char c;
    if (::read(ready[0], &c, 1) != 1) return 3;
    // This thread asks too.
    std::vector<DumpAnswer> answers(number > 0 ? number : 1);
    std::vector<std::thread> askers;
    for (size_t i = 1; i < answers.size(); ++i) {
      askers.emplace_back(
          [&client, &answers, i] { answers[i] = client.RequestDumpOfThisThread(); });
    }
    answers[0] = client.RequestDumpOfThisThread();
    for (auto& asker : askers) asker.join();
    for (DumpAnswer answer : answers) Say(AnswerText(answer));
    WaitForStdinEnd();
    in_vfork.join();
    return 0;
  } else if (mode == "flood") {
    int counts[3] = {0, 0, 0};
    for (unsigned long i = 0; i < number; ++i)
      ++counts[static_cast<int>(client.RequestDumpOfThisThread())];
    Say("written " + std::to_string(counts[0]) + " failed " + std::to_string(counts[1]) +
        " unanswered " + std::to_string(counts[2]));
  } else if (mode == "crash") {
    client.InstallCrashHandler();
    Say("registered");
    WriteToNowhere();
  } else if (mode == "upload" && argc > 3) {
    Say(client.RequestUpload(static_cast<uint32_t>(number)) ? "upload asked" : "upload failed");
  } else {
    return 3;
  }
  WaitForStdinEnd();
  return 0;
}
