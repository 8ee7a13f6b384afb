#ifndef CEF_INCLUDE_INTERNAL_CEF_TYPES_WRAPPERS_H_
#define CEF_INCLUDE_INTERNAL_CEF_TYPES_WRAPPERS_H_

// Small structures passed by value through the browser interfaces.

struct CefPoint {
  CefPoint() = default;
  CefPoint(int x_arg, int y_arg) : x(x_arg), y(y_arg) {}
  bool operator==(const CefPoint& o) const { return x == o.x && y == o.y; }
  bool operator!=(const CefPoint& o) const { return !(*this == o); }

  int x = 0;
  int y = 0;
};

// Defined by the browser engine side of the layer, next to browser creation.
class CefWindowInfo;
class CefBrowserSettings;

#endif  // CEF_INCLUDE_INTERNAL_CEF_TYPES_WRAPPERS_H_
