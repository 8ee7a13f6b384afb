#ifndef CEF_INCLUDE_INTERNAL_CEF_WINDOW_INFO_H_
#define CEF_INCLUDE_INTERNAL_CEF_WINDOW_INFO_H_

#include "include/internal/cef_string.h"
#include "include/internal/cef_types.h"
#include "include/internal/cef_types_geometry.h"

// Where a new browser is put. A child browser fills the given rectangle of a
// GTK container; a popup browser gets a top-level window of its own.
class CefWindowInfo {
 public:
  // The GtkContainer* (as a handle) the browser's view is added to: in a
  // GtkFixed the view is placed at the rectangle, any other container simply
  // holds it.
  CefWindowHandle parent_window = kNullWindowHandle;
  CefRect bounds;
  // Title of a popup's top-level window.
  CefString window_name;
  bool is_popup = false;

  void SetAsChild(CefWindowHandle parent, const CefRect& rect) {
    parent_window = parent;
    bounds = rect;
    is_popup = false;
  }
  void SetAsPopup(CefWindowHandle parent, const CefString& name) {
    parent_window = parent;
    window_name = name;
    is_popup = true;
  }
};

#endif  // CEF_INCLUDE_INTERNAL_CEF_WINDOW_INFO_H_
