/*
 * Reads a Unix-domain socket's peer credentials with SO_PEERCRED; PeerIsUser builds on
 * GetPeerIdentity and also checks the user id.
 */
#include "platform/socket_peer.h"

#include <sys/socket.h>

namespace platform {

bool GetPeerIdentity(int fd, PeerIdentity* peer) {
  struct ucred cred {};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred) {
    return false;
  }
  peer->pid = cred.pid;
  peer->uid = cred.uid;
  // A zero pid counts as failure even though both fields were already stored.
  return cred.pid > 0;
}

bool PeerIsUser(int fd, uid_t expected_uid, PeerIdentity* peer) {
  PeerIdentity identity;
  if (!GetPeerIdentity(fd, &identity) || identity.uid != expected_uid) return false;
  if (peer) *peer = identity;
  return true;
}

}  // namespace platform
