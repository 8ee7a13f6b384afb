/*
 * Keeps one process-wide pointer to the live main loop, which the constructor sets and the
 * destructor clears; PostClosure wraps a function into a task and posts it.
 */
#include "common/window/main_message_loop.h"

#include "include/base/cef_logging.h"
#include "include/wrapper/cef_closure_task.h"

namespace {

MainMessageLoop* g_main_message_loop = nullptr;

}  // namespace

MainMessageLoop::MainMessageLoop() {
  DCHECK(!g_main_message_loop);
  g_main_message_loop = this;
}

MainMessageLoop::~MainMessageLoop() { g_main_message_loop = nullptr; }

MainMessageLoop* MainMessageLoop::Get() { return g_main_message_loop; }

void MainMessageLoop::PostClosure(std::function<void()> closure) {
  PostTask(CefCreateClosureTask(std::move(closure)));
}
