#ifndef SUBPROCESS_BRIDGE_BINDING_H_
#define SUBPROCESS_BRIDGE_BINDING_H_

#include "include/cef_v8.h"
#include "subprocess/my_v8_handler.h"

// Which native objects a frame's context gets.
enum class FrameAccess {
  kUntrusted,   // dcwNativeInterface and ipcRenderer only
  kCourseware,  // the outside courseware container: also a NaBridge holding
                // nothing but "sc", which the scripts run there report through
  kTrusted,     // every object
};

// Puts the bridge objects on the global object of `context`, each a plain
// object whose functions are all answered by `handler`, in this order:
// NaBridge and Veltrax (as `access` allows), dcwNativeInterface,
// ipcRenderer. Objects and functions are ordinary writable properties.
void BindBridgeObjects(CefRefPtr<CefV8Context> context, CefRefPtr<MyV8Handler> handler,
                       FrameAccess access);

#endif  // SUBPROCESS_BRIDGE_BINDING_H_
