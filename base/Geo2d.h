// Plane geometry on points of two doubles: distances, circles and arcs through three points,
// sideways offsets, angles and small linear systems.
#pragma once

#include <string>

#include "platform/Types.h"

struct TPoint2d {
  double x = 0.0;
  double y = 0.0;
  friend bool operator==(const TPoint2d&, const TPoint2d&) = default;
};

inline TPoint2d Point2d(double x, double y) { return TPoint2d{x, y}; }

// Each coordinate rounded half to even.
TPoint RoundPoint2d(const TPoint2d& p);
// "x;y" in the general float text (up to 15 significant digits).
std::string Point2dToStr(const TPoint2d& p);
// Every "," and "." is taken as the decimal separator; the first two runs of characters from
// "0123456789+-.," (with an exponent such as "E20" after a digit) are x and y. Raises
// EConvertError on a missing or malformed number.
TPoint2d StrToPoint2d(const std::string& text);

double Distance2d(const TPoint2d& a, const TPoint2d& b);

// The line A·x + B·y + C = 0 through p1 and p2; true when the points coincide.
bool LineThrough2d(const TPoint2d& p1, const TPoint2d& p2, double& A, double& B, double& C);

// Distance from p to the segment a–b.
double DistanceToSegment2d(const TPoint2d& p, const TPoint2d& a, const TPoint2d& b);
// The same measure for the point (px, py) and the segment (x1, y1)–(x2, y2) whose line has the
// coefficients A, B, C (as LineThrough2d gives them); computed in extended precision.
long double PointSegmentDistance(double px, double py, double x1, double y1, double x2, double y2,
                                 double A, double B, double C);

// count < 2: distance to points[0]; else the smallest distance to the consecutive segments.
double DistanceToPolyline2d(const TPoint2d& p, const TPoint2d* points, int count);
// Smallest distance to the edges including the closing one, negative inside (count >= 2;
// fewer points give the distance to the first point, or 0 when there is none).
double DistanceToPolygon2d(const TPoint2d& p, const TPoint2d* points, int count);
// Even-odd rule; note that y comes before x.
bool PointInPolygon2d(const TPoint2d* points, int count, double y, double x);

// 0 with the circle through the three points; 1 (outputs untouched) when two points coincide
// or the points are collinear.
int CircleBy3Points(const TPoint2d& p1, const TPoint2d& p2, const TPoint2d& p3, double& cx,
                    double& cy, double& r);
// The arc from p1 through p2 to p3: centre, radius, start angle and signed sweep in radians.
// Returns what CircleBy3Points returns; the outputs are untouched when it is not 0.
int ArcBy3Points(const TPoint2d& p1, const TPoint2d& p2, const TPoint2d& p3, double& cx,
                 double& cy, double& r, double& start, double& sweep);
// Triangle measures with sides d1, d2 meeting at the angle and d3 opposite it.
double CosAngleAt(double d1, double d2, double d3);
double AngleSideTest(double d1, double d2, double d3);

// Both ends of p1–p2 moved sideways by d × (dy, -dx) / length, where (dx, dy) = p2 - p1.
void OffsetSegment2d(const TPoint2d& p1, const TPoint2d& p2, TPoint2d& q1, TPoint2d& q2,
                     double d);

// atan2(dy, dx), except that dx = 0 gives π/2 (dy >= 0) or -π/2, and dy = 0 with dx < 0
// gives -π.
double VectorAngle(int32_t dx, int32_t dy);
double VectorAngle(double dx, double dy);

// 3×3 determinant of the rows (a1 b1 c1), (a2 b2 c2), (a3 b3 c3).
long double Determinant3(long double a1, long double b1, long double c1, long double a2,
                         long double b2, long double c2, long double a3, long double b3,
                         long double c3);
// The system a1·x + b1·y = c1, a2·x + b2·y = c2 by Cramer's rule: 0 with the solution,
// 1 when there are infinitely many solutions, 2 when there is none (x, y untouched then).
int SolveLinear2(long double a1, long double b1, long double c1, long double a2, long double b2,
                 long double c2, long double& x, long double& y);
int SolveLinear2d(double a1, double b1, double c1, double a2, double b2, double c2,
                  TPoint2d& solution);
