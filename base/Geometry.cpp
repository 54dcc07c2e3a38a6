/*
 * Computes with integer rectangles and points: hit tests, moving and resizing, bounds, and placing
 * one rectangle in another. InflateRectBy, OffsetRectBy and ExtendBoundsByPoint change their
 * argument in place, while the others return a new value. Nothing is kept between calls. Sides are
 * not put in order unless NormalizeRect or BoundsOfRects does it, so widths and hit tests expect
 * ordered input.
 */
#include "base/Geometry.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "platform/SysUtils.h"

TRect MakeRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  return TRect{left, top, right, bottom};
}

TPoint MakePoint(int32_t x, int32_t y) { return TPoint{x, y}; }

bool PointInRect(const TPoint& point, const TRect& rect) { return XYInRect(point.X, point.Y, rect); }

bool XYInRect(int32_t x, int32_t y, const TRect& rect) {
  return rect.Left <= x && x < rect.Right && rect.Top <= y && y < rect.Bottom;
}

// Width grows by 2 * dx and height by 2 * dy. Negative values shrink, and can take Left past
// Right.
void InflateRectBy(TRect& rect, int32_t dx, int32_t dy) {
  rect.Left -= dx;
  rect.Top -= dy;
  rect.Right += dx;
  rect.Bottom += dy;
}

void OffsetRectBy(TRect& rect, int32_t dx, int32_t dy) {
  rect.Left += dx;
  rect.Top += dy;
  rect.Right += dx;
  rect.Bottom += dy;
}

TRect NormalizeRect(const TRect& rect) {
  TRect r = rect;
  if (r.Left > r.Right) std::swap(r.Left, r.Right);
  if (r.Top > r.Bottom) std::swap(r.Top, r.Bottom);
  return r;
}

// An empty rectangle comes out with Right one less than Left.
TRect RectToInclusive(const TRect& rect) {
  return TRect{rect.Left, rect.Top, rect.Right - 1, rect.Bottom - 1};
}

// Negative when Left and Right are in reverse order.
int32_t RectWidth(const TRect& rect) { return rect.Right - rect.Left; }

int32_t RectHeight(const TRect& rect) { return rect.Bottom - rect.Top; }

// Start from a rectangle whose corners are both a real point; an all-zero one would pull (0, 0)
// into the bounds.
void ExtendBoundsByPoint(const TPoint& point, TRect& bounds) {
  bounds.Left = std::min(bounds.Left, point.X);
  bounds.Top = std::min(bounds.Top, point.Y);
  bounds.Right = std::max(bounds.Right, point.X);
  bounds.Bottom = std::max(bounds.Bottom, point.Y);
}

TRect BoundsOfRects(const TRect& r1, const TRect& r2) {
  return TRect{std::min({r1.Left, r1.Right, r2.Left, r2.Right}),
               std::min({r1.Top, r1.Bottom, r2.Top, r2.Bottom}),
               std::max({r1.Left, r1.Right, r2.Left, r2.Right}),
               std::max({r1.Top, r1.Bottom, r2.Top, r2.Bottom})};
}

TRect CenterRectIn(const TRect& outer, int32_t w, int32_t h) {
  // 64-bit sums: the coordinates may be near the int32 limits.
  int64_t left = (int64_t{outer.Left} + outer.Right - w) / 2;
  int64_t top = (int64_t{outer.Top} + outer.Bottom - h) / 2;
  return TRect{static_cast<int32_t>(left), static_cast<int32_t>(top),
               static_cast<int32_t>(left + w), static_cast<int32_t>(top + h)};
}

TRect FitAspectRect(const TRect& outer, int32_t a, int32_t b) {
  double W = static_cast<double>(outer.Right) - outer.Left;
  double H = static_cast<double>(outer.Bottom) - outer.Top;
  if (a == 0 || b == 0 || W == 0 || H == 0) return outer;
  double c = static_cast<double>(a) / b;
  double w, h;
  // An outer shape wider than a:b is limited by its height, otherwise by its width. For 100 × 50
  // and 1:1 the result is 50 × 50, from x = 25 to 75.
  if (W / H >= c) {
    h = H;
    w = c * H;
  } else {
    w = W;
    h = W / c;
  }
  double sx = static_cast<double>(outer.Left) + outer.Right;
  double sy = static_cast<double>(outer.Top) + outer.Bottom;
  TRect r{Round32((sx - w) / 2), Round32((sy - h) / 2), Round32((sx + w) / 2),
          Round32((sy + h) / 2)};
  // Keeps rounding from pushing an edge outside outer.
  r.Left = std::max(r.Left, outer.Left);
  r.Top = std::max(r.Top, outer.Top);
  r.Right = std::min(r.Right, outer.Right);
  r.Bottom = std::min(r.Bottom, outer.Bottom);
  return r;
}

TRect ClampRectToSize(const TRect& rect, const TRect& limit) {
  auto clamp = [](int32_t v, int32_t high) { return v < 0 ? 0 : v > high ? high : v; };
  return TRect{clamp(rect.Left, limit.Right), clamp(rect.Top, limit.Bottom),
               clamp(rect.Right, limit.Right), clamp(rect.Bottom, limit.Bottom)};
}

TPoint ConstrainToDiagonal(const TPoint& start, const TPoint& end) {
  // The difference of two int32 values may not fit in int32.
  int64_t dx = int64_t{end.X} - start.X;
  int64_t dy = int64_t{end.Y} - start.Y;
  int64_t e = std::max(std::llabs(dx), std::llabs(dy));
  auto sign = [](int64_t v) { return v > 0 ? 1 : v < 0 ? -1 : 0; };
  // From (0, 0), (10, -3) becomes (10, -10), while (10, 0) stays as it is.
  return TPoint{static_cast<int32_t>(start.X + e * sign(dx)),
                static_cast<int32_t>(start.Y + e * sign(dy))};
}
