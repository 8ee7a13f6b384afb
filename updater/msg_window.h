#ifndef UPDATER_MSG_WINDOW_H_
#define UPDATER_MSG_WINDOW_H_

#include <glib.h>
#include <stdint.h>
#include <sys/types.h>

#include <list>
#include <optional>
#include <string>

#include "platform/accept_or_shed.h"
#include "platform/local_socket.h"
#include "updater/copy_data.h"

namespace helper {

// The socket a window of this title listens on: a short name derived from
// the title (platform::HashedSocketName, prefix "wnd_") in the user's
// private runtime folder (platform::LocalSocketFolder), which no other user
// can enter, so none can take the name first. Reachable whatever the
// folder's length; invalid when the user has no such folder.
platform::LocalSocketAddress WindowSocketAddress(const std::string& title);

// A sender has this long to hand over its whole record.
constexpr int kIncompleteRecordTimeoutMs = 10000;

// A window holds at most this many connections whose record is not complete
// yet; past it, the oldest is dropped.
constexpr size_t kMaxUnfinishedConnections = 32;

// And at most this many bytes of unfinished records, all connections
// together (one connection holds at most one record, kMaxCopyDataBytes);
// a connection whose bytes go past it is dropped.
constexpr size_t kMaxUnfinishedRecordBytes = 2 * static_cast<size_t>(kMaxCopyDataBytes);

// A hidden message window found by its title. Here it is a listening Unix
// socket whose connections are serviced on the GLib main context that was the
// thread default of the creating thread: every message is handed to
// ProcessWindowMessage on that thread while it runs its main loop. Only peers
// of the same user are served, and senders that never finish their record
// hold a bounded number of connections and bytes.
class MsgWindow {
 public:
  MsgWindow() = default;
  MsgWindow(const MsgWindow&) = delete;
  MsgWindow& operator=(const MsgWindow&) = delete;
  virtual ~MsgWindow();

  // False, with a log line, when a window of that title exists already or
  // the socket cannot be made.
  bool create(const std::string& title);
  void destroy();
  bool isWindow() const { return listener_.listening(); }

  // How long a connection may take to deliver its whole record before it is
  // dropped (kIncompleteRecordTimeoutMs unless changed); applies to
  // connections accepted afterwards.
  void setIncompleteRecordTimeout(int ms) { record_timeout_ms_ = ms; }

  // The message map: true when the message was handled, with its result in
  // `result`. The base handles nothing.
  virtual bool ProcessWindowMessage(uint32_t message, uintptr_t wParam, intptr_t lParam,
                                    intptr_t& result, uint32_t mapId);

 private:
  struct Connection;
  static gboolean OnListenerReady(gint fd, GIOCondition condition, gpointer data);
  static gboolean OnConnectionReady(gint fd, GIOCondition condition, gpointer data);
  static gboolean OnRecordTimeout(gpointer data);
  static gboolean OnBackOffOver(gpointer data);
  static void DeleteConnection(gpointer data);
  void listen();
  void acceptPending();
  // Takes a connection off the list (its bytes no longer count).
  void forget(Connection* connection);
  // Stops watching the listener for a while, after an accept failure that
  // would otherwise wake it again at once.
  void pauseListening();

  // Owns the title's name (its lock file beside the socket) while the
  // window exists.
  platform::LocalListener listener_;
  GMainContext* context_ = nullptr;
  GSource* listener_source_ = nullptr;
  GSource* backoff_source_ = nullptr;
  std::optional<platform::AcceptOrShed> acceptor_;  // while listening
  int record_timeout_ms_ = kIncompleteRecordTimeoutMs;
  std::list<Connection*> connections_;  // unfinished, oldest first
  size_t held_bytes_ = 0;  // their records' bytes so far
};

// Finds the window titled `title` and hands it the record, waiting at most
// `timeout_ms` for its answer. True with the window's result in `*reply`
// when it answered; false when there is no such window (of this user), the
// exchange failed or the time ran out.
bool SendCopyDataMessage(const std::string& title, const struct CopyData& data, int timeout_ms,
                         intptr_t* reply);

}  // namespace helper

#endif  // UPDATER_MSG_WINDOW_H_
