/*
 * Drives the main loop with the browser library's own message loop. Tasks go to its UI thread, Run
 * always answers 0, and SetCurrentModalDialog does nothing.
 */
#include "common/window/main_message_loop_std.h"

#include "include/cef_app.h"
#include "include/wrapper/cef_helpers.h"

int MainMessageLoopStd::Run() {
  CEF_REQUIRE_UI_THREAD();
  CefRunMessageLoop();
  return 0;
}

void MainMessageLoopStd::Quit() { CefQuitMessageLoop(); }

void MainMessageLoopStd::PostTask(CefRefPtr<CefTask> task) { CefPostTask(TID_UI, task); }

bool MainMessageLoopStd::RunsTasksOnCurrentThread() const { return CefCurrentlyOn(TID_UI); }

void MainMessageLoopStd::SetCurrentModalDialog(platform::WidgetHandle) {}
