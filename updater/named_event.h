#ifndef UPDATER_NAMED_EVENT_H_
#define UPDATER_NAMED_EVENT_H_

#include <string>

#include "platform/file_lock.h"

namespace helper {

// A named marker that tells other processes of this user that a holder of
// the name is present: a lock file of that name in the user's runtime folder.
// The first holder locks it and owns it; later holders only learn that it is
// there. The lock goes with the holder (also when it ends abnormally).
class NamedEvent {
 public:
  NamedEvent() = default;
  NamedEvent(const NamedEvent&) = delete;
  NamedEvent& operator=(const NamedEvent&) = delete;
  ~NamedEvent() { close(); }

  // False when the marker cannot be made (no runtime folder, a name that
  // holds "/", a file error). `*created` tells whether this holder owns it.
  bool create(const std::string& name, bool* created);
  void close();
  bool valid() const { return valid_; }

 private:
  platform::FileLock lock_;  // held by the owner only
  bool valid_ = false;
};

}  // namespace helper

#endif  // UPDATER_NAMED_EVENT_H_
