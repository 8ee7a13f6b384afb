/*
 * An integer rectangle with its origin at x, y, compared field by field.
 */
#ifndef CEF_INCLUDE_INTERNAL_CEF_TYPES_GEOMETRY_H_
#define CEF_INCLUDE_INTERNAL_CEF_TYPES_GEOMETRY_H_

#include "include/internal/cef_types_wrappers.h"

struct CefRect {
  CefRect() = default;
  CefRect(int x_arg, int y_arg, int w, int h) : x(x_arg), y(y_arg), width(w), height(h) {}
  // A rectangle with zero or negative width or height counts as empty, wherever its origin is.
  bool IsEmpty() const { return width <= 0 || height <= 0; }
  bool operator==(const CefRect& o) const {
    return x == o.x && y == o.y && width == o.width && height == o.height;
  }

  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

#endif  // CEF_INCLUDE_INTERNAL_CEF_TYPES_GEOMETRY_H_
