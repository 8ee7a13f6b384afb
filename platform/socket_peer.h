#ifndef PLATFORM_SOCKET_PEER_H_
#define PLATFORM_SOCKET_PEER_H_

#include <sys/types.h>

namespace platform {

// The process at the other end of a connected Unix-domain socket, as the
// kernel recorded it when the connection was made.
struct PeerIdentity {
  pid_t pid = 0;
  uid_t uid = 0;
};

// Reads the peer's identity of socket `fd`; false when the kernel cannot
// tell.
bool GetPeerIdentity(int fd, PeerIdentity* peer);

// Whether the peer of `fd` runs as `expected_uid`; when it does, its
// identity is stored in `peer` (may be null).
bool PeerIsUser(int fd, uid_t expected_uid, PeerIdentity* peer);

}  // namespace platform

#endif  // PLATFORM_SOCKET_PEER_H_
