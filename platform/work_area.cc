/*
 * Answers the primary monitor's work area, either from a replaceable provider function or from
 * GDK. The provider lives in a function-local static behind its own mutex. GetWorkArea copies it
 * under the lock and calls the copy outside it, so a provider may itself call SetWorkAreaProvider
 * without deadlocking.
 */
#include "platform/work_area.h"

#include <gdk/gdk.h>

#include <mutex>

#include "platform/thread_checker.h"

namespace platform {
namespace {

std::mutex& ProviderMutex() {
  static std::mutex m;
  return m;
}

WorkAreaProvider& Provider() {
  static WorkAreaProvider provider;
  return provider;
}

std::optional<WorkArea> GdkWorkArea() {
  DCHECK_ON_MAIN_THREAD();
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return std::nullopt;
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  // With no monitor marked primary, monitor 0 stands in; with no monitors at all, the answer is
  // empty.
  if (!monitor && gdk_display_get_n_monitors(display) > 0) {
    monitor = gdk_display_get_monitor(display, 0);
  }
  if (!monitor) return std::nullopt;
  GdkRectangle r{};
  gdk_monitor_get_workarea(monitor, &r);
  return WorkArea{r.x, r.y, r.width, r.height};
}

}  // namespace

std::optional<WorkArea> GetWorkArea() {
  WorkAreaProvider provider;
  {
    std::lock_guard<std::mutex> lock(ProviderMutex());
    provider = Provider();
  }
  if (provider) return provider();
  return GdkWorkArea();
}

WorkAreaProvider SetWorkAreaProvider(WorkAreaProvider provider) {
  std::lock_guard<std::mutex> lock(ProviderMutex());
  WorkAreaProvider old = std::move(Provider());
  Provider() = std::move(provider);
  return old;
}

}  // namespace platform
