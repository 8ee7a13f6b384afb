#ifndef SUBPROCESS_CLIENT_APP_H_
#define SUBPROCESS_CLIENT_APP_H_

#include "include/cef_app.h"
#include "include/cef_command_line.h"

namespace client {

// The sub-process program's application base. Never created by itself: it is
// the base of the renderer's application and tells process types apart.
class ClientApp : public CefApp {
 public:
  enum ProcessType {
    BrowserProcess = 0,
    RendererProcess = 1,
    OtherProcess = 3,
  };

  // No "type" switch: the browser; "renderer" (exactly): a renderer;
  // anything else: another kind of sub-process.
  static ProcessType GetProcessType(CefRefPtr<CefCommandLine> command_line);
};

}  // namespace client

#endif  // SUBPROCESS_CLIENT_APP_H_
