/*
 * Tests PeerIsUser on a Unix socket pair and on an unconnected socket. A connected socket's peer
 * (this same process) passes only against the current effective user id, and a socket with no peer
 * fails.
 */
#include "platform/socket_peer.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {
namespace {

TEST(PeerCheckTest, APeerIsAcceptedOnlyAsTheExpectedUser) {
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds), 0);
  PeerIdentity peer;
  EXPECT_TRUE(PeerIsUser(fds[0], ::geteuid(), &peer));
  EXPECT_EQ(peer.pid, ::getpid());
  EXPECT_EQ(peer.uid, ::geteuid());

  // The pid set beforehand must survive a refused check, because a failing call leaves the output
  // untouched.
  PeerIdentity untouched{123, 456};
  EXPECT_FALSE(PeerIsUser(fds[0], ::geteuid() + 1, &untouched));
  EXPECT_EQ(untouched.pid, 123);
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST(PeerCheckTest, ASocketWithoutPeerIsRefused) {
  int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
  ASSERT_GE(fd, 0);
  EXPECT_FALSE(PeerIsUser(fd, ::geteuid(), nullptr));
  ::close(fd);
}

}  // namespace
}  // namespace platform
