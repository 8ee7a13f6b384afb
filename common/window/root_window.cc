#include "common/window/root_window.h"

#include "include/base/cef_logging.h"
#include "include/wrapper/cef_helpers.h"

namespace {

RootWindow* g_root_window = nullptr;

}  // namespace

RootWindow::RootWindow() {
  CEF_REQUIRE_UI_THREAD();
  DCHECK(!g_root_window);
  g_root_window = this;
}

RootWindow::~RootWindow() {
  CEF_REQUIRE_UI_THREAD();
  g_root_window = nullptr;
}

RootWindow* RootWindow::GetInstance() {
  CEF_REQUIRE_UI_THREAD();
  return g_root_window;
}
