/*
 * Answers the full-screen client width from an installed provider when one is set, otherwise from
 * the geometry of the default display's monitor. The provider lives in a single slot shared
 * through one mutex, and installing a new one hands back the old.
 */
#include "common/browser/screen_metrics.h"

#include <gdk/gdk.h>

#include <mutex>
#include <utility>

#include "include/wrapper/cef_helpers.h"

namespace {

std::mutex g_lock;
std::function<int()>& Provider() {
  // Allocated once and never deleted, so the slot stays usable during static destruction at exit.
  static std::function<int()>* provider = new std::function<int()>;
  return *provider;
}

int DisplayWidth() {
  CEF_REQUIRE_UI_THREAD();
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return 0;
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (!monitor && gdk_display_get_n_monitors(display) > 0) {
    monitor = gdk_display_get_monitor(display, 0);
  }
  if (!monitor) return 0;
  GdkRectangle r{};
  gdk_monitor_get_geometry(monitor, &r);
  return r.width;
}

}  // namespace

int GetFullScreenClientWidth() {
  std::function<int()> provider;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    // Copied under the lock and called after it is released, so a provider may itself install
    // another without deadlocking, and a concurrent swap never changes a call already running.
    provider = Provider();
  }
  return provider ? provider() : DisplayWidth();
}

std::function<int()> SetFullScreenWidthProvider(std::function<int()> provider) {
  std::lock_guard<std::mutex> hold(g_lock);
  std::function<int()> previous = std::move(Provider());
  Provider() = std::move(provider);
  return previous;
}
