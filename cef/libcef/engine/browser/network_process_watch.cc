#include "libcef/engine/browser/network_process_watch.h"

#include <glib-unix.h>

#include <utility>

#include "libcef/engine/browser/engine_processes.h"

namespace cef_engine {

NetworkProcessWatch::NetworkProcessWatch(std::function<void()> on_end)
    : on_end_(std::move(on_end)) {}

NetworkProcessWatch::~NetworkProcessWatch() { Drop(); }

bool NetworkProcessWatch::WatchRunning() {
  Drop();
  ended_ = false;
  for (const platform::ProcessEntry& p : EngineNetworkProcesses(EngineHelperFolder())) {
    // One on its way out is not the one that answers from now on.
    if (platform::ProcessEnding(p)) continue;
    // The engine may have reaped it already: a newer process with its pid is
    // refused.
    platform::ProcessHandle handle = platform::ProcessHandle::OpenIfStartedAt(p.pid, p.start_time);
    if (!handle.valid()) continue;
    processes_.push_back(p);
    // A pidfd becomes readable when its process has ended.
    sources_.push_back(
        g_unix_fd_add(handle.fd(), G_IO_IN, &NetworkProcessWatch::OnProcessEnded, this));
    handles_.push_back(std::move(handle));
  }
  return !handles_.empty();
}

bool NetworkProcessWatch::Ended() {
  if (ended_) return true;
  for (size_t i = 0; i < handles_.size(); ++i) {
    // The pidfd tells only once the exit is over; the process closes its
    // connection to the engine, which may then answer for it, before that.
    if (handles_[i].HasEnded() || platform::ProcessEnding(processes_[i])) {
      ended_ = true;
      Drop();
      return true;
    }
  }
  return false;
}

gboolean NetworkProcessWatch::OnProcessEnded(gint pidfd, GIOCondition, gpointer self) {
  auto* watch = static_cast<NetworkProcessWatch*>(self);
  // This source ends with this call; the others are removed.
  for (size_t i = 0; i < watch->handles_.size(); ++i) {
    if (watch->handles_[i].fd() == pidfd) watch->sources_[i] = 0;
  }
  watch->ended_ = true;
  watch->Drop();
  watch->on_end_();
  return G_SOURCE_REMOVE;
}

void NetworkProcessWatch::Drop() {
  for (guint source : sources_) {
    if (source) g_source_remove(source);
  }
  sources_.clear();
  handles_.clear();
  processes_.clear();
}

}  // namespace cef_engine
