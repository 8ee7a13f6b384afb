#include "updater/named_event.h"

#include "platform/runtime_folder.h"
#include "updater/file_helpers.h"

namespace helper {

bool NamedEvent::create(const std::string& name, bool* created) {
  close();
  *created = false;
  if (name.empty() || name.find('/') != std::string::npos) return false;
  std::string folder = platform::UserRuntimeFolder();
  if (folder.empty()) return false;
  lock_ = platform::FileLock::TryAcquire(JoinPath(folder, name));
  // A later holder needs no fd of its own: an unlocked one holds nothing.
  valid_ = lock_.held() || lock_.held_elsewhere();
  *created = lock_.held();
  return valid_;
}

void NamedEvent::close() {
  lock_ = platform::FileLock();
  valid_ = false;
}

}  // namespace helper
