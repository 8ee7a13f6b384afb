#include "updater/named_event.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "updater/file_helpers.h"
#include "platform/regular_file.h"
#include "platform/runtime_folder.h"

namespace helper {

bool NamedEvent::create(const std::string& name, bool* created) {
  close();
  *created = false;
  if (name.empty() || name.find('/') != std::string::npos) return false;
  std::string folder = platform::UserRuntimeFolder();
  if (folder.empty()) return false;
  std::string path = JoinPath(folder, name);
  int fd = platform::OpenRegularFile(path, O_RDWR | O_CREAT);
  if (fd < 0) return false;
  *created = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  fd_ = fd;
  return true;
}

void NamedEvent::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace helper
