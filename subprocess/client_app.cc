/*
 * Tells the browser, renderer and other sub-processes apart by the command line's "type" switch
 * value.
 */
#include "subprocess/client_app.h"

namespace client {

ClientApp::ProcessType ClientApp::GetProcessType(CefRefPtr<CefCommandLine> command_line) {
  if (!command_line || !command_line->HasSwitch("type")) return BrowserProcess;
  return command_line->GetSwitchValue("type") == "renderer" ? RendererProcess : OtherProcess;
}

}  // namespace client
