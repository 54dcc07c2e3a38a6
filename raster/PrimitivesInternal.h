// Geometry shared by the coverage routines of Primitives.cpp and PrimitivesShapes.cpp; not part
// of the library's interface.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "base/Geo2d.h"

// The outline of an ellipse with axes along x and y: a circle when both radii are equal, else a
// polygon through points of the ellipse.
struct TEllipseOutline {
  double cx = 0, cy = 0;
  double g = 0;  // the larger radius
  bool circle = false;
  std::vector<TPoint2d> polygon;

  // Signed distance of the pixel from the outline, negative inside.
  double Distance(int64_t x, int64_t y) const {
    if (circle) {
      double ex = double(x) - cx;
      double ey = double(y) - cy;
      return std::sqrt(ex * ex + ey * ey) - g;
    }
    return DistanceToPolygon2d(TPoint2d{double(x), double(y)}, polygon.data(),
                               int(polygon.size()));
  }
};

// The ellipse around (cx, cy) with radii rx and ry; unless it is a circle, a polygon of `count`
// points.
inline TEllipseOutline MakeEllipseOutline(double cx, double cy, double rx, double ry,
                                          int64_t count) {
  TEllipseOutline e;
  e.cx = cx;
  e.cy = cy;
  e.g = std::max(rx, ry);
  e.circle = rx == ry;
  if (e.circle) return e;
  const double g = e.g;
  const double m = ry / rx;
  e.polygon.resize(static_cast<size_t>(count));
  for (int64_t i = 0; i < count; ++i) {
    double t = double(i) * 2 * std::numbers::pi / double(count);
    e.polygon[size_t(i)] = m >= 1 ? TPoint2d{cx + g * std::cos(t) / m, cy + g * std::sin(t)}
                                  : TPoint2d{cx + g * std::cos(t), cy + g * std::sin(t) * m};
  }
  return e;
}
