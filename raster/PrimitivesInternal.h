// Geometry shared by the coverage routines of Primitives.cpp and PrimitivesShapes.cpp; not part
// of the library's interface.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "base/Geo2d.h"

class TBitmap;
class TListByte;
class TListPoint;
struct TRect;
struct TPoint;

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

// How the ellipse routines measure their pixels: the scan below, or the outline's own Distance
// at every pixel (the measure the scan must agree with).
enum class TEllipseMeasure { Scan, EveryPixel };

// The outline's signed distance for the pixels of the rows top..bottom, column by column, found
// exactly where its magnitude is below reach: there it equals TEllipseOutline::Distance to the
// bit. Elsewhere it is -infinity inside and +infinity outside, so that every test of the form
// "d < 0" or "|d| < reach" comes out as with the exact value. Only the edges whose bounds come
// near a pixel are measured, and the inside test per row is done once for all its pixels.
class TEllipseDistanceScan {
public:
  TEllipseDistanceScan(const TEllipseOutline& ellipse, int64_t top, int64_t bottom, double reach,
                       TEllipseMeasure measure);
  // Selects column x for the next calls of Distance.
  void Column(int64_t x);
  double Distance(int64_t y) const;

private:
  struct TEdge {
    TPoint2d a, b;
    double left, right, top, bottom;
  };
  const TEllipseOutline& ellipse_;
  int64_t top_;
  double reach_;
  double near_;  // reach and a margin for the rounding of the measured distances
  bool everyPixel_;
  int64_t x_ = 0;
  std::vector<TEdge> edges_;
  std::vector<int32_t> column_;  // the edges that can come within near_ of column x_
  std::vector<double> crossings_;  // per row, the x of every edge crossing of the inside test
  std::vector<size_t> rowStart_;
};

// AAEllipsePoints and AAEllipse with a chosen measure.
void AAEllipsePointsBy(TEllipseMeasure measure, const TPoint& corner1, const TPoint& corner2,
                       const TRect& clip, TListPoint& points, TListByte& coverage, double width,
                       bool antiAlias, bool filled);
void AAEllipseBy(TEllipseMeasure measure, TBitmap& bitmap, const TRect& rect, bool antiAlias,
                 double width, bool filled);
