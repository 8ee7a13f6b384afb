#ifndef CEF_INCLUDE_INTERNAL_CEF_TYPES_GEOMETRY_H_
#define CEF_INCLUDE_INTERNAL_CEF_TYPES_GEOMETRY_H_

struct CefPoint {
  int x = 0;
  int y = 0;
  CefPoint() = default;
  CefPoint(int px, int py) : x(px), y(py) {}
};

struct CefRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  CefRect() = default;
  CefRect(int px, int py, int w, int h) : x(px), y(py), width(w), height(h) {}
  bool IsEmpty() const { return width <= 0 || height <= 0; }
};

#endif  // CEF_INCLUDE_INTERNAL_CEF_TYPES_GEOMETRY_H_
