/*
 * Keeps the live root window in a file-level pointer that the constructor sets and the destructor
 * clears, each checked to run on the main thread.
 */
#include "common/window/root_window.h"

#include "include/base/cef_logging.h"
#include "platform/thread_checker.h"

namespace {

RootWindow* g_root_window = nullptr;

}  // namespace

RootWindow::RootWindow() {
  DCHECK_ON_MAIN_THREAD();
  DCHECK(!g_root_window);
  g_root_window = this;
}

RootWindow::~RootWindow() {
  DCHECK_ON_MAIN_THREAD();
  g_root_window = nullptr;
}

RootWindow* RootWindow::GetInstance() {
  DCHECK_ON_MAIN_THREAD();
  return g_root_window;
}
