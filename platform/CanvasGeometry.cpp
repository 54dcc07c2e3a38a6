/*
 * Computes which pixels a shape covers and returns them as points or as inclusive row spans,
 * keeping no state between calls. The ellipse row is the shared core: whole ellipses use it
 * directly, and rounded rectangles take their corner insets from it. The resulting rows can be
 * passed to CanvasSplitOutline to separate border from filling. Clip rectangles and row windows
 * limit the work without changing the shape, because positions are always computed from the full
 * line or box. Differences of coordinates are taken in 64 bits or as doubles, since two 32-bit
 * values can lie further apart than an int holds.
 */
#include "platform/CanvasGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "platform/SysUtils.h"

namespace {

// Floor division for a positive divisor.
int64_t FloorDiv(int64_t a, int64_t b) {
  // C++ division rounds towards zero: -3 / 2 gives -1, which is corrected to -2.
  int64_t q = a / b;
  return (a % b != 0 && a < 0) ? q - 1 : q;
}

// Minor-axis offset after `step` steps of a Bresenham line with major length `major` and minor
// length `minor` (the error starts at 0 and a minor step happens when it passes `major`).
int64_t MinorOffset(int64_t step, int64_t major, int64_t minor) {
  // The direct formula lets a line start at any step without walking the earlier ones. The extra
  // -1 keeps an exact half on the old row: with major 4 and minor 2, steps 0 to 3 give 0, 0, 1, 1.
  int64_t n = 2 * minor * step - major - 1;
  return n < 0 ? 0 : FloorDiv(n, 2 * major) + 1;
}

void Normalise(int& a, int& b) {
  if (a > b) std::swap(a, b);
}

}  // namespace

// The difference can reach almost twice the int range, so the result is capped at INT32_MAX.
int CanvasLineLength(TPoint from, TPoint to) {
  int64_t dx = std::llabs(static_cast<int64_t>(to.X) - from.X);
  int64_t dy = std::llabs(static_cast<int64_t>(to.Y) - from.Y);
  return static_cast<int>(std::min<int64_t>(std::max(dx, dy), INT32_MAX));
}

int CanvasLinePoints(TPoint from, TPoint to, std::vector<TPoint>& points, const TRect* clip) {
  const int64_t dx = std::llabs(static_cast<int64_t>(to.X) - from.X);
  const int64_t dy = std::llabs(static_cast<int64_t>(to.Y) - from.Y);
  const int sx = to.X >= from.X ? 1 : -1;
  const int sy = to.Y >= from.Y ? 1 : -1;
  // An exact diagonal counts as x-major; each step then moves on both axes.
  const bool xMajor = dx >= dy;
  const int64_t major = xMajor ? dx : dy;
  const int64_t minor = xMajor ? dy : dx;
  if (major == 0) return 0;

  int64_t first = 0;
  // Stopping at major - 1 leaves out the end pixel, so joined lines do not paint their shared
  // point twice.
  int64_t last = major - 1;
  if (clip) {
    if (clip->IsEmpty()) return 0;
    // Steps whose major coordinate lies inside the clip.
    const int64_t start = xMajor ? from.X : from.Y;
    const int s = xMajor ? sx : sy;
    const int64_t lo = xMajor ? clip->Left : clip->Top;
    const int64_t hi = (xMajor ? clip->Right : clip->Bottom) - 1;
    // Turns clip edges into step numbers. Going left from 10 with columns 0 to 4 visible gives
    // steps 6 to 10. A very long line therefore costs no more steps than the clip is wide or high.
    int64_t a = s > 0 ? lo - start : start - hi;
    int64_t b = s > 0 ? hi - start : start - lo;
    first = std::max(first, a);
    last = std::min(last, b);
  }
  int firstAppended = -1;
  for (int64_t i = first; i <= last; ++i) {
    int64_t m = MinorOffset(i, major, minor);
    int64_t x = xMajor ? from.X + sx * i : from.X + sx * m;
    int64_t y = xMajor ? from.Y + sy * m : from.Y + sy * i;
    // The step range covers the major axis only, so the minor coordinate still has to be tested
    // here.
    if (clip && (x < clip->Left || x >= clip->Right || y < clip->Top || y >= clip->Bottom)) {
      if (firstAppended >= 0) break;  // left the clip for good: the line is monotonic
      continue;
    }
    if (firstAppended < 0) firstAppended = static_cast<int>(i);
    points.push_back(TPoint{static_cast<int32_t>(x), static_cast<int32_t>(y)});
  }
  // 0 also means that nothing was appended; callers tell the cases apart by the size of points.
  return firstAppended < 0 ? 0 : firstAppended;
}

namespace {

// Row r (0 = top) of the ellipse filling a w x h box whose left edge is x1.
TSpan EllipseRow(int64_t x1, int64_t w, int64_t h, int64_t r) {
  // The lower half reuses the rows of the upper half, which makes the shape exactly symmetric.
  // With h = 5, rows 3 and 4 become 1 and 0.
  if (r >= (h + 1) / 2) r = h - 1 - r;
  // Pixel centres inside an ellipse whose radii reach half a pixel past the outermost centres.
  const double a = w / 2.0;
  const double b = h / 2.0;
  const double cx = x1 + (w - 1) / 2.0;
  // Distance of the row from the centre as a fraction of the radius. In a 4 x 4 box row 0 gives
  // -0.75, a half width of about 1.32 and the span 1 to 2; row 1 gives 0 to 3.
  const double dy = (r - (h - 1) / 2.0) / b;
  const double t = std::max(0.0, 1.0 - dy * dy);
  const double hw = a * std::sqrt(t);
  // The tiny addition keeps a pixel whose centre lies exactly on the edge from being lost to
  // floating-point rounding.
  int64_t right = static_cast<int64_t>(std::floor(cx + hw + 1e-9));
  right = std::min<int64_t>(right, x1 + w - 1);
  // Keep every row non-empty so that the shape touches the top and bottom of its box.
  right = std::max<int64_t>(right, x1 + w / 2);
  // The left end is mirrored from the right one instead of being rounded separately, so both sides
  // always match.
  const int64_t left = 2 * x1 + w - 1 - right;
  return TSpan{static_cast<int>(left), static_cast<int>(right)};
}

// The rows of the box (y1, y2) that lie in the window, as [from, to).
bool RowWindow(int y1, int y2, int firstRow, int lastRow, int64_t& from, int64_t& to) {
  from = std::max<int64_t>(y1, firstRow);
  // lastRow is inclusive and defaults to INT32_MAX, so the addition has to be done in 64 bits.
  to = std::min<int64_t>(y2, static_cast<int64_t>(lastRow) + 1);
  return from < to;
}

}  // namespace

std::vector<TSpan> CanvasEllipseSpans(int x1, int y1, int x2, int y2, int firstRow, int lastRow) {
  Normalise(x1, x2);
  Normalise(y1, y2);
  const int64_t w = static_cast<int64_t>(x2) - x1;
  const int64_t h = static_cast<int64_t>(y2) - y1;
  std::vector<TSpan> rows;
  int64_t from = 0, to = 0;
  if (w <= 0 || h <= 0 || !RowWindow(y1, y2, firstRow, lastRow, from, to)) return rows;
  rows.reserve(static_cast<size_t>(to - from));
  // The row number counts from the top of the box, not of the window, so a window shows the same
  // shape.
  for (int64_t y = from; y < to; ++y) rows.push_back(EllipseRow(x1, w, h, y - y1));
  return rows;
}

std::vector<TSpan> CanvasRoundRectSpans(int x1, int y1, int x2, int y2, int cornerWidth,
                                        int cornerHeight, int firstRow, int lastRow) {
  Normalise(x1, x2);
  Normalise(y1, y2);
  const int64_t w = static_cast<int64_t>(x2) - x1;
  const int64_t h = static_cast<int64_t>(y2) - y1;
  std::vector<TSpan> rows;
  int64_t from = 0, to = 0;
  if (w <= 0 || h <= 0 || !RowWindow(y1, y2, firstRow, lastRow, from, to)) return rows;
  const int64_t cw = std::min<int64_t>(std::abs(static_cast<int64_t>(cornerWidth)), w);
  const int64_t ch = std::min<int64_t>(std::abs(static_cast<int64_t>(cornerHeight)), h);
  rows.reserve(static_cast<size_t>(to - from));
  for (int64_t y = from; y < to; ++y) {
    int64_t r = y - y1;
    // Bottom corner rows are folded onto the top ones: with h = 10 and ch = 4, rows 8 and 9 become
    // 1 and 0.
    if (r >= h - ch / 2) r = h - 1 - r;
    int64_t inset = 0;
    // The ellipse is placed at 0, so its left end is the inset itself. A 4 x 4 corner gives insets
    // of 1 and 0; corners narrower or lower than 2 pixels stay square.
    if (cw > 1 && ch > 1 && r < ch / 2) inset = EllipseRow(0, cw, ch, r).Left;
    rows.push_back(TSpan{static_cast<int>(x1 + inset), static_cast<int>(x2 - 1 - inset)});
  }
  return rows;
}

void CanvasSplitOutline(const std::vector<TSpan>& rows, std::vector<TSpan>& outlineLeft,
                        std::vector<TSpan>& outlineRight, std::vector<TSpan>& interior) {
  const size_t n = rows.size();
  outlineLeft.assign(n, TSpan{});
  outlineRight.assign(n, TSpan{});
  interior.assign(n, TSpan{});
  for (size_t i = 0; i < n; ++i) {
    const TSpan& s = rows[i];
    if (s.Empty()) continue;
    const TSpan up = i > 0 ? rows[i - 1] : TSpan{};
    const TSpan down = i + 1 < n ? rows[i + 1] : TSpan{};
    TSpan inner;
    // The first and last rows have no neighbour on one side and so belong to the outline as a
    // whole.
    if (!up.Empty() && !down.Empty()) {
      // An interior pixel needs a neighbour on all four sides. For rows 1-2, 0-3, 0-3, 1-2, the
      // second has interior 1-2 and outline pixels 0 and 3.
      inner.Left = std::max({s.Left + 1, up.Left, down.Left});
      inner.Right = std::min({s.Right - 1, up.Right, down.Right});
    }
    if (inner.Empty()) {
      // The whole row goes into the left list and the right one stays empty, so no pixel is listed
      // twice.
      outlineLeft[i] = s;
      continue;
    }
    interior[i] = inner;
    outlineLeft[i] = TSpan{s.Left, inner.Left - 1};
    outlineRight[i] = TSpan{inner.Right + 1, s.Right};
  }
}

TPolygonRows CanvasPolygonSpans(const std::vector<TPoint>& points, const TRect* clip) {
  TPolygonRows result;
  if (points.size() < 3) return result;
  int minY = points[0].Y;
  int maxY = points[0].Y;
  for (const TPoint& p : points) {
    minY = std::min(minY, p.Y);
    maxY = std::max(maxY, p.Y);
  }
  int top = minY;
  int bottom = maxY;  // exclusive: rows whose centre lies below the lowest vertex are outside
  if (clip) {
    top = std::max(top, clip->Top);
    bottom = std::min(bottom, clip->Bottom);
  }
  if (bottom <= top) return result;
  result.Top = top;
  result.Rows.resize(static_cast<size_t>(bottom - top));
  std::vector<double> xs;
  const size_t n = points.size();
  for (int y = top; y < bottom; ++y) {
    // Vertices have integer coordinates, so a scan line at y + 0.5 never passes through one and
    // each crossing is counted once.
    const double yc = y + 0.5;
    xs.clear();
    for (size_t i = 0; i < n; ++i) {
      const TPoint& p = points[i];
      // The modulo joins the last point to the first, so the polygon need not be closed by the
      // caller.
      const TPoint& q = points[(i + 1) % n];
      if (p.Y == q.Y) continue;
      const bool crosses = (p.Y <= yc && yc < q.Y) || (q.Y <= yc && yc < p.Y);
      if (!crosses) continue;
      xs.push_back(p.X + (yc - p.Y) * (static_cast<double>(q.X) - p.X) /
                             (static_cast<double>(q.Y) - p.Y));
    }
    std::sort(xs.begin(), xs.end());
    auto& row = result.Rows[static_cast<size_t>(y - top)];
    for (size_t k = 0; k + 1 < xs.size(); k += 2) {
      // Pixels whose centre x + 0.5 lies in [xs[k], xs[k + 1]).
      double l = std::ceil(xs[k] - 0.5);
      double r = std::ceil(xs[k + 1] - 0.5) - 1;
      if (clip) {
        l = std::max<double>(l, clip->Left);
        r = std::min<double>(r, clip->Right - 1);
      }
      if (r >= l) row.push_back(TSpan{static_cast<int>(l), static_cast<int>(r)});
    }
  }
  return result;
}

std::vector<TPoint> CanvasBezierPolyline(const std::vector<TPoint>& points) {
  std::vector<TPoint> out;
  if (points.empty()) return out;
  out.push_back(points[0]);
  // Each segment starts at the end point of the one before, hence the step of 3: four points make
  // one curve, seven make two.
  for (size_t s = 0; s + 3 < points.size(); s += 3) {
    const TPoint& p0 = points[s];
    const TPoint& p1 = points[s + 1];
    const TPoint& p2 = points[s + 2];
    const TPoint& p3 = points[s + 3];
    auto dist = [](const TPoint& a, const TPoint& b) {
      return std::hypot(static_cast<double>(b.X) - a.X, static_cast<double>(b.Y) - a.Y);
    };
    // The path along the control points is never shorter than the curve, so half its length gives
    // steps of about two pixels or less, up to the limit of 65536.
    const double length = dist(p0, p1) + dist(p1, p2) + dist(p2, p3);
    const int steps = static_cast<int>(std::clamp(std::ceil(length / 2.0), 1.0, 65536.0));
    for (int i = 1; i <= steps; ++i) {
      // The last step takes the end point as given, free of rounding from the weights.
      TPoint q = p3;
      if (i < steps) {
        const double t = static_cast<double>(i) / steps;
        const double u = 1.0 - t;
        const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
        q.X = Round32(a * p0.X + b * p1.X + c * p2.X + d * p3.X);
        q.Y = Round32(a * p0.Y + b * p1.Y + c * p2.Y + d * p3.Y);
      }
      if (!(q == out.back())) out.push_back(q);
    }
  }
  return out;
}
