/*
 * Pins the integer rectangle and point helpers to exact results, then the double-precision point,
 * line, polygon, circle and equation helpers. The tests share nothing but the value of pi and can
 * run in any order. Larger groups of cases sit in local tables whose rows hold input and expected
 * result, and a loop runs the helper on them and streams the input into the failure text. Integer
 * results are compared exactly, computed doubles mostly within a tolerance.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <string>

#include "base/Geo2d.h"
#include "base/Geometry.h"
#include "platform/Exceptions.h"

namespace {

constexpr double kPi = std::numbers::pi;

}  // namespace

// Rectangles and integer points

TEST(Geometry, RectBasics) {
  TRect r = MakeRect(0, 0, 10, 5);
  // Left and top edges belong to the rectangle, right and bottom do not: x runs from 0 to 9 and y
  // from 0 to 4, so (9, 4) is the last point inside.
  EXPECT_TRUE(PointInRect(MakePoint(0, 0), r));
  EXPECT_TRUE(PointInRect(MakePoint(9, 4), r));
  EXPECT_FALSE(PointInRect(MakePoint(10, 0), r));
  EXPECT_FALSE(XYInRect(0, 5, r));
  EXPECT_FALSE(XYInRect(-1, 0, r));

  TRect a = MakeRect(1, 2, 3, 4);
  // Both helpers change the rectangle in place, so the offset below starts from the inflated (0,
  // 0, 4, 6).
  InflateRectBy(a, 1, 2);
  EXPECT_EQ(a, MakeRect(0, 0, 4, 6));
  OffsetRectBy(a, -1, 5);
  EXPECT_EQ(a, MakeRect(-1, 5, 3, 11));
  // The axes are ordered independently: this row swaps both pairs, the next one just top and
  // bottom.
  EXPECT_EQ(NormalizeRect(MakeRect(5, 6, 1, 2)), MakeRect(1, 2, 5, 6));
  EXPECT_EQ(NormalizeRect(MakeRect(1, 6, 5, 2)), MakeRect(1, 2, 5, 6));
  // The inclusive form names the last column and row inside, one less than the exclusive right and
  // bottom.
  EXPECT_EQ(RectToInclusive(r), MakeRect(0, 0, 9, 4));
  EXPECT_EQ(RectWidth(MakeRect(2, 3, 7, 11)), 5);
  EXPECT_EQ(RectHeight(MakeRect(2, 3, 7, 11)), 8);
  // The width is plain right minus left, 2 - 7 = -5; a reversed rectangle is not normalized first.
  EXPECT_EQ(RectWidth(MakeRect(7, 0, 2, 0)), -5);
}

TEST(Geometry, BoundsFromPointsAndRects) {
  TRect b = MakeRect(5, 5, 5, 5);
  // The bounds take the point's own coordinates without adding one, so right and bottom are
  // inclusive here: (2, 9) moves the bottom to 9, not 10.
  ExtendBoundsByPoint(MakePoint(2, 9), b);
  EXPECT_EQ(b, MakeRect(2, 5, 5, 9));
  ExtendBoundsByPoint(MakePoint(7, 1), b);
  EXPECT_EQ(b, MakeRect(2, 1, 7, 9));
  ExtendBoundsByPoint(MakePoint(3, 3), b);
  EXPECT_EQ(b, MakeRect(2, 1, 7, 9));

  // Inputs of either orientation.
  EXPECT_EQ(BoundsOfRects(MakeRect(10, 20, 0, 5), MakeRect(3, 30, 4, 25)), MakeRect(0, 5, 10, 30));
}

TEST(Geometry, CenterAndClamp) {
  // The left edge is (0 + 10 - 4) / 2 = 3 and the top (0 + 10 - 6) / 2 = 2; the size is then added
  // to get right and bottom.
  EXPECT_EQ(CenterRectIn(MakeRect(0, 0, 10, 10), 4, 6), MakeRect(3, 2, 7, 8));
  // A size larger than the outer rectangle sticks out on both sides: (0 + 4 - 7) / 2 truncates
  // from -1.5 to -1.
  EXPECT_EQ(CenterRectIn(MakeRect(0, 0, 4, 4), 7, 7), MakeRect(-1, -1, 6, 6));
  // Division truncates toward zero: -5 div 2 is -2.
  EXPECT_EQ(CenterRectIn(MakeRect(-5, -5, 0, 0), 0, 0), MakeRect(-2, -2, -2, -2));
  // The sum of the left and right edges exceeds 32 bits here, so the halving has to be done in a
  // wider type to reach INT32_MAX - 7.
  EXPECT_EQ(CenterRectIn(MakeRect(INT32_MAX - 10, 0, INT32_MAX, 10), 4, 4),
            MakeRect(INT32_MAX - 7, 3, INT32_MAX - 3, 7));

  // Edges are clamped one by one into the second rectangle's range: -3 becomes 0, 120 becomes 100
  // and 40 becomes 30.
  EXPECT_EQ(ClampRectToSize(MakeRect(-3, 5, 120, 40), MakeRect(0, 0, 100, 30)),
            MakeRect(0, 5, 100, 30));
  // A rectangle wholly outside collapses to an empty one at the corner instead of keeping its
  // size.
  EXPECT_EQ(ClampRectToSize(MakeRect(-1, -2, -3, -4), MakeRect(0, 0, 100, 30)), MakeRect(0, 0, 0, 0));
}

TEST(Geometry, FitAspectRectTable) {
  // The ratio a:b is width to height. The 16:9 row gives a height of 56.25 in a 100 square, so the
  // edges 21.875 and 78.125 round to 22 and 78. A zero ratio part or an empty outer rectangle
  // returns the outer one unchanged.
  struct Case {
    TRect outer;
    int a, b;
    TRect expect;
  } cases[] = {
      {{0, 0, 100, 50}, 1, 1, {25, 0, 75, 50}},
      {{0, 0, 100, 50}, 0, 1, {0, 0, 100, 50}},
      {{0, 0, 100, 50}, 1, 0, {0, 0, 100, 50}},
      {{0, 0, 0, 50}, 1, 1, {0, 0, 0, 50}},
      {{0, 0, 101, 50}, 1, 1, {26, 0, 76, 50}},  // 25.5 and 75.5 round to even
      {{0, 0, 50, 100}, 1, 1, {0, 25, 50, 75}},
      {{10, 20, 110, 70}, 2, 1, {10, 20, 110, 70}},
      {{0, 0, 100, 100}, 16, 9, {0, 22, 100, 78}},
      {{-50, -50, 50, 50}, 1, 2, {-25, -50, 25, 50}},
  };
  for (const Case& c : cases) {
    TRect r = FitAspectRect(c.outer, c.a, c.b);
    EXPECT_EQ(r, c.expect) << c.outer.Left << "," << c.outer.Top << "," << c.outer.Right << ","
                           << c.outer.Bottom << " at " << c.a << ":" << c.b << " gave " << r.Left
                           << "," << r.Top << "," << r.Right << "," << r.Bottom;
  }
}

TEST(Geometry, ConstrainToDiagonalTable) {
  // Both axes take the longer of the two distances, each with its own sign: from (10, 10) to (13,
  // 5) the distances are 3 and -5, so x becomes 10 + 5 = 15. An axis that did not move stays put,
  // which is why (10, 20) remains vertical.
  struct Case {
    TPoint start, end, expect;
  } cases[] = {
      {{10, 10}, {13, 5}, {15, 5}},  {{10, 10}, {10, 20}, {10, 20}}, {{10, 10}, {6, 8}, {6, 6}},
      {{5, 5}, {7, -1}, {11, -1}},   {{0, 0}, {0, 0}, {0, 0}},       {{0, 0}, {-3, 3}, {-3, 3}},
  };
  for (const Case& c : cases) {
    TPoint p = ConstrainToDiagonal(c.start, c.end);
    EXPECT_EQ(p, c.expect) << c.end.X << "," << c.end.Y << " gave " << p.X << "," << p.Y;
  }
}

// Double points

TEST(Geo2d, RoundingAndText) {
  // Halves round to the even neighbour: 0.5 gives 0, 1.5 gives 2 and, below, 2.5 gives 2.
  EXPECT_EQ(RoundPoint2d(Point2d(0.5, 1.5)), MakePoint(0, 2));
  EXPECT_EQ(RoundPoint2d(Point2d(2.5, -0.5)), MakePoint(2, 0));
  EXPECT_EQ(RoundPoint2d(Point2d(-1.5, 2.4999)), MakePoint(-2, 2));

  EXPECT_EQ(Point2dToStr(Point2d(1.5, -2)), "1.5;-2");
  EXPECT_EQ(Point2dToStr(Point2d(1e20, 1e-5)), "1E20;1E-5");
  // The text carries at most 15 significant digits, so a third loses its tail and would not read
  // back equal.
  EXPECT_EQ(Point2dToStr(Point2d(0.1, 1.0 / 3)), "0.1;0.333333333333333");

  // The reader takes a comma as a decimal sign and skips other text around the numbers. An "e"
  // without digits on both sides is no exponent, so "e1;2e" reads as 1 and 2.
  struct Case {
    const char* text;
    double x, y;
  } cases[] = {{"1.5;-2", 1.5, -2},       {"1,5;2,25", 1.5, 2.25}, {"x=3 y=-4.5", 3, -4.5},
               {"(7; +8)", 7, 8},         {"1E20;-2.5e-7", 1e20, -2.5e-7}, {"e1;2e", 1, 2},
               {"1e;5", 1, 5}};
  for (const Case& c : cases) {
    TPoint2d p = StrToPoint2d(c.text);
    EXPECT_EQ(p.x, c.x) << c.text;
    EXPECT_EQ(p.y, c.y) << c.text;
  }
  // Two well-formed numbers are required. "7 , 8" fails because its comma counts as part of a
  // number, not as the separator.
  for (const char* bad : {"", "5", "+-;1", "1.2.3;4", "a;b", "7 , 8"})
    EXPECT_THROW(StrToPoint2d(bad), EConvertError) << bad;

  // These values fit in 15 digits, so the round trip must be exact.
  for (TPoint2d p : {Point2d(1.5, -2.25), Point2d(1e20, -1e-7), Point2d(0, 123456.75)})
    EXPECT_EQ(StrToPoint2d(Point2dToStr(p)), p);
}

TEST(Geo2d, VectorAngleSpecialCases) {
  // Angles are in radians. Two results are conventions to keep: the zero vector gives pi/2, and
  // the negative x axis gives -pi.
  struct Case {
    int dx, dy;
    double angle;
  } cases[] = {{0, 0, kPi / 2},       {0, 5, kPi / 2},       {0, -1, -kPi / 2},
               {-3, 0, -kPi},         {3, 0, 0},             {1, 1, kPi / 4},
               {-1, -1, -3 * kPi / 4}, {-1, 1, 3 * kPi / 4}};
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(VectorAngle(c.dx, c.dy), c.angle) << c.dx << "," << c.dy;
    // The casts select the overload for doubles, which must agree with the integer one.
    EXPECT_DOUBLE_EQ(VectorAngle(static_cast<double>(c.dx), static_cast<double>(c.dy)), c.angle)
        << c.dx << "," << c.dy;
  }
  EXPECT_EQ(VectorAngle(-2.0, 0.0), -kPi);  // atan2 would give +π
  EXPECT_EQ(VectorAngle(-0.0, -1.0), -kPi / 2);
}

TEST(Geo2d, OffsetSegmentTable) {
  // The shortened constant matters: EXPECT_DOUBLE_EQ allows 4 units in the last place, while the
  // full root of one half differs by about 5e-14 and would fail the diagonal rows.
  const double k = 2 * 0.7071067811865;
  // For a unit direction (ux, uy) the shift is 2 * (uy, -ux): the segment to (3, 4) has direction
  // (0.6, 0.8) and moves by (1.6, -1.2). A segment of no length has no direction and moves by (-2,
  // 0).
  struct Case {
    TPoint2d p1, p2;
    double ox, oy;
  } cases[] = {
      {{0, 0}, {10, 0}, 0, -2},  {{10, 0}, {0, 0}, 0, 2},   {{0, 0}, {0, 5}, 2, 0},
      {{0, 0}, {0, -5}, -2, 0},  {{3, 3}, {3, 3}, -2, 0},   {{0, 0}, {4, 4}, k, -k},
      {{0, 0}, {-4, 4}, k, k},   {{0, 0}, {-4, -4}, -k, k}, {{0, 0}, {3, 4}, 1.6, -1.2},
  };
  for (const Case& c : cases) {
    TPoint2d q1, q2;
    OffsetSegment2d(c.p1, c.p2, q1, q2, 2);
    EXPECT_DOUBLE_EQ(q1.x, c.p1.x + c.ox) << c.p2.x << "," << c.p2.y;
    EXPECT_DOUBLE_EQ(q1.y, c.p1.y + c.oy) << c.p2.x << "," << c.p2.y;
    EXPECT_DOUBLE_EQ(q2.x, c.p2.x + c.ox) << c.p2.x << "," << c.p2.y;
    EXPECT_DOUBLE_EQ(q2.y, c.p2.y + c.oy) << c.p2.x << "," << c.p2.y;
  }
}

TEST(Geo2d, LinesAndSegmentDistances) {
  double A, B, C;
  // The result is true for coinciding points, not for success. The coefficients satisfy A*x + B*y
  // + C = 0: for (1, 2), -4 + 6 - 2 = 0.
  EXPECT_FALSE(LineThrough2d(Point2d(1, 2), Point2d(4, 6), A, B, C));
  EXPECT_EQ(A, -4);
  EXPECT_EQ(B, 3);
  EXPECT_EQ(C, -2);
  EXPECT_TRUE(LineThrough2d(Point2d(1, 2), Point2d(1, 2), A, B, C));
  EXPECT_EQ(Distance2d(Point2d(0, 0), Point2d(3, 4)), 5);

  // The last row's point lies on the line through a and b but past b, so its distance shows that
  // the foot is held within the segment.
  struct Case {
    TPoint2d p, a, b;
    double d;
  } cases[] = {
      {{5, 3}, {0, 0}, {10, 0}, 3},           // foot inside
      {{-3, 4}, {0, 0}, {10, 0}, 5},          // beyond a
      {{13, -4}, {0, 0}, {10, 0}, 5},         // beyond b
      {{4, 5}, {1, 1}, {1, 1}, 5},            // a point segment
      {{2, 5}, {0, 0}, {0, 10}, 2},           // vertical at x = 0
      {{0, 4}, {0, 0}, {4, 4}, 2 * std::sqrt(2.0)},
      {{7, 7}, {0, 0}, {4, 4}, 3 * std::sqrt(2.0)},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(DistanceToSegment2d(c.p, c.a, c.b), c.d, 1e-12) << c.p.x << "," << c.p.y;
    // PointSegmentDistance expects the coefficients of the same segment, so they are recomputed
    // for each row. The point segment makes this call return true, which is ignored: the distance
    // must still be 5.
    LineThrough2d(c.a, c.b, A, B, C);
    EXPECT_NEAR(static_cast<double>(PointSegmentDistance(c.p.x, c.p.y, c.a.x, c.a.y, c.b.x, c.b.y,
                                                         A, B, C)),
                c.d, 1e-12)
        << c.p.x << "," << c.p.y;
  }

  const TPoint2d line[] = {{0, 0}, {10, 0}, {10, 10}};
  EXPECT_NEAR(DistanceToPolyline2d(Point2d(5, 2), line, 3), 2, 1e-12);
  EXPECT_NEAR(DistanceToPolyline2d(Point2d(12, 5), line, 3), 2, 1e-12);
  // With one vertex the distance is to that point; with none it is infinite, so a search for the
  // nearest line passes it over.
  EXPECT_NEAR(DistanceToPolyline2d(Point2d(3, 4), line, 1), 5, 1e-12);
  EXPECT_TRUE(std::isinf(DistanceToPolyline2d(Point2d(3, 4), line, 0)));
}

TEST(Geo2d, PolygonInsideTestAndSignedDistance) {
  const TPoint2d square[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  // The coordinates come as y, then x. Of two opposite edges one counts as inside, so adjoining
  // polygons do not both claim a point on their common edge.
  EXPECT_TRUE(PointInPolygon2d(square, 4, 0.5, 0.5));
  EXPECT_FALSE(PointInPolygon2d(square, 4, 0.5, 1));  // right edge
  EXPECT_TRUE(PointInPolygon2d(square, 4, 0.5, 0));   // left edge
  EXPECT_TRUE(PointInPolygon2d(square, 4, 0, 0.5));   // first row in, last row out
  EXPECT_FALSE(PointInPolygon2d(square, 4, 1, 0.5));
  const TPoint2d wide[] = {{0, 0}, {4, 0}, {4, 1}, {0, 1}};
  // A square cannot reveal swapped arguments; this 4 by 1 shape does.
  EXPECT_TRUE(PointInPolygon2d(wide, 4, /*y=*/0.5, /*x=*/3));
  EXPECT_FALSE(PointInPolygon2d(wide, 4, /*y=*/3, /*x=*/0.5));

  const TPoint2d box[] = {{0, 0}, {2, 0}, {2, 2}, {0, 2}};
  // Inside the polygon the distance is negative, growing in size towards the middle.
  EXPECT_NEAR(DistanceToPolygon2d(Point2d(1, 1), box, 4), -1, 1e-12);
  EXPECT_NEAR(DistanceToPolygon2d(Point2d(1, 0.5), box, 4), -0.5, 1e-12);
  EXPECT_NEAR(DistanceToPolygon2d(Point2d(3, 1), box, 4), 1, 1e-12);
  EXPECT_NEAR(DistanceToPolygon2d(Point2d(3, 3), box, 4), std::sqrt(2.0), 1e-12);
  // With three vertices the box becomes a triangle closed by the diagonal from (2, 2) to (0, 0),
  // and (0, 1) lies outside it.
  EXPECT_NEAR(DistanceToPolygon2d(Point2d(0, 1), box, 3), std::sqrt(0.5), 1e-12);  // closing edge
  EXPECT_NEAR(DistanceToPolygon2d(Point2d(3, 4), box, 1), 5, 1e-12);
  EXPECT_TRUE(std::isinf(DistanceToPolygon2d(Point2d(3, 4), box, 0)));
}

TEST(Geo2d, CircleThroughThreePoints) {
  // The value -7 marks outputs nobody has written.
  double cx = -7, cy = -7, r = -7;
  EXPECT_EQ(CircleBy3Points(Point2d(0, 0), Point2d(2, 0), Point2d(0, 2), cx, cy, r), 0);
  EXPECT_NEAR(cx, 1, 1e-12);
  EXPECT_NEAR(cy, 1, 1e-12);
  EXPECT_NEAR(r, std::sqrt(2.0), 1e-12);

  // Points on one line, or two equal ones, define no circle: both functions return 1 and leave
  // their outputs alone.
  for (auto pts : {std::array<TPoint2d, 3>{{{0, 0}, {1, 1}, {2, 2}}},
                   std::array<TPoint2d, 3>{{{1, 1}, {1, 1}, {3, 4}}},
                   std::array<TPoint2d, 3>{{{1, 1}, {3, 4}, {1, 1}}}}) {
    double x = -7, y = -7, rr = -7, start = -7, sweep = -7;
    EXPECT_EQ(CircleBy3Points(pts[0], pts[1], pts[2], x, y, rr), 1);
    EXPECT_EQ(ArcBy3Points(pts[0], pts[1], pts[2], x, y, rr, start, sweep), 1);
    EXPECT_EQ(x, -7);
    EXPECT_EQ(y, -7);
    EXPECT_EQ(rr, -7);
    EXPECT_EQ(start, -7);
    EXPECT_EQ(sweep, -7);
  }
}

TEST(Geo2d, ArcThroughThreePoints) {
  const double h = 10 * std::sqrt(0.5);
  // The sweep is signed and runs from p1 through p2 to p3. Rows one and two share their ends:
  // passing (h, h) takes pi/2, passing the far side takes pi/2 - 2*pi = -3*pi/2.
  struct Case {
    TPoint2d p1, p2, p3;
    double start, sweep;
  } cases[] = {
      {{10, 0}, {h, h}, {0, 10}, 0, kPi / 2},          // p2 on the minor arc
      {{10, 0}, {-h, -h}, {0, 10}, 0, -3 * kPi / 2},   // p2 on the major arc, other side
      {{10, 0}, {0, 10}, {-10, 0}, 0, kPi},            // half circle
      {{10, 0}, {0, -10}, {-10, 0}, 0, -kPi},          // mirrored across the chord
      {{0, -10}, {10, 0}, {0, 10}, -kPi / 2, kPi},
  };
  for (const Case& c : cases) {
    double cx, cy, r, start, sweep;
    // The outputs are uninitialized, so a failed call has to end the test before they are
    // compared.
    ASSERT_EQ(ArcBy3Points(c.p1, c.p2, c.p3, cx, cy, r, start, sweep), 0);
    EXPECT_NEAR(cx, 0, 1e-9);
    EXPECT_NEAR(cy, 0, 1e-9);
    EXPECT_NEAR(r, 10, 1e-9);
    EXPECT_NEAR(start, c.start, 1e-9) << c.p2.x << "," << c.p2.y;
    EXPECT_NEAR(sweep, c.sweep, 1e-9) << c.p2.x << "," << c.p2.y;
  }
  // The third side is the one opposite the angle: (9 + 16 - 25) / (2 * 3 * 4) = 0, a right angle.
  // AngleSideTest matches the numerator alone, 1 + 1 - 1 = 1 for equal sides.
  EXPECT_DOUBLE_EQ(CosAngleAt(3, 4, 5), 0);
  EXPECT_DOUBLE_EQ(CosAngleAt(1, 1, 1), 0.5);
  EXPECT_DOUBLE_EQ(AngleSideTest(3, 4, 5), 0);
  EXPECT_DOUBLE_EQ(AngleSideTest(1, 1, 1), 1);
}

TEST(Geo2d, LinearSystems) {
  // Expanded along the first row: 2 * (3*2 - 2*1) + 1 * (1*1 - 3*1) = 8 - 2 = 6.
  EXPECT_EQ(Determinant3(2, 0, 1, 1, 3, 2, 1, 1, 2), 6);
  EXPECT_EQ(Determinant3(1, 0, 0, 0, 1, 0, 0, 0, 1), 1);
  EXPECT_EQ(Determinant3(1, 2, 3, 2, 4, 6, 0, 1, 5), 0);

  // A row stands for a1*x + b1*y = c1 and a2*x + b2*y = c2. The result is 0 for one solution, 1
  // for dependent equations and 2 for contradicting ones.
  struct Case {
    double a1, b1, c1, a2, b2, c2;
    int result;
    double x, y;
  } cases[] = {
      {1, 1, 3, 1, -1, 1, 0, 2, 1},
      {2, 0, 4, 0, 4, -2, 0, 2, -0.5},
      {1, 1, 2, 2, 2, 4, 1, -7, -7},  // dependent: untouched
      {1, 1, 2, 2, 2, 5, 2, -7, -7},  // inconsistent: untouched
      {0, 0, 0, 0, 0, 0, 1, -7, -7},
  };
  for (const Case& c : cases) {
    long double x = -7, y = -7;
    EXPECT_EQ(SolveLinear2(c.a1, c.b1, c.c1, c.a2, c.b2, c.c2, x, y), c.result);
    EXPECT_EQ(static_cast<double>(x), c.x);
    EXPECT_EQ(static_cast<double>(y), c.y);
    TPoint2d p{-7, -7};
    EXPECT_EQ(SolveLinear2d(c.a1, c.b1, c.c1, c.a2, c.b2, c.c2, p), c.result);
    EXPECT_EQ(p, Point2d(c.x, c.y));
  }
}
