#include "updater/msg_window.h"

#include <errno.h>
#include <glib-unix.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "names/product_names.h"
#include "platform/deadline.h"
#include "platform/runtime_folder.h"
#include "platform/socket_peer.h"
#include "updater/copy_data.h"
#include "updater/logger.h"
#include "updater/protocol.h"

namespace helper {
namespace {

// Waits for `events` on `fd` until `deadline`; false on time-out or error.
bool WaitFor(int fd, short events, const platform::Deadline& deadline) {
  struct pollfd p = {fd, events, 0};
  if (platform::PollUntil(&p, 1, deadline) <= 0) return false;
  return (p.revents & events) != 0 || (p.revents & (POLLHUP | POLLERR)) == 0;
}

}  // namespace

platform::LocalSocketAddress WindowSocketAddress(const std::string& title) {
  return platform::LocalSocketAddress(
      platform::LocalSocketFolder(kLocalSocketSpeaker, kNoLocalSocketConsequence),
      platform::HashedSocketName("wnd_", title));
}

struct MsgWindow::Connection {
  MsgWindow* window = nullptr;  // null once the message is being handled
  std::list<Connection*>::iterator position;  // in the window's list, while listed
  int fd = -1;
  GSource* source = nullptr;
  GSource* deadline = nullptr;  // drops the connection while its record is incomplete
  std::string frame;
};

void MsgWindow::forget(Connection* connection) {
  held_bytes_ -= connection->frame.size();
  connections_.erase(connection->position);
  connection->window = nullptr;
}

MsgWindow::~MsgWindow() { destroy(); }

bool MsgWindow::create(const std::string& title) {
  destroy();
  const platform::LocalSocketAddress address = WindowSocketAddress(title);
  if (!address.valid()) {
    Log("helper::MsgWindow::create", __LINE__, kLogError,
        "no private place for window %s: '%s' errno:%d\n", title.c_str(), address.path().c_str(),
        address.error());
    return false;
  }
  // The listener's lock beside the socket is the window: two windows of one
  // title never both exist, and a socket file left by a window that ended
  // is removed only by the new owner.
  listener_ = platform::LocalListener::Listen(address, SOCK_STREAM | SOCK_NONBLOCK, 16);
  if (listener_.name_taken()) {
    Log("helper::MsgWindow::create", __LINE__, kLogError,
        "window %s exists already: its lock %s%s is held\n", title.c_str(), address.path().c_str(),
        platform::LocalListener::kLockSuffix);
    return false;
  }
  if (!listener_.listening()) {
    Log("helper::MsgWindow::create", __LINE__, kLogError,
        "window %s cannot listen at %s: errno:%d\n", title.c_str(), address.path().c_str(),
        listener_.error());
    return false;
  }
  acceptor_.emplace();
  context_ = g_main_context_ref_thread_default();
  listen();
  return true;
}

void MsgWindow::listen() {
  listener_source_ = g_unix_fd_source_new(listener_.fd(), G_IO_IN);
  g_source_set_callback(listener_source_, G_SOURCE_FUNC(OnListenerReady), this, nullptr);
  g_source_attach(listener_source_, context_);
}

void MsgWindow::pauseListening() {
  g_source_destroy(listener_source_);
  g_source_unref(listener_source_);
  listener_source_ = nullptr;
  backoff_source_ = g_timeout_source_new(platform::kAcceptBackOffMs);
  g_source_set_callback(backoff_source_, OnBackOffOver, this, nullptr);
  g_source_attach(backoff_source_, context_);
}

gboolean MsgWindow::OnBackOffOver(gpointer data) {
  auto* window = static_cast<MsgWindow*>(data);
  g_source_unref(window->backoff_source_);
  window->backoff_source_ = nullptr;
  window->listen();
  return G_SOURCE_REMOVE;
}

void MsgWindow::destroy() {
  std::list<Connection*> open;
  open.swap(connections_);
  held_bytes_ = 0;
  for (Connection* connection : open) {
    connection->window = nullptr;
    g_source_destroy(connection->source);  // closes and frees it
  }
  for (GSource** source : {&listener_source_, &backoff_source_}) {
    if (!*source) continue;
    g_source_destroy(*source);
    g_source_unref(*source);
    *source = nullptr;
  }
  acceptor_.reset();
  // The name goes with the window; the lock is let go of last, so no new
  // window can have made its socket yet.
  listener_.Close();
  if (context_) g_main_context_unref(context_);
  context_ = nullptr;
}

bool MsgWindow::ProcessWindowMessage(uint32_t, uintptr_t, intptr_t, intptr_t&, uint32_t) {
  return false;
}

gboolean MsgWindow::OnListenerReady(gint, GIOCondition, gpointer data) {
  static_cast<MsgWindow*>(data)->acceptPending();
  return G_SOURCE_CONTINUE;
}

void MsgWindow::acceptPending() {
  for (;;) {
    const platform::AcceptResult accepted =
        acceptor_->Accept(listener_.fd(), SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (accepted.outcome == platform::AcceptOutcome::kNoneWaiting) return;
    if (accepted.outcome == platform::AcceptOutcome::kShed) {
      Log("helper::MsgWindow::acceptPending", __LINE__, kLogError,
          "no descriptor left: a message was refused\n");
      continue;
    }
    if (accepted.outcome == platform::AcceptOutcome::kFailed) {
      Log("helper::MsgWindow::acceptPending", __LINE__, kLogError,
          "accept failed: errno:%d, listening again in %d ms\n", accepted.error,
          platform::kAcceptBackOffMs);
      pauseListening();
      return;
    }
    const int fd = accepted.fd;
    if (!platform::PeerIsUser(fd, geteuid(), nullptr)) {
      Log("helper::MsgWindow::acceptPending", __LINE__, kLogError,
          "refused a message from another user\n");
      ::close(fd);
      continue;
    }
    auto* connection = new Connection;
    connection->window = this;
    connection->fd = fd;
    connection->source =
        g_unix_fd_source_new(fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR));
    g_source_set_callback(connection->source, G_SOURCE_FUNC(OnConnectionReady), connection,
                          DeleteConnection);
    connection->deadline = g_timeout_source_new(static_cast<guint>(record_timeout_ms_));
    g_source_set_callback(connection->deadline, OnRecordTimeout, connection, nullptr);
    connection->position = connections_.insert(connections_.end(), connection);
    g_source_attach(connection->source, context_);
    g_source_unref(connection->source);  // the context holds it until it is destroyed
    g_source_attach(connection->deadline, context_);
    if (connections_.size() > kMaxUnfinishedConnections) {
      // Senders that hold connections open could otherwise use up the
      // process's descriptors; the one waiting longest goes.
      Connection* oldest = connections_.front();
      Log("helper::MsgWindow::acceptPending", __LINE__, kLogError,
          "%zu unfinished connections: the oldest dropped after %zu bytes\n", connections_.size(),
          oldest->frame.size());
      g_source_destroy(oldest->source);  // closes and frees it
    }
  }
}

gboolean MsgWindow::OnRecordTimeout(gpointer data) {
  auto* connection = static_cast<Connection*>(data);
  Log("helper::MsgWindow::OnRecordTimeout", __LINE__, kLogError,
      "record incomplete after %zu bytes: connection dropped\n", connection->frame.size());
  g_source_destroy(connection->source);  // closes and frees it, and this source with it
  return G_SOURCE_REMOVE;
}

void MsgWindow::DeleteConnection(gpointer data) {
  auto* connection = static_cast<Connection*>(data);
  g_source_destroy(connection->deadline);
  g_source_unref(connection->deadline);
  if (connection->window) connection->window->forget(connection);
  ::close(connection->fd);
  delete connection;
}

gboolean MsgWindow::OnConnectionReady(gint fd, GIOCondition, gpointer data) {
  auto* connection = static_cast<Connection*>(data);
  char buffer[16384];
  CopyData record;
  FrameState state = FrameState::kIncomplete;
  while (state == FrameState::kIncomplete) {
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return G_SOURCE_CONTINUE;
    if (n <= 0) return G_SOURCE_REMOVE;  // closed before the record was complete
    connection->frame.append(buffer, static_cast<size_t>(n));
    state = ReadCopyDataFrame(connection->frame, &record);
    MsgWindow* window = connection->window;
    if (!window) continue;
    window->held_bytes_ += static_cast<size_t>(n);
    if (state == FrameState::kIncomplete && window->held_bytes_ > kMaxUnfinishedRecordBytes) {
      Log("helper::MsgWindow::OnConnectionReady", __LINE__, kLogError,
          "unfinished records hold %zu bytes: connection dropped after %zu bytes\n",
          window->held_bytes_, connection->frame.size());
      return G_SOURCE_REMOVE;
    }
  }
  if (state == FrameState::kRefused) return G_SOURCE_REMOVE;

  // The handler may destroy the window (and with it every connection still
  // listed there), so this one leaves the list first.
  g_source_destroy(connection->deadline);  // the record is complete
  MsgWindow* window = connection->window;
  if (!window) return G_SOURCE_REMOVE;
  window->forget(connection);
  intptr_t result = 0;
  if (!window->ProcessWindowMessage(kWmCopyData, 0, reinterpret_cast<intptr_t>(&record), result,
                                    0)) {
    result = 0;
  }
  int64_t reply = result;
  ::send(fd, &reply, sizeof reply, MSG_NOSIGNAL);
  return G_SOURCE_REMOVE;
}

bool SendCopyDataMessage(const std::string& title, const CopyData& data, int timeout_ms,
                         intptr_t* reply) {
  const platform::Deadline deadline =
      platform::Deadline::After(std::chrono::milliseconds(timeout_ms));
  // A full queue of connections waiting for the window is waited out until
  // the deadline: the window takes them off soon.
  const int fd = platform::ConnectLocalSocket(WindowSocketAddress(title),
                                              SOCK_STREAM | SOCK_NONBLOCK, deadline);
  if (fd < 0) return false;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  // Another user may have taken the name first; nothing goes to that peer.
  if (!platform::PeerIsUser(fd, geteuid(), nullptr)) {
    Log("helper::SendCopyDataMessage", __LINE__, kLogError, "window of another user ignored\n");
    return false;
  }
  std::string frame = EncodeCopyDataFrame(data);
  size_t sent = 0;
  while (sent < frame.size()) {
    ssize_t n = ::send(fd, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!WaitFor(fd, POLLOUT, deadline)) return false;
      continue;
    }
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  int64_t answer = 0;
  size_t got = 0;
  while (got < sizeof answer) {
    ssize_t n = ::recv(fd, reinterpret_cast<char*>(&answer) + got, sizeof answer - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!WaitFor(fd, POLLIN, deadline)) return false;
      continue;
    }
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  *reply = static_cast<intptr_t>(answer);
  return true;
}

}  // namespace helper
