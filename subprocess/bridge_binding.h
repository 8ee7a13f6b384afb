#ifndef SUBPROCESS_BRIDGE_BINDING_H_
#define SUBPROCESS_BRIDGE_BINDING_H_

#include "include/cef_v8.h"
#include "subprocess/my_v8_handler.h"

// Which native objects a frame's context gets.
enum class FrameAccess {
  kNone,  // none: a stranger's frame finds nothing
  kInsideCourseware,  // a page of the courseware container's origin inside
                      // it: dcwNativeInterface and ipcRenderer
  kCourseware,  // the outside courseware container: those and a
                // NaBridge holding nothing but "sc", which the scripts
                // run there report through
  kTrusted,  // every object
};

// Puts the bridge objects on the global object of `context`, each a plain
// object whose functions are all answered by `handler`, in this order:
// NaBridge and Veltrax, dcwNativeInterface, ipcRenderer, each as `access`
// allows. Objects and functions are ordinary writable properties.
void BindBridgeObjects(CefRefPtr<CefV8Context> context, CefRefPtr<MyV8Handler> handler,
                       FrameAccess access);

#endif  // SUBPROCESS_BRIDGE_BINDING_H_
