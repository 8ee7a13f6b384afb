#include "common/window/root_window.h"

#include "include/base/cef_logging.h"

namespace {

RootWindow* g_root_window = nullptr;

}  // namespace

RootWindow::RootWindow() {
  DCHECK(!g_root_window);
  g_root_window = this;
}

RootWindow::~RootWindow() { g_root_window = nullptr; }

RootWindow* RootWindow::GetInstance() { return g_root_window; }

