#ifndef CEF_LIBCEF_ENGINE_BROWSER_NETWORK_PROCESS_WATCH_H_
#define CEF_LIBCEF_ENGINE_BROWSER_NETWORK_PROCESS_WATCH_H_

#include <glib.h>

#include <functional>
#include <vector>

#include "platform/process_handle.h"
#include "platform/process_list.h"

namespace cef_engine {

// Tells when the engine's network process ends. The engine starts a new one
// when it next needs one, without the session cookies the old one held, and
// gives no sign of it. UI thread only.
class NetworkProcessWatch {
 public:
  // `on_end` runs from the UI loop when a watched process has ended (once
  // for the processes of one WatchRunning).
  explicit NetworkProcessWatch(std::function<void()> on_end);
  ~NetworkProcessWatch();
  NetworkProcessWatch(const NetworkProcessWatch&) = delete;
  NetworkProcessWatch& operator=(const NetworkProcessWatch&) = delete;

  // Watches the network processes running now in place of those before.
  // False when none runs (one that is ending does not count).
  bool WatchRunning();
  // Whether a watched process has ended, so that the watched ones can no
  // longer be those that hold the jar. Asked of the system now: the loop
  // may not have run since. Once true, it stays so until WatchRunning, and
  // `on_end` does not run for that end. False while nothing was watched.
  bool Ended();

 private:
  // One watched process: which one, its pidfd, and the loop's watch on it.
  struct Watched {
    platform::ProcessEntry process;
    platform::ProcessHandle handle;
    guint source = 0;
  };

  static gboolean OnProcessEnded(gint pidfd, GIOCondition, gpointer self);
  void Drop();

  std::function<void()> on_end_;
  std::vector<Watched> watched_;
  bool ended_ = false;
};

}  // namespace cef_engine

#endif  // CEF_LIBCEF_ENGINE_BROWSER_NETWORK_PROCESS_WATCH_H_
