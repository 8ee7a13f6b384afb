#include "libcef/engine/browser/network_process_watch.h"

#include <glib-unix.h>

#include <utility>

#include "include/wrapper/cef_helpers.h"
#include "libcef/engine/browser/engine_processes.h"

namespace cef_engine {

NetworkProcessWatch::NetworkProcessWatch(std::function<void()> on_end)
    : on_end_(std::move(on_end)) {
  CEF_REQUIRE_UI_THREAD();
}

NetworkProcessWatch::~NetworkProcessWatch() {
  CEF_REQUIRE_UI_THREAD();
  Drop();
}

bool NetworkProcessWatch::WatchRunning() {
  CEF_REQUIRE_UI_THREAD();
  Drop();
  ended_ = false;
  for (platform::ProcessEntry& p : EngineNetworkProcesses(EngineHelperFolder())) {
    // One on its way out is not the one that answers from now on.
    if (platform::ProcessEnding(p)) continue;
    // The engine may have reaped it already: a newer process with its pid is
    // refused.
    platform::ProcessHandle handle = platform::ProcessHandle::OpenIfStartedAt(p.pid, p.start_time);
    if (!handle.valid()) continue;
    Watched w{std::move(p), std::move(handle)};
    // A pidfd becomes readable when its process has ended.
    w.source = g_unix_fd_add(w.handle.fd(), G_IO_IN, &NetworkProcessWatch::OnProcessEnded, this);
    watched_.push_back(std::move(w));
  }
  return !watched_.empty();
}

bool NetworkProcessWatch::Ended() {
  CEF_REQUIRE_UI_THREAD();
  for (const Watched& w : watched_) {
    // The pidfd tells only once the exit is over; the process closes its
    // connection to the engine, which may then answer for it, before that.
    if (w.handle.HasEnded() || platform::ProcessEnding(w.process)) {
      Drop();
      ended_ = true;
      break;
    }
  }
  return ended_;
}

gboolean NetworkProcessWatch::OnProcessEnded(gint pidfd, GIOCondition, gpointer self) {
  CEF_REQUIRE_UI_THREAD();
  auto* watch = static_cast<NetworkProcessWatch*>(self);
  // This source ends with this call; the others are removed.
  for (Watched& w : watch->watched_) {
    if (w.handle.fd() == pidfd) w.source = 0;
  }
  watch->Drop();
  watch->ended_ = true;
  watch->on_end_();
  return G_SOURCE_REMOVE;
}

void NetworkProcessWatch::Drop() {
  for (const Watched& w : watched_) {
    if (w.source) g_source_remove(w.source);
  }
  watched_.clear();
}

}  // namespace cef_engine
