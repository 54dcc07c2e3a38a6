/*
 * Checks the integer pixel maths behind lines, ellipses, rounded rectangles, outlines, polygons
 * and Bezier curves, with no bitmap involved. Boxes and clips are half-open, while a TSpan
 * includes both its Left and its Right column, so a box from 0 to 4 gives the span {0, 3}. Small
 * shapes are compared with literal results; larger ones are checked by rules such as symmetry, or
 * against a slower calculation done in the test. The outline test feeds ellipse spans into the
 * outline splitter, so a change in the spans can show up there too.
 */
#include "platform/CanvasGeometry.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

namespace {

// Returns the points of the line and, through first, the value CanvasLinePoints returns: the index
// that the first point kept by the clip has on the unclipped line.
std::vector<TPoint> Line(TPoint a, TPoint b, const TRect* clip = nullptr, int* first = nullptr) {
  std::vector<TPoint> pts;
  int f = CanvasLinePoints(a, b, pts, clip);
  if (first) *first = f;
  return pts;
}

TEST(CanvasGeometry, LinePointsLeaveOutTheEndPixel) {
  struct Case {
    TPoint a, b;
    std::vector<TPoint> expected;
  };
  // The longer axis advances one pixel per step and the other is rounded. From (0,0) to (3,1) the
  // rows are 0, 1/3 and 2/3, giving 0, 0, 1. The length is the larger of the two distances, 5 for
  // (0,0) to (1,5).
  const Case cases[] = {
      {{0, 0}, {0, 0}, {}},
      {{0, 0}, {4, 0}, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
      {{3, 2}, {3, -1}, {{3, 2}, {3, 1}, {3, 0}}},
      {{0, 0}, {3, 3}, {{0, 0}, {1, 1}, {2, 2}}},
      {{0, 0}, {3, 1}, {{0, 0}, {1, 0}, {2, 1}}},
      {{3, 1}, {0, 0}, {{3, 1}, {2, 1}, {1, 0}}},
      {{0, 0}, {4, 2}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},  // the tie at step 1 stays on row 0
      {{0, 0}, {1, 5}, {{0, 0}, {0, 1}, {0, 2}, {1, 3}, {1, 4}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Line(c.a, c.b), c.expected) << c.a.X << "," << c.a.Y << " -> " << c.b.X << "," << c.b.Y;
    EXPECT_EQ(CanvasLineLength(c.a, c.b), static_cast<int>(c.expected.size()));
  }
}

TEST(CanvasGeometry, ClippedLineMatchesTheUnclippedPixelsInsideTheClip) {
  const TRect clip{2, 1, 7, 4};
  const std::pair<TPoint, TPoint> lines[] = {
      {{-5, -3}, {20, 9}}, {{20, 9}, {-5, -3}}, {{4, -100}, {5, 100}}, {{0, 2}, {3, 2}},
      {{-20000, 0}, {20000, 3}}};
  // Clipping may only drop pixels, never move them. From (0,2) to (3,2) the pixels are x = 0, 1, 2
  // and the clip starts at column 2, so only (2,2) stays and first is 2.
  for (const auto& [a, b] : lines) {
    std::vector<TPoint> all = Line(a, b);
    std::vector<TPoint> inside;
    int expectedFirst = -1;
    for (size_t i = 0; i < all.size(); ++i) {
      const TPoint& p = all[i];
      if (p.X >= clip.Left && p.X < clip.Right && p.Y >= clip.Top && p.Y < clip.Bottom) {
        if (expectedFirst < 0) expectedFirst = static_cast<int>(i);
        inside.push_back(p);
      }
    }
    int first = -1;
    EXPECT_EQ(Line(a, b, &clip, &first), inside);
    // With no pixel inside the clip, the returned index is left unchecked.
    if (!inside.empty()) {
      EXPECT_EQ(first, expectedFirst);
    }
  }
}

TEST(CanvasGeometry, EllipseSpansTouchTheBoxAndAreSymmetric) {
  const TRect boxes[] = {{0, 0, 1, 1}, {0, 0, 2, 2}, {0, 0, 5, 3}, {3, 2, 24, 23},
                         {0, 0, 2, 100}, {10, 10, 0, 0}, {0, 0, 40, 7}};
  for (const TRect& r : boxes) {
    std::vector<TSpan> rows = CanvasEllipseSpans(r.Left, r.Top, r.Right, r.Bottom);
    // The box {10, 10, 0, 0} has its corners swapped, so the expected edges are put in order
    // before comparing.
    const int x1 = std::min(r.Left, r.Right), x2 = std::max(r.Left, r.Right);
    const int h = std::abs(r.Bottom - r.Top);
    ASSERT_EQ(static_cast<int>(rows.size()), h);
    // Both start values lie just outside the box, so the first row replaces them.
    int minL = x2, maxR = x1 - 1;
    for (int i = 0; i < h; ++i) {
      const TSpan& s = rows[static_cast<size_t>(i)];
      ASSERT_FALSE(s.Empty());
      EXPECT_EQ(s, rows[static_cast<size_t>(h - 1 - i)]);
      EXPECT_EQ(s.Left - x1, x2 - 1 - s.Right);
      minL = std::min(minL, s.Left);
      maxR = std::max(maxR, s.Right);
    }
    EXPECT_EQ(minL, x1);
    EXPECT_EQ(maxR, x2 - 1);
  }
  EXPECT_TRUE(CanvasEllipseSpans(0, 0, 0, 5).empty());
}

TEST(CanvasGeometry, SmallEllipseAndRoundRectShapes) {
  // 5 x 5 circle: a plus-like disc with the corners cut.
  std::vector<TSpan> circle = CanvasEllipseSpans(0, 0, 5, 5);
  std::vector<TSpan> expectedCircle = {{1, 3}, {0, 4}, {0, 4}, {0, 4}, {1, 3}};
  EXPECT_EQ(circle, expectedCircle);
  // Corners of 4 x 4 on a 10 x 6 box: the two top rows are inset, the middle rows full.
  std::vector<TSpan> rr = CanvasRoundRectSpans(0, 0, 10, 6, 4, 4);
  ASSERT_EQ(rr.size(), 6u);
  EXPECT_GT(rr[0].Left, 0);
  EXPECT_EQ(rr[0], rr[5]);
  // Rows 2 and 3 lie between the corners and reach both sides, columns 0 to 9 inclusive.
  EXPECT_EQ(rr[2], (TSpan{0, 9}));
  EXPECT_EQ(rr[3], (TSpan{0, 9}));
  // Corners of 0 or 1 give the plain rectangle.
  for (const TSpan& s : CanvasRoundRectSpans(0, 0, 4, 3, 1, 0)) EXPECT_EQ(s, (TSpan{0, 3}));
}

TEST(CanvasGeometry, OutlineIsTheBorderOfTheShape) {
  std::vector<TSpan> rows(4, TSpan{0, 4});  // a 5 x 4 rectangle
  std::vector<TSpan> left, right, inner;
  CanvasSplitOutline(rows, left, right, inner);
  // The top row is all border: left takes the whole row and right stays empty. In row 1 only the
  // end pixels, columns 0 and 4, are border, which leaves 1 to 3 as interior.
  EXPECT_EQ(left[0], (TSpan{0, 4}));
  EXPECT_TRUE(right[0].Empty());
  EXPECT_EQ(left[1], (TSpan{0, 0}));
  EXPECT_EQ(right[1], (TSpan{4, 4}));
  EXPECT_EQ(inner[1], (TSpan{1, 3}));
  EXPECT_TRUE(inner[3].Empty());

  // Every outline pixel of a circle has a 4-neighbour outside; every interior pixel has none.
  std::vector<TSpan> circle = CanvasEllipseSpans(0, 0, 15, 11);
  // The three vectors still hold the four rows of the rectangle, so the call has to replace their
  // contents with eleven new rows.
  CanvasSplitOutline(circle, left, right, inner);
  auto inShape = [&](int x, int y) {
    // The row is tested before circle is indexed, because border also asks about rows -1 and 11.
    return y >= 0 && y < static_cast<int>(circle.size()) && x >= circle[y].Left &&
           x <= circle[y].Right;
  };
  auto border = [&](int x, int y) {
    return !inShape(x - 1, y) || !inShape(x + 1, y) || !inShape(x, y - 1) || !inShape(x, y + 1);
  };
  for (int y = 0; y < 11; ++y) {
    for (int x = circle[y].Left; x <= circle[y].Right; ++x) {
      bool inOutline = (x >= left[y].Left && x <= left[y].Right) ||
                       (x >= right[y].Left && x <= right[y].Right);
      bool inInterior = x >= inner[y].Left && x <= inner[y].Right;
      // Each pixel of the shape belongs to exactly one part; a pixel in both or in neither fails
      // here.
      EXPECT_NE(inOutline, inInterior) << x << "," << y;
      EXPECT_EQ(inOutline, border(x, y)) << x << "," << y;
    }
  }
}

TEST(CanvasGeometry, PolygonSpansSamplePixelCentres) {
  // A 4 x 3 axis-aligned rectangle covers exactly columns 0..3 and rows 0..2.
  TPolygonRows rect = CanvasPolygonSpans({{0, 0}, {4, 0}, {4, 3}, {0, 3}});
  ASSERT_EQ(rect.Rows.size(), 3u);
  EXPECT_EQ(rect.Top, 0);
  for (const auto& row : rect.Rows) EXPECT_EQ(row, (std::vector<TSpan>{{0, 3}}));

  // Even-odd: the middle of a self-overlapping star-like shape (two overlapping squares drawn as
  // one path) is a hole.
  TPolygonRows ring = CanvasPolygonSpans(
      {{0, 0}, {6, 0}, {6, 6}, {0, 6}, {0, 0}, {2, 2}, {4, 2}, {4, 4}, {2, 4}, {2, 2}});
  ASSERT_EQ(ring.Rows.size(), 6u);
  // The centre line of row 3 is y = 3.5 and crosses edges at x = 0, 2, 4 and 6, so columns 0 to 1
  // and 4 to 5 are inside. The path goes from (0,0) to (2,2) and closes along the same line, so
  // that pair of crossings cancels out and leaves no mark.
  EXPECT_EQ(ring.Rows[3], (std::vector<TSpan>{{0, 1}, {4, 5}}));
  EXPECT_EQ(ring.Rows[0], (std::vector<TSpan>{{0, 5}}));

  const TRect clip{1, 1, 3, 2};
  TPolygonRows clipped = CanvasPolygonSpans({{0, 0}, {4, 0}, {4, 3}, {0, 3}}, &clip);
  // Top is the row of Rows[0], so it follows the clip and not the polygon.
  EXPECT_EQ(clipped.Top, 1);
  ASSERT_EQ(clipped.Rows.size(), 1u);
  EXPECT_EQ(clipped.Rows[0], (std::vector<TSpan>{{1, 2}}));
  EXPECT_TRUE(CanvasPolygonSpans({{0, 0}, {4, 4}}).Rows.empty());
}

TEST(CanvasGeometry, BezierPolylineRunsFromTheFirstToTheLastEndPoint) {
  std::vector<TPoint> line = CanvasBezierPolyline({{0, 0}, {3, 0}, {6, 0}, {9, 0}});
  EXPECT_EQ(line.front(), (TPoint{0, 0}));
  EXPECT_EQ(line.back(), (TPoint{9, 0}));
  for (const TPoint& p : line) EXPECT_EQ(p.Y, 0);

  std::vector<TPoint> curve =
      CanvasBezierPolyline({{0, 0}, {0, 20}, {20, 20}, {20, 0}, {20, -10}, {40, -10}, {40, 0}});
  EXPECT_EQ(curve.front(), (TPoint{0, 0}));
  EXPECT_EQ(curve.back(), (TPoint{40, 0}));
  EXPECT_NE(std::find(curve.begin(), curve.end(), TPoint{20, 0}), curve.end());
  // The two segments share (20,0), which must appear only once.
  for (size_t i = 1; i < curve.size(); ++i) EXPECT_FALSE(curve[i] == curve[i - 1]);
  // The top of the first arch lies at 3/4 of the control height.
  int maxY = 0;
  for (const TPoint& p : curve) maxY = std::max(maxY, p.Y);
  // Halfway along the first segment, y is 3/8 * 20 + 3/8 * 20 = 15. The second arch goes to
  // negative y and cannot raise the maximum.
  EXPECT_EQ(maxY, 15);
}

}  // namespace
