/*
 * Runs the subprocess entry as a renderer inside a renderer capture and returns the captured app.
 */
#include "libcef/engine/common/subprocess.h"

namespace cef_engine {

CefRefPtr<CefApp> RunRendererEntry() {
  BeginRendererCapture();
  char program[] = "zumovahelper";
  char type[] = "--type=renderer";
  char* argv[] = {program, type, nullptr};
  CefSubprocessEntry(2, argv);
  return EndRendererCapture();
}

}  // namespace cef_engine
