#ifndef CEF_INCLUDE_INTERNAL_CEF_TYPES_SETTINGS_H_
#define CEF_INCLUDE_INTERNAL_CEF_TYPES_SETTINGS_H_

#include <cstdint>

#include "include/internal/cef_string.h"

// 32-bit ARGB colour.
typedef uint32_t cef_color_t;

#define CefColorGetA(color) (((color) >> 24) & 0xFF)
#define CefColorGetR(color) (((color) >> 16) & 0xFF)
#define CefColorGetG(color) (((color) >> 8) & 0xFF)
#define CefColorGetB(color) (((color) >> 0) & 0xFF)
#define CefColorSetARGB(a, r, g, b)                                                           \
  static_cast<cef_color_t>(                                                                   \
      ((static_cast<unsigned>(a) & 0xFF) << 24) | ((static_cast<unsigned>(r) & 0xFF) << 16) | \
      ((static_cast<unsigned>(g) & 0xFF) << 8) | ((static_cast<unsigned>(b) & 0xFF) << 0))

// Process-wide settings given to CefInitialize. Fields left at their defaults
// keep the engine's own behaviour.
struct CefSettings {
  // The engine runs no sandbox of its own; kept so callers can state it.
  int no_sandbox = 0;
  // Folder of the renderer module (the web-extension module is looked for
  // beside this path); empty means the folder of the running program.
  CefString browser_subprocess_path;
  // The message loop always runs on the thread that calls
  // CefRunMessageLoop; only false is supported.
  int multi_threaded_message_loop = 0;
  // Website data, cache and the persistent cookie store live here; empty
  // means an ephemeral session.
  CefString cache_path;
  CefString user_agent;
  // The layer's log and LOG lines go here; empty means standard error.
  CefString log_file;
  // Inspector server on 127.0.0.1 at this port; 0 means none.
  int remote_debugging_port = 0;
  // Shown until the page paints; 0 keeps the engine's white.
  cef_color_t background_color = 0;
  // The program's version, which its crash reports carry.
  CefString product_version;
};

// Per-browser settings; only the background colour is used.
class CefBrowserSettings {
 public:
  cef_color_t background_color = 0;
};

#endif  // CEF_INCLUDE_INTERNAL_CEF_TYPES_SETTINGS_H_
