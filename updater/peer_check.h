#ifndef UPDATER_PEER_CHECK_H_
#define UPDATER_PEER_CHECK_H_

#include <sys/types.h>

namespace helper {

// True when the process at the other end of the connected Unix socket `fd`
// runs under the user id `uid` (the kernel's record of the peer, never
// anything the peer says). False when the peer cannot be asked.
bool PeerHasUid(int fd, uid_t uid);

}  // namespace helper

#endif  // UPDATER_PEER_CHECK_H_
