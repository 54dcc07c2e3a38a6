/*
 * Measures distances from a point to segments, polylines and polygons, fits circles and arcs, and
 * converts points to and from text. LineThrough2d supplies line coefficients whose sign tells the
 * side of the line: the segment distance solves for the perpendicular foot with them, and
 * ArcBy3Points takes its direction from them. The polyline and polygon distances are minima of the
 * segment distance over the edges. CircleBy3Points rests on Determinant3. Apart from
 * DecimalSeparator, which the parsing reads, the functions work on their arguments alone.
 */
#include "base/Geo2d.h"

#include <cmath>
#include <numbers>

#include "base/StrUtils.h"
#include "platform/SysUtils.h"

TPoint RoundPoint2d(const TPoint2d& p) { return TPoint{Round32(p.x), Round32(p.y)}; }

// The separator is ";" because StrToPoint2d takes both "," and "." as part of a number.
std::string Point2dToStr(const TPoint2d& p) { return FloatToStr(p.x) + ";" + FloatToStr(p.y); }

// With "." as DecimalSeparator, "1,5;2" becomes "1.5;2" and splits into the runs "1.5" and "2". A
// sign does not end a run, so "3-4" stays one run.
TPoint2d StrToPoint2d(const std::string& text) {
  std::string s = text;
  for (char& c : s)
    if (c == ',' || c == '.') c = DecimalSeparator;
  auto inRun = [](char c) {
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == ',';
  };
  // An exponent ("1E20", as Point2dToStr writes it) continues a run after a digit.
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  auto isExponent = [&](size_t i) {
    return (s[i] == 'E' || s[i] == 'e') && i > 0 && isDigit(s[i - 1]) && i + 1 < s.size() &&
           (isDigit(s[i + 1]) || s[i + 1] == '+' || s[i + 1] == '-');
  };
  std::string runs[2];
  // Declared outside the loop so that the second run is searched for where the first one ended.
  size_t i = 0;
  for (std::string& run : runs) {
    while (i < s.size() && !inRun(s[i])) ++i;
    while (i < s.size() && (inRun(s[i]) || (!run.empty() && isExponent(i)))) run += s[i++];
  }
  return TPoint2d{StrToFloat(runs[0]), StrToFloat(runs[1])};
}

double Distance2d(const TPoint2d& a, const TPoint2d& b) {
  double dx = b.x - a.x;
  double dy = b.y - a.y;
  return std::sqrt(dx * dx + dy * dy);
}

// From (0, 0) to (4, 0) this gives A = 0, B = 4, C = 0. The point (2, 3) then yields 12: positive
// means left of p1 to p2 with y pointing up, and 12 / sqrt(A² + B²) = 3 is its distance. The
// outputs are written for coincident points too, with A = B = 0.
bool LineThrough2d(const TPoint2d& p1, const TPoint2d& p2, double& A, double& B, double& C) {
  A = p1.y - p2.y;
  B = p2.x - p1.x;
  C = p1.x * p2.y - p2.x * p1.y;
  return p1 == p2;
}

namespace {

// Distance to the nearer end, used when the foot of the perpendicular is off the segment.
double NearerEnd(const TPoint2d& p, const TPoint2d& a, const TPoint2d& b) {
  return std::fmin(Distance2d(p, a), Distance2d(p, b));
}

}  // namespace

double DistanceToSegment2d(const TPoint2d& p, const TPoint2d& a, const TPoint2d& b) {
  double A, B, C;
  if (LineThrough2d(a, b, A, B, C)) return Distance2d(p, a);
  // The foot lies on the line and on its perpendicular through p.
  TPoint2d foot;
  // For a = (0, 0), b = (4, 0), p = (2, 3) the foot is (2, 0) and the result 12 / 4 = 3. For p =
  // (6, 3) the foot (6, 0) is off the segment, so the nearer end decides.
  if (SolveLinear2d(A, B, -C, B, -A, B * p.x - A * p.y, foot) == 0 &&
      IsBetween(a.x, b.x, foot.x) && IsBetween(a.y, b.y, foot.y))
    return std::fabs(A * p.x + B * p.y + C) / std::sqrt(A * A + B * B);
  return NearerEnd(p, a, b);
}

long double PointSegmentDistance(double px, double py, double x1, double y1, double x2, double y2,
                                 double A, double B, double C) {
  auto endDistance = [&](double ex, double ey) {
    long double dx = static_cast<long double>(px) - ex;
    long double dy = static_cast<long double>(py) - ey;
    return std::sqrt(dx * dx + dy * dy);
  };
  // Equal ends leave no direction, so there is no perpendicular to solve for.
  if (x1 == x2 && y1 == y2) return endDistance(x1, y1);
  long double a = A, b = B, c = C;
  long double fx, fy;
  if (SolveLinear2(a, b, -c, b, -a, b * px - a * py, fx, fy) == 0 &&
      IsBetween(x1, x2, static_cast<double>(fx)) && IsBetween(y1, y2, static_cast<double>(fy)))
    return std::fabs(a * px + b * py + c) / std::sqrt(a * a + b * b);
  return std::fmin(endDistance(x1, y1), endDistance(x2, y2));
}

double DistanceToPolyline2d(const TPoint2d& p, const TPoint2d* points, int count) {
  // HUGE_VAL exceeds any finite distance, so an empty polyline does not win when a caller takes a
  // minimum.
  if (count <= 0) return HUGE_VAL;
  if (count < 2) return Distance2d(p, points[0]);
  double best = HUGE_VAL;
  for (int i = 0; i + 1 < count; ++i)
    best = std::fmin(best, std::fabs(DistanceToSegment2d(p, points[i], points[i + 1])));
  return best;
}

double DistanceToPolygon2d(const TPoint2d& p, const TPoint2d* points, int count) {
  if (count <= 0) return HUGE_VAL;
  // The closing edge seeds the minimum. With one point it runs from that point to itself, the loop
  // does nothing, and the plain point distance remains.
  double best = DistanceToSegment2d(p, points[count - 1], points[0]);
  for (int i = 0; i + 1 < count; ++i)
    best = std::fmin(best, DistanceToSegment2d(p, points[i], points[i + 1]));
  // In the square 0..10 by 0..10, (5, 5) gives -5 and (12, 5) gives 2.
  return PointInPolygon2d(points, count, p.y, p.x) ? -best : best;
}

bool PointInPolygon2d(const TPoint2d* points, int count, double y, double x) {
  bool inside = false;
  for (int i = 0; i < count; ++i) {
    const TPoint2d& a = points[i];
    const TPoint2d& b = points[i + 1 < count ? i + 1 : 0];
    // An end exactly at y counts as not above, so a vertex shared by two edges is not counted
    // twice when the outline passes through that height. Horizontal edges fail the test, which
    // keeps b.y - a.y below from being 0.
    if ((a.y > y) != (b.y > y)) {
      double xAtY = a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y);
      // Counts crossings to the right of the point; an odd number means inside.
      if (xAtY > x) inside = !inside;
    }
  }
  return inside;
}

int CircleBy3Points(const TPoint2d& p1, const TPoint2d& p2, const TPoint2d& p3, double& cx,
                    double& cy, double& r) {
  if (p1 == p2 || p1 == p3 || p2 == p3) return 1;
  long double det = Determinant3(1, p1.x, p1.y, 1, p2.x, p2.y, 1, p3.x, p3.y);
  if (det == 0) return 1;
  // x² + y² + D·x + E·y + F = 0 through the three points, by Cramer's rule.
  long double s1 = -(static_cast<long double>(p1.x) * p1.x + static_cast<long double>(p1.y) * p1.y);
  long double s2 = -(static_cast<long double>(p2.x) * p2.x + static_cast<long double>(p2.y) * p2.y);
  long double s3 = -(static_cast<long double>(p3.x) * p3.x + static_cast<long double>(p3.y) * p3.y);
  // The unknowns F, D, E belong to the columns 1, x, y, and s1..s3 replace the column of the one
  // sought. For (1, 0), (0, 1), (-1, 0): det = 2, F = -1, D = E = 0, hence centre (0, 0) and r =
  // sqrt(4) / 2 = 1.
  long double F = Determinant3(s1, p1.x, p1.y, s2, p2.x, p2.y, s3, p3.x, p3.y) / det;
  long double D = Determinant3(1, s1, p1.y, 1, s2, p2.y, 1, s3, p3.y) / det;
  long double E = Determinant3(1, p1.x, s1, 1, p2.x, s2, 1, p3.x, s3) / det;
  cx = static_cast<double>(-D / 2);
  cy = static_cast<double>(-E / 2);
  r = static_cast<double>(std::sqrt(D * D + E * E - 4 * F) / 2);
  return 0;
}

// Law of cosines: sides 3, 4, 5 give 0, a right angle. d1 and d2 must not be 0.
double CosAngleAt(double d1, double d2, double d3) {
  return (d1 * d1 + d2 * d2 - d3 * d3) / (2 * d1 * d2);
}

// The numerator of CosAngleAt, whose sign is enough: positive for an acute angle, 0 for a right
// one, negative for an obtuse one.
double AngleSideTest(double d1, double d2, double d3) { return d1 * d1 + d2 * d2 - d3 * d3; }

int ArcBy3Points(const TPoint2d& p1, const TPoint2d& p2, const TPoint2d& p3, double& cx,
                 double& cy, double& r, double& start, double& sweep) {
  double ccx, ccy, rr;
  int result = CircleBy3Points(p1, p2, p3, ccx, ccy, rr);
  if (result != 0) return result;
  cx = ccx;
  cy = ccy;
  r = rr;
  TPoint2d centre{ccx, ccy};
  start = VectorAngle(p1.x - ccx, p1.y - ccy);
  double cosine = CosAngleAt(Distance2d(centre, p1), Distance2d(centre, p3), Distance2d(p1, p3));
  // Rounding can push the cosine slightly past ±1, where acos would return NaN.
  double s = cosine <= -1 ? std::numbers::pi : cosine >= 1 ? 0.0 : std::acos(cosine);
  // An acute angle at p2 means the arc through p2 is longer than a half circle. For (1, 0), (-1,
  // 0), (0, -1) the angle at the centre is π/2, and the sweep becomes 3π/2.
  if (AngleSideTest(Distance2d(p1, p2), Distance2d(p2, p3), Distance2d(p1, p3)) > 0)
    s = 2 * std::numbers::pi - s;
  double A, B, C;
  LineThrough2d(p1, p3, A, B, C);
  // With p2 left of the line from p1 to p3, the way through p2 runs towards decreasing angles.
  if (A * p2.x + B * p2.y + C > 0) s = -s;
  sweep = s;
  return 0;
}

void OffsetSegment2d(const TPoint2d& p1, const TPoint2d& p2, TPoint2d& q1, TPoint2d& q2,
                     double d) {
  constexpr double kHalfSqrt2 = 0.7071067811865;
  double dx = p2.x - p1.x;
  double dy = p2.y - p1.y;
  double ox, oy;
  // Coincident points also land here and move by (-d, 0), so the division by len never meets a
  // zero length. The axis-parallel branches need no rounding.
  if (dx == 0) {
    ox = dy > 0 ? d : -d;
    oy = 0;
  } else if (dy == 0) {
    ox = 0;
    oy = dx > 0 ? -d : d;
  } else if (std::fabs(dx) == std::fabs(dy)) {
    ox = dy > 0 ? d * kHalfSqrt2 : -d * kHalfSqrt2;
    oy = dx > 0 ? -d * kHalfSqrt2 : d * kHalfSqrt2;
  } else {
    double len = std::sqrt(dx * dx + dy * dy);
    // From (0, 0) to (3, 4) with d = 5 the shift is (4, -3).
    ox = d * dy / len;
    oy = -d * dx / len;
  }
  // The shift is already known here, so q1 may be p1 itself and q2 may be p2 itself.
  q1 = TPoint2d{p1.x + ox, p1.y + oy};
  q2 = TPoint2d{p2.x + ox, p2.y + oy};
}

double VectorAngle(double dx, double dy) {
  // The zero vector is caught here as well and gives π/2.
  if (dx == 0) return dy >= 0 ? std::numbers::pi / 2 : -std::numbers::pi / 2;
  if (dy == 0) return dx > 0 ? 0.0 : -std::numbers::pi;
  return std::atan2(dy, dx);
}

double VectorAngle(int32_t dx, int32_t dy) {
  // The casts select the double overload; without them this function would call itself.
  return VectorAngle(static_cast<double>(dx), static_cast<double>(dy));
}

long double Determinant3(long double a1, long double b1, long double c1, long double a2,
                         long double b2, long double c2, long double a3, long double b3,
                         long double c3) {
  return a1 * b2 * c3 + b1 * c2 * a3 + c1 * a2 * b3 - c1 * b2 * a3 - a1 * c2 * b3 - b1 * a2 * c3;
}

int SolveLinear2(long double a1, long double b1, long double c1, long double a2, long double b2,
                 long double c2, long double& x, long double& y) {
  // For x + y = 3 and x - y = 1: det = -2, detX = -4, detY = -2, so x = 2 and y = 1.
  long double det = a1 * b2 - a2 * b1;
  long double detX = c1 * b2 - c2 * b1;
  long double detY = a1 * c2 - a2 * c1;
  if (det == 0) return detX == 0 && detY == 0 ? 1 : 2;
  x = detX / det;
  y = detY / det;
  return 0;
}

int SolveLinear2d(double a1, double b1, double c1, double a2, double b2, double c2,
                  TPoint2d& solution) {
  double det = a1 * b2 - a2 * b1;
  double detX = c1 * b2 - c2 * b1;
  double detY = a1 * c2 - a2 * c1;
  if (det == 0) return detX == 0 && detY == 0 ? 1 : 2;
  solution.x = detX / det;
  solution.y = detY / det;
  return 0;
}
