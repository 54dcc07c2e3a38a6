/*
 * Turns lines, curves, ellipses and random sprays into lists of pixel coordinates, mostly cut to a
 * clip rectangle. The smooth variants also fill a coverage list that matches the points index by
 * index, so the two must grow and shrink together. They reduce the shape to a segment, polyline or
 * outline, measure how far nearby pixels lie from it and turn that distance into coverage through
 * WidthCurve and EdgeCoverage; HardEdges comes last when smoothing is off. Curves with too few
 * points or no circle, and flat ellipses, fall back to lines. Only the spray generator's state
 * outlives a call.
 */
#include "raster/Primitives.h"

#include "raster/BitmapAccess.h"
#include "raster/PrimitivesInternal.h"

#include "base/Geo2d.h"
#include "base/Geometry.h"
#include "base/Lists.h"
#include "base/StrUtils.h"
#include "platform/Canvas.h"
#include "platform/Colors.h"
#include "platform/Graphics.h"
#include "platform/SysUtils.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace {

// Finds points of a list in constant time; kept up to date by the caller as it appends.
class TPointIndex {
public:
  explicit TPointIndex(const TListPoint& points) {
    const TPoint* items = points.Items();
    map_.reserve(static_cast<size_t>(points.Count()) * 2 + 16);
    // For a point held twice, emplace keeps the first entry, so Find gives the lowest index.
    for (int32_t i = 0; i < points.Count(); ++i) map_.emplace(Key(items[i].X, items[i].Y), i);
  }
  int32_t Find(int32_t x, int32_t y) const {
    auto it = map_.find(Key(x, y));
    return it == map_.end() ? -1 : it->second;
  }
  void Added(int32_t x, int32_t y, int32_t index) { map_.emplace(Key(x, y), index); }

private:
  static uint64_t Key(int32_t x, int32_t y) {
    // The casts to 32 bits stop a negative y from spreading its sign over the x half: (-1, 2)
    // becomes 0xFFFFFFFF00000002.
    return (static_cast<uint64_t>(static_cast<uint32_t>(x)) << 32) | static_cast<uint32_t>(y);
  }
  std::unordered_map<uint64_t, int32_t> map_;
};

// Appends (x, y) when inside clip and not yet held.
void AddNew(int32_t x, int32_t y, const TRect& clip, TListPoint& points, TPointIndex& index) {
  if (!XYInRect(x, y, clip) || index.Find(x, y) >= 0) return;
  // AddXY returns the new point's index, which is what the map must store for later Find calls.
  index.Added(x, y, points.AddXY(x, y));
}

// Calls emit(x, y) for every point of the Bresenham line, in order.
template <typename Emit>
void WalkLine(TPoint from, TPoint to, Emit emit) {
  int64_t dx = std::abs(static_cast<int64_t>(to.X) - from.X);
  int64_t dy = std::abs(static_cast<int64_t>(to.Y) - from.Y);
  bool yMajor = dx < dy;
  // The walk starts at the end with the lower coordinate on the longer axis, so both directions
  // give the same pixels. The emitted order therefore may run from `to` back to `from`.
  if (yMajor ? from.Y > to.Y : from.X > to.X) std::swap(from, to);
  int64_t major = yMajor ? dy : dx;
  int64_t minor = yMajor ? dx : dy;
  int32_t step = (yMajor ? from.X < to.X : from.Y < to.Y) ? 1 : -1;
  int32_t x = from.X;
  int32_t y = from.Y;
  int64_t error = 2 * minor - major;
  emit(x, y);
  for (int64_t i = 0; i < major; ++i) {
    if (error >= 0) {
      if (yMajor)
        x += step;
      else
        y += step;
      error += 2 * minor - 2 * major;
    } else {
      error += 2 * minor;
    }
    if (yMajor)
      ++y;
    else
      ++x;
    emit(x, y);
  }
}

void ClippedLineInto(const TPoint& from, const TPoint& to, const TRect& clip, TListPoint& points,
                     TPointIndex& index) {
  WalkLine(from, to, [&](int32_t x, int32_t y) { AddNew(x, y, clip, points, index); });
}

// The platform's rectangle intersection: (0, 0, 0, 0) when nothing is shared.
TRect IntersectRects(const TRect& a, const TRect& b) {
  TRect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
          std::min(a.Bottom, b.Bottom)};
  if (r.Right <= r.Left || r.Bottom <= r.Top) return TRect{};
  return r;
}

// The coverage of a pixel at distance d from the ideal shape, lifted for point sets.
uint8_t BoostedCoverage(double d, double outer) {
  // At width 1, where outer is 2.1, distances 0, 0.5 and 1 give 255, 97 and 0. The lift can pass
  // 255, hence the cap before narrowing.
  int64_t v = Round(EdgeCoverage(2 * d, outer) * 1.41);
  return static_cast<uint8_t>(std::min<int64_t>(v, 255));
}

// Without anti-aliasing: points under 80 go, the others become 255 (order kept).
void HardEdges(TListPoint& points, TListByte& coverage) {
  // Both lists are compacted in place, which works because kept never passes i. Entries beyond the
  // shorter list are dropped, so the lists leave with equal length.
  int32_t count = std::min(points.Count(), coverage.Count());
  TPoint* p = points.Items();
  uint8_t* c = coverage.Items();
  int32_t kept = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (c[i] < 80) continue;
    p[kept] = p[i];
    c[kept] = 255;
    ++kept;
  }
  points.SetCount(kept);
  coverage.SetCount(kept);
}

void AddCoverage(int32_t x, int32_t y, uint8_t value, TListPoint& points, TListByte& coverage) {
  points.AddXY(x, y);
  coverage.Add(value);
}

void AddCoverageInside(const TPoint& p, uint8_t value, const TRect& clip, TListPoint& points,
                       TListByte& coverage) {
  if (PointInRect(p, clip)) AddCoverage(p.X, p.Y, value, points, coverage);
}

// Adds the pixel when it lies closer than w to the polyline, with its coverage.
void AddPolylineCoverage(int64_t x, int64_t y, const std::vector<TPoint2d>& line, double w,
                         double outer, TListPoint& points, TListByte& coverage) {
  TPoint2d here{double(x), double(y)};
  double d = std::fabs(DistanceToPolyline2d(here, line.data(), int(line.size())));
  if (d >= w) return;
  // A pixel closer than w can still round to coverage 0; it is left out, so held points have a
  // visible value.
  if (uint8_t c = BoostedCoverage(d, outer))
    AddCoverage(int32_t(x), int32_t(y), c, points, coverage);
}

// Loop bounds of an inclusive range cut to the clip's columns or rows; a scan over pixels that
// are all outside the clip adds nothing, so the cut changes no result.
void CutRange(int64_t& first, int64_t& last, int32_t clipFirst, int32_t clipEnd) {
  first = std::max<int64_t>(first, clipFirst);
  // The clip's end is exclusive while the range is inclusive, hence the -1. A range outside the
  // clip ends with last below first, and the caller's loop does not run.
  last = std::min<int64_t>(last, static_cast<int64_t>(clipEnd) - 1);
}

TPoint2d ToPoint2d(const TPoint& p) { return TPoint2d{double(p.X), double(p.Y)}; }

// The first three or four control points; fewer are padded with the last one taken.
void TakeControlPoints(const TListPoint& control, int want, TPoint* out) {
  int taken = std::min(control.Count(), want);
  // Needs at least one control point, since an empty list would ask for index -1. With three
  // points and want 4, the result is points 0, 1, 2, 2.
  for (int i = 0; i < want; ++i) out[i] = control.Get(std::min(i, taken - 1));
}

// The first `want` control points of a curve, and true; a list of fewer than three points
// instead gives line(first, last) (nothing when it is empty), and false.
template <typename Line>
bool CurveControlPoints(const TListPoint& control, int want, TPoint* out, Line line) {
  int32_t count = control.Count();
  if (count < 3) {
    if (count > 0) line(control.Get(0), control.Get(count - 1));
    return false;
  }
  TakeControlPoints(control, want, out);
  return true;
}

// The four weights sum to 1. At t = 0 and t = 1 all but one are exactly zero, so the curve's ends
// are the first and last control points without rounding error.
TPoint2d BezierAt(const TPoint* p, double t) {
  double u = 1 - t;
  double a = u * u * u;
  double b = 3 * t * u * u;
  double c = 3 * t * t * u;
  double d = t * t * t;
  return TPoint2d{a * p[0].X + b * p[1].X + c * p[2].X + d * p[3].X,
                  a * p[0].Y + b * p[1].Y + c * p[2].Y + d * p[3].Y};
}

// Shared by all spray calls. It starts from a fixed value, so a run that never seeds repeats the
// same sequence.
uint64_t gSprayState = 0x853C49E6748FEA9BULL;

}  // namespace

// Coverage falls from 255 to 0 as s approaches o, along a squared sine. Taking almost a half off
// before rounding works as a floor: o - s = 1 gives 58.61, then 58.11, then 58.
uint8_t EdgeCoverage(double s, double o) {
  double v = o - s;
  if (v >= 3.0) return 255;
  if (v < 0.0) return 0;
  double q = std::sin(v * 0.5);
  int64_t c = Round(q * q * 255 - 0.499999999999999);
  return static_cast<uint8_t>(std::clamp<int64_t>(c, 0, 255));
}

// Changes width as well as setting the other two, so callers pass a copy. Width 1 becomes 1.1 with
// half 0.55 and outer 0.1 + 2 = 2.1.
void WidthCurve(double& width, double& half, double& outer) {
  static constexpr double X[11] = {2.0, 3.0, 4.0, 5.0, 7.0, 9.0, 11.0, 13.0, 15.0, 17.0, 19.0};
  static constexpr double Y[11] = {2.3, 3.9, 6.3, 8.6, 12.5, 16.5, 20.5, 24.5, 28.4, 32.3, 36.3};
  if (width <= 1.0) width += 0.1;
  double w = width;
  half = w / 2;
  outer = 0.0;
  if (half < 1.0) {
    outer = w - 1.0;
  } else if (w >= 2.0 && w <= 19.0) {
    for (int i = 0; i < 10; ++i)
      if (X[i] <= w) outer = (Y[i] + (w - X[i]) / (X[i + 1] - X[i]) * (Y[i + 1] - Y[i])) / 2;
  } else if (w > 19.0) {
    outer = ((w - 19.0) * 2 + 36.3) / 2;
  }
  outer += 2.0;
}

void SeedSprayRandom(uint64_t seed) { gSprayState = seed; }

// A linear congruential step modulo 2^64. The upper half of the state is scaled to 0..n-1 by a
// multiply and shift: bits of 0x80000000 with n = 10 give 5. For n of zero or less the state does
// not advance.
int32_t SprayRandom(int32_t n) {
  if (n <= 0) return 0;
  gSprayState = gSprayState * 6364136223846793005ULL + 1442695040888963407ULL;
  uint64_t bits = gSprayState >> 32;
  return static_cast<int32_t>((bits * static_cast<uint64_t>(n)) >> 32);
}

void LinePoints(const TPoint& from, const TPoint& to, TListPoint& points) {
  WalkLine(from, to, [&](int32_t x, int32_t y) { points.AddXY(x, y); });
}

void LinePointsClipped(const TPoint& from, const TPoint& to, const TRect& clip,
                       TListPoint& points) {
  // Points already in the list count as held, so consecutive segments added to one list do not
  // repeat their shared end.
  TPointIndex index(points);
  ClippedLineInto(from, to, clip, points, index);
}

void SprayPoints(const TPoint& centre, int32_t radius, const TRect& clip, TListPoint& points) {
  static constexpr int kSigns[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
  int64_t r2 = static_cast<int64_t>(radius) * radius;
  // Each round makes one try per quadrant. Radius 10 gives 100 / 8 + 1 = 13 rounds, so 52 tries;
  // those outside the circle, outside the clip or on a held point add nothing, so fewer points may
  // result.
  int64_t rounds = r2 / 8 + 1;
  TPointIndex index(points);
  for (int64_t round = 0; round < rounds; ++round) {
    for (const auto& sign : kSigns) {
      // Separate statements fix the order of the two draws, so the same seed gives the same spray.
      // The draw for y is made even when x alone would decide.
      int64_t dx = sign[0] * static_cast<int64_t>(SprayRandom(radius));
      int64_t dy = sign[1] * static_cast<int64_t>(SprayRandom(radius));
      if (dx * dx + dy * dy >= r2) continue;
      AddNew(static_cast<int32_t>(centre.X + dx), static_cast<int32_t>(centre.Y + dy), clip,
             points, index);
    }
  }
}

void LineStampPoints(const TListPoint& shape, const TPoint& from, const TPoint& to,
                     const TRect& clip, TListPoint& points) {
  TListPoint line;
  // The centre line is left unclipped because a stamp centred outside the clip can still reach
  // into it.
  LinePoints(from, to, line);
  TPointIndex index(points);
  const TPoint* offsets = shape.Items();
  for (int32_t i = 0; i < line.Count(); ++i) {
    TPoint p = line.Items()[i];
    for (int32_t j = 0; j < shape.Count(); ++j)
      AddNew(p.X + offsets[j].X, p.Y + offsets[j].Y, clip, points, index);
  }
}

void LineStampWeighted(const TListByte& weights, const TPoint& from, const TPoint& to,
                       const TRect& clip, TListPoint& points, TListByte& pointWeights) {
  // Both lists must start empty: an index found for a point is also used to read and write its
  // weight.
  points.Clear();
  pointWeights.Clear();
  int32_t count = weights.Count();
  // The weights are read as a square, row by row. Eight weights round to side 3, and the ninth
  // cell is skipped below.
  int32_t side = Round32(std::sqrt(static_cast<double>(count)));
  TListPoint line;
  LinePoints(from, to, line);
  TPointIndex index(points);
  const uint8_t* w = weights.Items();
  for (int32_t i = 0; i < line.Count(); ++i) {
    TPoint p = line.Items()[i];
    for (int32_t r = 0; r < side; ++r) {
      for (int32_t c = 0; c < side; ++c) {
        // A count that is not a square leaves the last cells without a weight.
        int64_t cell = static_cast<int64_t>(r) * side + c;
        if (cell >= count || w[cell] == 0) continue;
        // Halving rounds down, so side 3 covers offsets -1 to 1 and side 4 covers -2 to 1.
        int32_t x = p.X + c - side / 2;
        int32_t y = p.Y + r - side / 2;
        if (!XYInRect(x, y, clip)) continue;
        int32_t at = index.Find(x, y);
        if (at < 0) {
          index.Added(x, y, points.AddXY(x, y));
          pointWeights.Add(w[cell]);
        } else if (w[cell] > pointWeights.Get(at)) {
          // Overlapping stamps keep the largest weight, so the result does not depend on the order
          // in which they land.
          pointWeights.Put(at, w[cell]);
        }
      }
    }
  }
}

// Handles a single point, then a straight horizontal or vertical line of width 1, then the general
// case by distance. The width is ignored for equal ends, which give one pixel of full coverage.
void AALinePoints(const TPoint& from, const TPoint& to, const TRect& clip, TListPoint& points,
                  TListByte& coverage, double width, bool antiAlias) {
  points.Clear();
  coverage.Clear();
  if (from == to) {
    AddCoverageInside(from, 255, clip, points, coverage);
  } else if (width == 1.0 && (from.X == to.X || from.Y == to.Y)) {
    bool vertical = from.X == to.X;
    int32_t low, high;
    if (vertical)
      SortPair(from.Y, to.Y, low, high);
    else
      SortPair(from.X, to.X, low, high);
    // The 64-bit counter lets the loop end even when high is the largest 32-bit value.
    for (int64_t v = low; v <= high; ++v) {
      TPoint p = vertical ? TPoint{from.X, int32_t(v)} : TPoint{int32_t(v), from.Y};
      // The half-covered ends stay above the limit of 80 in HardEdges, so they survive without
      // anti-aliasing and become 255.
      AddCoverageInside(p, v == low || v == high ? 127 : 255, clip, points, coverage);
    }
  } else {
    // The ends go in first with a fixed value, and candidate refuses them later, so no distance
    // result replaces it.
    AddCoverageInside(from, 127, clip, points, coverage);
    AddCoverageInside(to, 127, clip, points, coverage);
    double dx = double(to.X) - from.X;
    double dy = double(to.Y) - from.Y;
    // The ends differ here, so the length is at least 1 and the divisions by n are valid.
    int64_t n = Round(std::sqrt(dx * dx + dy * dy));
    double stepX = dx / n;
    double stepY = dy / n;
    double w = width;
    double half, outer;
    WidthCurve(w, half, outer);
    TPoint2d a = ToPoint2d(from);
    TPoint2d b = ToPoint2d(to);
    // An even width has its middle between two pixel rows, so the measured segment is moved by
    // half a pixel. The walk, the box and the end pixels still use the original ends.
    if (Round(w) % 2 == 0) {
      TPoint2d a2, b2;
      OffsetSegment2d(a, b, a2, b2, 0.5);
      a = a2;
      b = b2;
    }
    double A, B, C;
    LineThrough2d(a, b, A, B, C);
    // The value of a candidate pixel, 0 for none.
    auto candidate = [&](int32_t x, int32_t y) -> uint8_t {
      if ((x == from.X && y == from.Y) || (x == to.X && y == to.Y) || !XYInRect(x, y, clip))
        return 0;
      double d = static_cast<double>(PointSegmentDistance(x, y, a.x, a.y, b.x, b.y, A, B, C));
      if (d >= w) return 0;
      return BoostedCoverage(d, outer);
    };
    // Thin strokes, up to w = 1.2, look only at a cross of five pixels around each step instead of
    // scanning the whole box.
    if (half <= 0.6) {
      TPointIndex index(points);
      auto offer = [&](int32_t x, int32_t y) {
        uint8_t c = candidate(x, y);
        if (c == 0) return;
        int32_t at = index.Find(x, y);
        if (at >= 0) {
          // The value depends on the pixel alone, so a repeated offer writes the same number
          // again.
          coverage.Put(at, c);
        } else {
          index.Added(x, y, points.AddXY(x, y));
          coverage.Add(c);
        }
      };
      for (int64_t v = 1; v < n; ++v) {
        int32_t x = Round32(from.X + v * stepX);
        int32_t y = Round32(from.Y + v * stepY);
        offer(x, y);
        offer(x + 1, y);
        offer(x, y + 1);
        offer(x - 1, y);
        offer(x, y - 1);
      }
    } else {
      TRect box{Round32(std::min(from.X, to.X) - w), Round32(std::min(from.Y, to.Y) - w),
                Round32(std::max(from.X, to.X) + w), Round32(std::max(from.Y, to.Y) + w)};
      // The loops below include Right and Bottom, so they can step just past the clip, and an
      // empty box still visits (0, 0). The clip test in candidate settles both cases.
      box = IntersectRects(box, clip);
      // Each pixel is offered once and the ends are skipped, so nothing is held twice.
      for (int64_t x = box.Left; x <= box.Right; ++x)
        for (int64_t y = box.Top; y <= box.Bottom; ++y)
          if (uint8_t c = candidate(int32_t(x), int32_t(y)))
            AddCoverage(int32_t(x), int32_t(y), c, points, coverage);
      // Thick strokes raise their ends from 127 to 255. An end not found in the list lies outside
      // the clip, and the fallback adds nothing for it.
      for (const TPoint& end : {from, to}) {
        int32_t at = points.IndexOf(end);
        if (at >= 0)
          coverage.Put(at, 255);
        else
          AddCoverageInside(end, 255, clip, points, coverage);
      }
    }
  }
  if (!antiAlias) HardEdges(points, coverage);
}

// Lets the canvas draw the curve in white on a black 8-bit bitmap and collects the pixels that are
// not zero. They come out in rows from the bottom up, not in order along the curve.
void BezierPoints(const TListPoint& control, const TRect& clip, TListPoint& points,
                  TBitmap* work) {
  TPoint p[4];
  if (!CurveControlPoints(control, 4, p, [&](const TPoint& from, const TPoint& to) {
        LinePointsClipped(from, to, clip, points);
      }))
    return;
  TRect bounds{p[0].X, p[0].Y, p[0].X, p[0].Y};
  for (int i = 1; i < 4; ++i) ExtendBoundsByPoint(p[i], bounds);
  // A Bezier curve stays within the bounds of its control points, so a bitmap of that size, with
  // its corner moved to (0, 0), holds it all.
  std::vector<TPoint> moved(4);
  for (int i = 0; i < 4; ++i) moved[i] = TPoint{p[i].X - bounds.Left, p[i].Y - bounds.Top};

  std::unique_ptr<TBitmap> temporary;
  // The scan reads one byte per pixel, so a caller's bitmap of another format is left alone and a
  // temporary one used. A bitmap that is used gets resized and overwritten.
  if (work == nullptr || work->PixelFormat() != pf8bit) {
    temporary = NewGrayBitmap8();
    work = temporary.get();
  }
  int32_t width = bounds.Right - bounds.Left + 1;
  int32_t height = bounds.Bottom - bounds.Top + 1;
  bmpSetSizeFill(*work, width, height, clBlack);
  TCanvas& canvas = *work->Canvas();
  canvas.Pen.Color = clWhite;
  canvas.Pen.Width = 1;
  canvas.Pen.Style = psSolid;
  canvas.Pen.Mode = pmCopy;
  canvas.PolyBezier(moved);

  for (int32_t y = height - 1; y >= 0; --y) {
    const uint8_t* row = work->ScanLine(y);
    for (int32_t x = 0; x < width; ++x) {
      if (row[x] == 0) continue;
      int32_t px = x + bounds.Left;
      int32_t py = y + bounds.Top;
      if (XYInRect(px, py, clip)) points.AddXY(px, py);
    }
  }
  // Row order says nothing about direction, so the curve's end is appended explicitly and closes
  // the list whenever it is inside the clip.
  if (PointInRect(p[3], clip)) points.Add(p[3]);
}

void AABezierPoints(const TListPoint& control, const TRect& clip, TListPoint& points,
                    TListByte& coverage, double width, bool antiAlias, TBitmap* /*work*/) {
  TPoint p[4];
  if (!CurveControlPoints(control, 4, p, [&](const TPoint& from, const TPoint& to) {
        AALinePoints(from, to, clip, points, coverage, width, antiAlias);
      }))
    return;
  points.Clear();
  coverage.Clear();
  TRect bounds{p[0].X, p[0].Y, p[0].X, p[0].Y};
  for (int i = 1; i < 4; ++i) ExtendBoundsByPoint(p[i], bounds);

  double span = double(bounds.Right) - bounds.Left + (double(bounds.Bottom) - bounds.Top);
  // The segment count grows with the root of the bounds' width plus height: 300 by 100 gives 20
  // segments, and small curves get at least 10.
  int64_t steps = std::max<int64_t>(Round(std::sqrt(span)), 10);
  std::vector<TPoint2d> line{BezierAt(p, 0.0)};
  for (int64_t g = 1; g <= steps; ++g) {
    TPoint2d q = BezierAt(p, double(g) / double(steps));
    // Equal neighbours are dropped so that the polyline has no segment of zero length. If all
    // control points coincide, one vertex remains.
    if (q.x != line.back().x || q.y != line.back().y) line.push_back(q);
  }
  TPoint first = RoundPoint2d(line[0]);
  TRect round{first.X, first.Y, first.X, first.Y};
  // The box follows the sampled curve rather than the control points, which may lie far from it
  // and would widen the scan.
  for (const TPoint2d& q : line) ExtendBoundsByPoint(RoundPoint2d(q), round);
  int64_t left = Round(round.Left - width);
  int64_t top = Round(round.Top - width);
  int64_t right = Round(round.Right + width);
  int64_t bottom = Round(round.Bottom + width);
  double w = width;
  double half, outer;
  WidthCurve(w, half, outer);

  CutRange(left, right, clip.Left, clip.Right);
  CutRange(top, bottom, clip.Top, clip.Bottom);
  // Every pixel is visited once on a cleared list: keeping the larger coverage never applies.
  for (int64_t x = left; x <= right; ++x) {
    for (int64_t y = top; y <= bottom; ++y)
      AddPolylineCoverage(x, y, line, w, outer, points, coverage);
  }
  if (!antiAlias) HardEdges(points, coverage);
}

namespace {

// The circle through the three control points: false for a line (repeated or collinear points).
struct TArc {
  // Angles are in radians. The sweep is signed, and adding all of it to start leads from the first
  // control point to the last.
  double cx = 0, cy = 0, r = 0, start = 0, sweep = 0;
};

bool ArcOf(const TPoint* p, TArc& arc) {
  if (p[0] == p[1] || p[0] == p[2] || p[1] == p[2]) return false;
  return ArcBy3Points(ToPoint2d(p[0]), ToPoint2d(p[1]), ToPoint2d(p[2]), arc.cx, arc.cy, arc.r,
                      arc.start, arc.sweep) == 0;
}

// Drops the points outside clip, keeping the order.
void KeepInside(TListPoint& points, const TRect& clip) {
  TPoint* p = points.Items();
  int32_t kept = 0;
  for (int32_t i = 0; i < points.Count(); ++i)
    if (PointInRect(p[i], clip)) p[kept++] = p[i];
  points.SetCount(kept);
}

}  // namespace

void CurvePoints(const TListPoint& control, const TRect& clip, TListPoint& points) {
  TPoint p[3];
  if (!CurveControlPoints(control, 3, p, [&](const TPoint& from, const TPoint& to) {
        LinePointsClipped(from, to, clip, points);
      }))
    return;
  TArc arc;
  if (!ArcOf(p, arc)) {
    LinePointsClipped(p[0], p[2], clip, points);
    return;
  }
  points.Clear();
  if (PointInRect(p[0], clip)) points.Add(p[0]);
  // Built after the first control point is added, so the sampled start does not enter twice.
  TPointIndex index(points);
  auto at = [&](int64_t k, int64_t n) {
    double angle = arc.start + double(k) * arc.sweep / double(n);
    return TPoint2d{arc.cx + arc.r * std::cos(angle), arc.cy + arc.r * std::sin(angle)};
  };

  if (arc.r >= 40) {
    // Large arcs are drawn as chords, 32 per radian: a sweep of pi gives 101. A chord strays from
    // the arc by about r / 8192, far below a pixel at these radii.
    int64_t n = std::max<int64_t>(1, std::llabs(Round(arc.sweep * 32)));
    TPoint previous = RoundPoint2d(at(0, n));
    for (int64_t k = 1; k <= n; ++k) {
      TPoint next = RoundPoint2d(at(k, n));
      ClippedLineInto(previous, next, clip, points, index);
      previous = next;
    }
    AddNew(p[2].X, p[2].Y, clip, points, index);
    return;
  }

  // Small arcs are sampled in a margin of 12 pixels around the clip, so that gaps crossing its
  // border can be bridged from both sides. KeepInside removes the margin at the end.
  TRect wide = clip;
  InflateRectBy(wide, 12, 12);
  // About two samples per pixel of arc length, within 10 to 3000.
  int64_t n = std::clamp<int64_t>(std::llabs(Round(arc.r * arc.sweep * 2)), 10, 3000);
  for (int64_t k = 0; k <= n; ++k) {
    TPoint2d q = at(k, n);
    TPoint pixel = RoundPoint2d(q);
    double fx = q.x - pixel.X;
    double fy = q.y - pixel.Y;
    // Keeps a pixel only when a sample falls near its centre, which avoids thick corners on the
    // steps. (3.2, 4.1) has offsets summing to 0.3 and counts; (3.4, 4.3) sums to 0.7 and does
    // not. The gaps this leaves are closed below.
    if (fx != 0 && fy != 0 && std::fabs(fx) + std::fabs(fy) < 0.5)
      AddNew(pixel.X, pixel.Y, wide, points, index);
  }
  AddNew(p[2].X, p[2].Y, wide, points, index);

  TRect inner = wide;
  InflateRectBy(inner, -1, -1);
  // Walking down from the old end means that points appended by the bridging are never compared
  // themselves. For (3,4) and (5,5) only (4,5) is new. Bridged pixels end up at the back, out of
  // curve order.
  for (int32_t i = points.Count() - 2; i >= 0; --i) {
    TPoint a = points.Get(i);
    TPoint b = points.Get(i + 1);
    int64_t gapX = std::llabs(int64_t(a.X) - b.X);
    int64_t gapY = std::llabs(int64_t(a.Y) - b.Y);
    if ((gapX > 1 || gapY > 1) && gapX <= 10 && gapY <= 10 &&
        (PointInRect(a, inner) || PointInRect(b, inner)))
      ClippedLineInto(a, b, wide, points, index);
  }
  KeepInside(points, clip);
}

void AACurvePoints(const TListPoint& control, const TRect& clip, TListPoint& points,
                   TListByte& coverage, double width, bool antiAlias) {
  TPoint p[3];
  if (!CurveControlPoints(control, 3, p, [&](const TPoint& from, const TPoint& to) {
        AALinePoints(from, to, clip, points, coverage, width, antiAlias);
      }))
    return;
  TArc arc;
  if (!ArcOf(p, arc)) {
    AALinePoints(p[0], p[2], clip, points, coverage, width, antiAlias);
    return;
  }
  points.Clear();
  coverage.Clear();
  int64_t k = Round(std::sqrt(arc.r) + arc.r / 10) + 32;
  // A tiny sweep would round to no segment at all; one segment keeps both ends.
  int64_t v = std::clamp<int64_t>(Round(std::fabs(arc.sweep) / 6 * double(k)), 1, 1000);
  // WidthCurve adds 0.1 back to widths up to 1, so width 1 is measured as 1.0 here but as 1.1 for
  // straight lines.
  double w = width - 0.1;
  double half, outer;
  WidthCurve(w, half, outer);
  std::vector<TPoint2d> line(static_cast<size_t>(v) + 1);
  for (int64_t j = 0; j <= v; ++j) {
    double angle = arc.start + double(j) * arc.sweep / double(v);
    line[size_t(j)] = TPoint2d{arc.cx + arc.r * std::cos(angle), arc.cy + arc.r * std::sin(angle)};
  }

  TRect box{p[0].X, p[0].Y, p[2].X, p[2].Y};
  for (const TPoint2d& q : line) ExtendBoundsByPoint(RoundPoint2d(q), box);
  int32_t grow = Round32(w);
  InflateRectBy(box, grow, grow);
  box = IntersectRects(box, clip);
  bool quick = 2 * w < arc.r;
  // Every pixel is visited once on a cleared list: keeping the larger coverage never applies.
  for (int64_t x = box.Left; x <= box.Right; ++x) {
    for (int64_t y = box.Top; y <= box.Bottom; ++y) {
      double ex = double(x) - arc.cx;
      double ey = double(y) - arc.cy;
      // A cheap test against the full circle spares most pixels the polyline distance. That
      // distance is still needed near the ring, since the arc may cover only part of it.
      if (quick && std::fabs(std::sqrt(ex * ex + ey * ey) - arc.r) > w) continue;
      if (!XYInRect(int32_t(x), int32_t(y), clip)) continue;
      AddPolylineCoverage(x, y, line, w, outer, points, coverage);
    }
  }
  if (!antiAlias) HardEdges(points, coverage);
}

void AAEllipsePoints(const TPoint& corner1, const TPoint& corner2, const TRect& clip,
                     TListPoint& points, TListByte& coverage, double width, bool antiAlias,
                     bool filled) {
  AAEllipsePointsBy(TEllipseMeasure::Scan, corner1, corner2, clip, points, coverage, width,
                    antiAlias, filled);
}

// Tests each pixel of the clipped box against an outline of n + 1 points, column by column.
// Corners may come in any order; if they share a column or row, a line is drawn, even when filled
// is set.
void AAEllipsePointsBy(TEllipseMeasure measure, const TPoint& corner1, const TPoint& corner2,
                       const TRect& clip, TListPoint& points, TListByte& coverage, double width,
                       bool antiAlias, bool filled) {
  if (corner1.X == corner2.X || corner1.Y == corner2.Y) {
    AALinePoints(corner1, corner2, clip, points, coverage, width, antiAlias);
    return;
  }
  points.Clear();
  coverage.Clear();
  double cx = (double(corner1.X) + corner2.X) / 2;
  double cy = (double(corner1.Y) + corner2.Y) / 2;
  double rx = std::fabs(double(corner1.X) - corner2.X) / 2;
  double ry = std::fabs(double(corner1.Y) - corner2.Y) / 2;
  double g = std::max(rx, ry);
  // A larger radius of 100 gives 10 + 32 + 10 = 52; the cap is 1000.
  int64_t n = std::min<int64_t>(Round(std::sqrt(g) + 32 + g / 10), 1000);
  double w = width - 0.1;
  double half, outer;
  WidthCurve(w, half, outer);
  TRect box = NormalizeRect(TRect{corner1.X, corner1.Y, corner2.X, corner2.Y});
  int32_t grow = Round32(w);
  InflateRectBy(box, grow, grow);

  const TEllipseOutline ellipse = MakeEllipseOutline(cx, cy, rx, ry, n + 1);
  int64_t left = box.Left, right = box.Right, top = box.Top, bottom = box.Bottom;
  CutRange(left, right, clip.Left, clip.Right);
  CutRange(top, bottom, clip.Top, clip.Bottom);
  // The scan is given the row range, so the cut to the clip must come first. Column then has to be
  // called for each x before Distance is asked about its rows.
  TEllipseDistanceScan scan(ellipse, top, bottom, w, measure);
  std::vector<TPoint> found;
  std::vector<uint8_t> values;
  // Every pixel is visited once on a cleared list: keeping the larger coverage never applies.
  for (int64_t x = left; x <= right; ++x) {
    scan.Column(x);
    for (int64_t y = top; y <= bottom; ++y) {
      double d = scan.Distance(y);
      uint8_t c = 0;
      // Negative distances lie inside the outline. A filled shape takes them at full coverage,
      // while its outer edge still fades by distance.
      if (filled && d < 0)
        c = 255;
      else if (std::fabs(d) < w)
        c = BoostedCoverage(std::fabs(d), outer);
      if (c != 0) {
        found.push_back(TPoint{int32_t(x), int32_t(y)});
        values.push_back(c);
      }
    }
  }
  // The lists grow by a fixed step; a filled shape holds many points, so they take them at once.
  points.SetCount(int32_t(found.size()));
  coverage.SetCount(int32_t(values.size()));
  // An empty vector may give a null pointer, which memcpy must not receive even for zero bytes.
  if (!found.empty()) {
    std::memcpy(points.Items(), found.data(), found.size() * sizeof(TPoint));
    std::memcpy(coverage.Items(), values.data(), values.size());
  }
  if (!antiAlias) HardEdges(points, coverage);
}

int32_t RoundRectCorner(const TRect& rect) {
  int64_t w = std::llabs(int64_t(rect.Right) - rect.Left);
  int64_t h = std::llabs(int64_t(rect.Bottom) - rect.Top);
  // Multiplying before dividing keeps precision: a shorter side of 5 gives 10 / 3 = 3, not 2. For
  // 30 by 12 the corner is 8.
  return static_cast<int32_t>(std::min(w, h) * 2 / 3);
}

void DrawRoundRect(TCanvas& canvas, const TRect& rect) {
  int32_t corner = RoundRectCorner(rect);
  canvas.RoundRect(rect.Left, rect.Top, rect.Right, rect.Bottom, corner, corner);
}

// Palette entry i is grey level i, so a pixel's byte is its brightness. BezierPoints relies on
// black reading back as 0. The caller owns the bitmap.
std::unique_ptr<TBitmap> NewGrayBitmap8() {
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetPixelFormat(pf8bit);
  std::vector<TColor> grey(256);
  for (int i = 0; i < 256; ++i) grey[size_t(i)] = RGB(uint8_t(i), uint8_t(i), uint8_t(i));
  bitmap->SetPalette(std::move(grey));
  return bitmap;
}
