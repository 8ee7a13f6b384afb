// Stands in for an instance of the program that holds the single-instance
// lock but never shows a window. Prints "locked" once it holds the lock.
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
  for (;;) ::pause();
}
