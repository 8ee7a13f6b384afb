// Stands in for an instance of the program that holds the single-instance
// locks (of its data folder and of its runtime folder) but never shows a
// window. Prints "locked" once it holds them, then "handler <pid>" for a
// process of its own program that it started, as an instance starts its
// crash handler. With LOCK_HOLDER_RECORD set, that text replaces its record
// in the data folder's lock.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "app/single_instance.h"
#include "platform/instance_lock.h"

int main() {
  for (const std::string& path :
       {DataFolderLockPath(), platform::InstanceLockPath(kSingleInstanceLockName)}) {
    if (platform::AcquireLockFile(path) != platform::InstanceLockResult::kAcquired) {
      std::printf("not locked: %s\n", path.c_str());
      return 1;
    }
  }
  if (const char* record = ::getenv("LOCK_HOLDER_RECORD")) {
    const int fd = ::open(DataFolderLockPath().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    const ssize_t length = static_cast<ssize_t>(std::strlen(record));
    if (fd < 0 || ::write(fd, record, length) != length) {
      std::puts("record not replaced");
      return 1;
    }
    ::close(fd);
  }
  std::puts("locked");
  std::fflush(stdout);
  const pid_t handler = ::fork();
  if (handler == 0) {
    for (;;) ::pause();
  }
  std::printf("handler %d\n", static_cast<int>(handler));
  std::fflush(stdout);
  for (;;) ::pause();
}
