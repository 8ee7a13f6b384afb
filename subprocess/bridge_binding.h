#ifndef SUBPROCESS_BRIDGE_BINDING_H_
#define SUBPROCESS_BRIDGE_BINDING_H_

#include "include/cef_v8.h"
#include "subprocess/my_v8_handler.h"

// Puts the bridge objects on the global object of `context`, each a plain
// object whose functions are all answered by `handler`, in this order:
// NaBridge and Veltrax (only when `trusted`), dcwNativeInterface,
// ipcRenderer. Objects and functions are ordinary writable properties.
void BindBridgeObjects(CefRefPtr<CefV8Context> context, CefRefPtr<MyV8Handler> handler,
                       bool trusted);

#endif  // SUBPROCESS_BRIDGE_BINDING_H_
