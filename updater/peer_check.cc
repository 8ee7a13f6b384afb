/*
 * Compares a Unix socket's kernel-recorded peer credentials with a given user id.
 */
#include "updater/peer_check.h"

#include <sys/socket.h>

namespace helper {

bool PeerHasUid(int fd, uid_t uid) {
  struct ucred cred {};
  socklen_t size = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0 || size != sizeof cred) {
    return false;
  }
  return cred.uid == uid;
}

}  // namespace helper
