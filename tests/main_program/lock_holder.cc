// Stands in for an instance of the program that holds the single-instance
// lock but never shows a window. Prints "locked" once it holds the lock, then
// "handler <pid>" for a process of its own program that it started, as an
// instance starts its crash handler.
#include <unistd.h>

#include <cstdio>

#include "app/single_instance.h"
#include "platform/instance_lock.h"

int main() {
  if (platform::AcquireInstanceLock(kSingleInstanceLockName) !=
      platform::InstanceLockResult::kAcquired) {
    std::puts("not locked");
    return 1;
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
