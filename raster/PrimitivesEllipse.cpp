// The distance scan of the ellipse routines.
#include "raster/PrimitivesInternal.h"

#include <cmath>
#include <limits>

TEllipseDistanceScan::TEllipseDistanceScan(const TEllipseOutline& ellipse, int64_t top,
                                           int64_t bottom, double reach, TEllipseMeasure measure)
    : ellipse_(ellipse), top_(top), reach_(reach) {
  // A thin or degenerate reach, and huge coordinates, are left to the exact measure.
  double extent = std::fabs(ellipse.cx) + std::fabs(ellipse.cy) + ellipse.g + std::fabs(reach) + 1;
  double margin = 1e-9 * extent * extent;
  everyPixel_ = measure == TEllipseMeasure::EveryPixel || ellipse.circle || !(reach >= 0.5) ||
                !(margin < 1e3) || bottom < top;
  if (everyPixel_) return;
  near_ = reach + margin;

  const std::vector<TPoint2d>& p = ellipse.polygon;
  const size_t n = p.size();
  edges_.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    const TPoint2d& a = p[i];
    const TPoint2d& b = p[i + 1 < n ? i + 1 : 0];
    edges_.push_back({a, b, std::fmin(a.x, b.x), std::fmax(a.x, b.x), std::fmin(a.y, b.y),
                      std::fmax(a.y, b.y)});
  }
  // The crossings of PointInPolygon2d's ray depend on the row alone.
  rowStart_.reserve(size_t(bottom - top) + 2);
  for (int64_t row = top; row <= bottom; ++row) {
    rowStart_.push_back(crossings_.size());
    const double y = double(row);
    for (size_t i = 0; i < n; ++i) {
      const TPoint2d& a = p[i];
      const TPoint2d& b = p[i + 1 < n ? i + 1 : 0];
      if ((a.y > y) != (b.y > y)) crossings_.push_back(a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y));
    }
  }
  rowStart_.push_back(crossings_.size());
}

void TEllipseDistanceScan::Column(int64_t x) {
  x_ = x;
  if (everyPixel_) return;
  column_.clear();
  const double fx = double(x);
  for (size_t i = 0; i < edges_.size(); ++i)
    if (edges_[i].left - near_ <= fx && fx <= edges_[i].right + near_)
      column_.push_back(int32_t(i));
}

double TEllipseDistanceScan::Distance(int64_t y) const {
  if (everyPixel_) return ellipse_.Distance(x_, y);
  const TPoint2d here{double(x_), double(y)};
  // An edge left out lies farther than near_ by its bounds, so its distance is above reach:
  // the smallest distance below reach is always among the edges measured.
  double best = HUGE_VAL;
  for (int32_t i : column_) {
    const TEdge& e = edges_[size_t(i)];
    if (e.top - near_ <= here.y && here.y <= e.bottom + near_)
      best = std::fmin(best, DistanceToSegment2d(here, e.a, e.b));
  }
  const size_t row = size_t(y - top_);
  bool inside = false;
  for (size_t i = rowStart_[row]; i < rowStart_[row + 1]; ++i)
    if (crossings_[i] > here.x) inside = !inside;
  if (!(best < reach_)) best = std::numeric_limits<double>::infinity();
  return inside ? -best : best;
}
