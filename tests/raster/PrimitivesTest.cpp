/*
 * Checks the point generators behind the drawing tools: lines, spray, stamps, Bezier curves, arcs
 * and ellipses, with hard or soft edges. They write into a TListPoint, and the anti-aliased ones
 * into a TListByte in step with it, where entry i is the coverage of point i. Small shapes are
 * compared as text, order included. Larger ones are checked by properties such as symmetry,
 * connection, or agreement with a simpler routine. Some calls add to a list and others replace it,
 * so many tests start with a point already held.
 */
#include "raster/Primitives.h"

#include <cmath>
#include <initializer_list>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/Lists.h"
#include "platform/Graphics.h"

namespace {

// "x,y" per point, or "x,y:c" with coverage, separated by blanks.
std::string Text(const TListPoint& points, const TListByte* coverage = nullptr) {
  // The order of the list is kept, so comparing two texts compares the order of the points as
  // well.
  std::string s;
  for (int32_t i = 0; i < points.Count(); ++i) {
    if (i > 0) s += ' ';
    s += std::to_string(points.Get(i).X) + ',' + std::to_string(points.Get(i).Y);
    if (coverage != nullptr) s += ':' + std::to_string(coverage->Get(i));
  }
  return s;
}

// Lists filled in place (the lists cannot be copied).
struct PointList : TListPoint {
  PointList(std::initializer_list<TPoint> items) {
    for (const TPoint& p : items) Add(p);
  }
  explicit PointList(const std::vector<TPoint>& items) {
    for (const TPoint& p : items) Add(p);
  }
};

// Takes int so that plain numbers can be listed in braces. Values have to lie from 0 to 255, or
// the cast cuts them.
struct ByteList : TListByte {
  ByteList(std::initializer_list<int> items) {
    for (int v : items) Add(uint8_t(v));
  }
};

// The point set of an anti-aliased list with the hard-edge rule applied by hand.
std::string HardEdged(const TListPoint& points, const TListByte& coverage) {
  // Coverage below 80 drops the point and the rest becomes 255. The order is kept, so a routine
  // has to drop points without rearranging the others.
  TListPoint kept;
  TListByte full;
  for (int32_t i = 0; i < points.Count(); ++i) {
    if (coverage.Get(i) < 80) continue;
    kept.Add(points.Get(i));
    full.Add(255);
  }
  return Text(kept, &full);
}

// No point twice, none outside the clip.
void ExpectDistinctInside(const TListPoint& points, const TRect& clip) {
  std::set<std::pair<int, int>> seen;
  for (int32_t i = 0; i < points.Count(); ++i) {
    TPoint p = points.Get(i);
    // insert reports false for a pair already in the set, which means a repeated point.
    EXPECT_TRUE(seen.insert({p.X, p.Y}).second) << "repeated " << p.X << "," << p.Y;
    EXPECT_TRUE(p.X >= clip.Left && p.X < clip.Right && p.Y >= clip.Top && p.Y < clip.Bottom)
        << "outside " << p.X << "," << p.Y;
  }
}

// Every point reachable from `from` through 8-neighbours, and `to` among them.
void ExpectConnected(const TListPoint& points, TPoint from, TPoint to) {
  // A flood fill from the first point: it starts there and spreads to listed neighbours until none
  // is new. If it reaches fewer points than the list holds, the line has a gap.
  std::set<std::pair<int, int>> all, reached;
  for (int32_t i = 0; i < points.Count(); ++i) all.insert({points.Get(i).X, points.Get(i).Y});
  // A failed ASSERT leaves this helper only, and the calling test goes on.
  ASSERT_TRUE(all.count({from.X, from.Y}));
  std::vector<std::pair<int, int>> todo{{from.X, from.Y}};
  reached.insert(todo[0]);
  while (!todo.empty()) {
    // The pair is copied before pop_back, since a reference to it would dangle afterwards.
    auto [x, y] = todo.back();
    todo.pop_back();
    for (int dx = -1; dx <= 1; ++dx)
      for (int dy = -1; dy <= 1; ++dy)
        if (all.count({x + dx, y + dy}) && reached.insert({x + dx, y + dy}).second)
          todo.push_back({x + dx, y + dy});
  }
  EXPECT_EQ(reached.size(), all.size()) << Text(points);
  EXPECT_TRUE(reached.count({to.X, to.Y})) << Text(points);
}

TEST(PrimitivesCoverageTest, WidthCurveTable) {
  // The first argument is changed in place. Widths 0.5 and 1.0 gain 0.1 and the others stay; half
  // is half of the adjusted width. For the rows up to 1.5, outer is the adjusted width plus 1, as
  // in 1.1 + 1 = 2.1.
  struct Case {
    double width, adjusted, half, outer;
  } cases[] = {
      {1.0, 1.1, 0.55, 2.1},  {0.5, 0.6, 0.3, 1.6},     {1.5, 1.5, 0.75, 2.5},
      {2.0, 2.0, 1.0, 3.15},  {3.0, 3.0, 1.5, 3.95},    {6.0, 6.0, 3.0, 7.275},
      {19.0, 19.0, 9.5, 20.15}, {21.0, 21.0, 10.5, 22.15},
  };
  for (const Case& c : cases) {
    // The -1 values show that both results are really written.
    double w = c.width, half = -1, outer = -1;
    WidthCurve(w, half, outer);
    EXPECT_DOUBLE_EQ(w, c.adjusted) << c.width;
    EXPECT_DOUBLE_EQ(half, c.half) << c.width;
    EXPECT_NEAR(outer, c.outer, 1e-12) << c.width;
  }
}

TEST(PrimitivesCoverageTest, EdgeCoverageTable) {
  // With s at 0 the coverage climbs with o, from 58 at 1 to 255 at 3. Equal arguments give 0, and
  // so does an o below s.
  struct Case {
    double s, o;
    int expected;
  } cases[] = {
      {0.0, 3.0, 255}, {1.0, 9.0, 255}, {0.1, 0.0, 0}, {2.0, 2.0, 0},
      {0.0, 1.0, 58},  {0.0, 2.0, 180}, {0.0, 2.9, 251},
  };
  for (const Case& c : cases) EXPECT_EQ(EdgeCoverage(c.s, c.o), c.expected) << c.s << " " << c.o;
}

TEST(PrimitivesLineTest, BresenhamOrderIsTheSameBothWays) {
  // The list runs in rising order of the longer axis, whichever end is given first. For (0,0) to
  // (2,1) the usual starting error 2 * 1 - 2 is 0, and since 0 steps, y rises at x = 1 already.
  struct Case {
    TPoint from, to;
    const char* expected;
  } cases[] = {
      {{0, 0}, {3, 1}, "0,0 1,0 2,1 3,1"},             // flat
      {{0, 0}, {2, 1}, "0,0 1,1 2,1"},                 // an error of 0 steps
      {{0, 0}, {1, 3}, "0,0 0,1 1,2 1,3"},             // steep
      {{0, 0}, {3, -3}, "0,0 1,-1 2,-2 3,-3"},         // diagonal counts as x-major
      {{5, 1}, {0, 3}, "0,3 1,3 2,2 3,2 4,1 5,1"},     // minor coordinate falling
      {{2, 5}, {2, 5}, "2,5"},                         // zero length
      {{7, 2}, {7, -1}, "7,-1 7,0 7,1 7,2"},
  };
  for (const Case& c : cases) {
    TListPoint forward, backward;
    LinePoints(c.from, c.to, forward);
    LinePoints(c.to, c.from, backward);
    EXPECT_EQ(Text(forward), c.expected);
    EXPECT_EQ(Text(backward), c.expected);
  }
  // Appends after what the list holds, repeats included.
  PointList list({{1, 0}});
  LinePoints({0, 0}, {3, 1}, list);
  EXPECT_EQ(Text(list), "1,0 0,0 1,0 2,1 3,1");
}

TEST(PrimitivesLineTest, ClippedLineSkipsHeldAndOutsidePoints) {
  // The line runs (-2,0) (-1,0) (0,0) (1,1) (2,1) (3,1); (1,1) is held already.
  PointList list({{1, 1}});
  // Right and bottom of the clip are exclusive, so (3,1) is dropped along with the two points left
  // of 0. What remains is added after the held point.
  LinePointsClipped({-2, 0}, {3, 1}, TRect{0, 0, 3, 3}, list);
  EXPECT_EQ(Text(list), "1,1 0,0 2,1");
}

TEST(PrimitivesSprayTest, FixedSeedGivesFixedPoints) {
  // The generator is shared between calls, so it is seeded again before the second one.
  SeedSprayRandom(1);
  TListPoint first;
  SprayPoints({10, 10}, 4, TRect{0, 0, 32, 32}, first);
  SeedSprayRandom(1);
  TListPoint again;
  SprayPoints({10, 10}, 4, TRect{0, 0, 32, 32}, again);
  // The literal depends on the generator and on the order in which numbers are drawn, so a change
  // to either changes it. Radius 4 allows at most 12 points, and ten of them were new.
  EXPECT_EQ(Text(first), "9,8 8,11 13,8 12,10 7,10 8,12 13,9 10,12 8,10 12,12");
  EXPECT_TRUE(first.IsEqual(again));
}

TEST(PrimitivesSprayTest, PointsAreNewInsideTheRadiusAndTheClip) {
  const TRect clip{0, 0, 16, 16};
  for (int radius : {4, 6, 8, 12}) {
    for (uint64_t seed : {3u, 77u, 1234u}) {
      SeedSprayRandom(seed);
      // The centre is held already and must not be added a second time.
      PointList list({{2, 2}});
      SprayPoints({2, 2}, radius, clip, list);  // near the corner: the clip cuts the disc
      ExpectDistinctInside(list, clip);
      // Each round adds at most four points, fewer when one is repeated or clipped. Radius 12
      // gives 144 / 8 + 1 = 19 rounds, so at most 76 new points beside the held one.
      int64_t rounds = int64_t(radius) * radius / 8 + 1;
      EXPECT_LE(list.Count(), 1 + 4 * rounds);
      EXPECT_GT(list.Count(), 1);
      for (int32_t i = 0; i < list.Count(); ++i) {
        TPoint p = list.Get(i);
        // The limit is strict: a point at exactly the radius does not belong to the disc.
        EXPECT_LT((p.X - 2) * (p.X - 2) + (p.Y - 2) * (p.Y - 2), radius * radius);
      }
    }
  }
  TListPoint none;
  // No point lies nearer than 0 to the centre, so radius 0 adds nothing.
  SprayPoints({5, 5}, 0, clip, none);
  EXPECT_EQ(none.Count(), 0);
}

TEST(PrimitivesStampTest, ShapeStampedAlongTheLine) {
  // The shape's points are offsets from each line point. In the first case the line point (1,0)
  // gives (1,0), already held, and (2,0); the last line point would give (3,0), which the clip
  // cuts. The second case shows that the line is walked from (0,0), though it is given from (1,1),
  // and that the shape keeps its own order. In the third, each offset point has y = -1.
  struct Case {
    std::vector<TPoint> shape;
    TPoint from, to;
    TRect clip;
    const char* expected;
  };
  Case cases[] = {
      {{{0, 0}, {1, 0}}, {0, 0}, {2, 0}, {0, 0, 3, 1}, "0,0 1,0 2,0"},
      {{{0, 1}, {0, 0}}, {1, 1}, {0, 0}, {0, 0, 9, 9}, "0,1 0,0 1,2 1,1"},
      {{{-1, -1}}, {0, 0}, {2, 0}, {0, 0, 9, 9}, ""},
  };
  for (const Case& c : cases) {
    TListPoint out;
    LineStampPoints(PointList(c.shape), c.from, c.to, c.clip, out);
    EXPECT_EQ(Text(out), c.expected);
  }
}

TEST(PrimitivesStampTest, WeightedStampKeepsTheLargerWeight) {
  // Nine weights are a 3 x 3 stamp, row by row, centred on the line point. Cells of weight 0 add
  // no point.
  ByteList cross({0, 10, 0, 10, 200, 10, 0, 10, 0});
  TListPoint points;
  TListByte weights;
  // The pixel whose weight is raised keeps its place in the list, so (6,5) stays where the first
  // stamp put it.
  LineStampWeighted(cross, {5, 5}, {6, 5}, TRect{0, 0, 7, 9}, points, weights);
  // (5,5) keeps 200 from the first stamp; (6,5) rises from 10 to 200; (7,5) is clipped.
  EXPECT_EQ(Text(points, &weights), "5,4:10 4,5:10 5,5:200 6,5:200 5,6:10 6,4:10 6,6:10");

  // An even side puts the centre at side div 2; seven weights make a side of 3 with the last
  // two cells empty.
  TListPoint even, partial;
  TListByte evenWeights, partialWeights;
  // Side 2 puts the centre at cell (1,1), so the cell (0,0) with weight 1 lands on (3 - 1, 3 - 1)
  // = (2,2).
  LineStampWeighted(ByteList({1, 2, 3, 4}), {3, 3}, {3, 3}, TRect{0, 0, 9, 9}, even, evenWeights);
  EXPECT_EQ(Text(even, &evenWeights), "2,2:1 3,2:2 2,3:3 3,3:4");
  LineStampWeighted(ByteList({1, 1, 1, 1, 1, 1, 9}), {3, 3}, {3, 3}, TRect{0, 0, 9, 9}, partial,
                    partialWeights);
  EXPECT_EQ(Text(partial, &partialWeights), "2,2:1 3,2:1 4,2:1 2,3:1 3,3:1 4,3:1 2,4:9");

  // The result is the stamp alone: what the lists held before (here of unequal lengths, one
  // point under the stamp) is gone.
  TListPoint stale;
  TListByte staleWeights;
  stale.AddXY(5, 5);
  stale.AddXY(9, 9);
  staleWeights.Add(250);
  // The held weight 250 is larger than any in the stamp, so keeping the maximum with old contents
  // would show at (5,5).
  LineStampWeighted(cross, {5, 5}, {5, 5}, TRect{0, 0, 9, 9}, stale, staleWeights);
  EXPECT_EQ(Text(stale, &staleWeights), "5,4:10 4,5:10 5,5:200 6,5:10 5,6:10");
}

TEST(PrimitivesAALineTest, PointsAndCoverage) {
  // The order of the points is part of the expected text: in the slanted and wide cases both ends
  // come first, then the pixels between. In the thin slanted line (2,3) and (4,4) have coverage 80
  // and survive with hard edges, while (3,5) with 16 is dropped.
  struct Case {
    TPoint from, to;
    TRect clip;
    double width;
    bool antiAlias;
    const char* expected;
  } cases[] = {
      // One-pixel vertical and horizontal lines: soft ends, in rising order.
      {{5, 2}, {5, 6}, {0, 0, 20, 20}, 1.0, true, "5,2:127 5,3:255 5,4:255 5,5:255 5,6:127"},
      {{5, 6}, {5, 2}, {0, 0, 20, 20}, 1.0, true, "5,2:127 5,3:255 5,4:255 5,5:255 5,6:127"},
      {{5, 2}, {5, 6}, {0, 0, 20, 20}, 1.0, false, "5,2:255 5,3:255 5,4:255 5,5:255 5,6:255"},
      {{1, 1}, {9, 1}, {0, 0, 4, 10}, 1.0, true, "1,1:127 2,1:255 3,1:255"},
      // A single point, inside and outside the clip.
      {{3, 3}, {3, 3}, {0, 0, 5, 5}, 4.0, true, "3,3:255"},
      {{3, 3}, {3, 3}, {0, 0, 3, 3}, 4.0, true, ""},
      // Thin: samples and their four neighbours; the ends keep 127.
      {{0, 0}, {3, 3}, {0, 0, 10, 10}, 1.0, true,
       "0,0:127 3,3:127 1,1:255 2,1:39 1,2:39 0,1:39 1,0:39 2,2:255 3,2:39 2,3:39"},
      {{2, 2}, {4, 5}, {0, 0, 12, 12}, 1.0, true,
       "2,2:127 4,5:127 2,3:80 3,3:175 3,4:175 4,4:80 3,5:16"},
      {{2, 2}, {4, 5}, {0, 0, 12, 12}, 1.0, false, "2,2:255 4,5:255 2,3:255 3,3:255 3,4:255 4,4:255"},
      // An even width moves the line half a pixel sideways (here upwards); thick ends get 255.
      {{1, 2}, {5, 2}, {0, 0, 10, 10}, 2.0, true,
       "1,2:255 5,2:255 0,1:69 0,2:69 1,0:1 1,1:255 1,3:1 2,0:1 2,1:255 2,2:255 2,3:1 3,0:1 "
       "3,1:255 3,2:255 3,3:1 4,0:1 4,1:255 4,2:255 4,3:1 5,0:1 5,1:255 5,3:1 6,1:69 6,2:69"},
      {{2, 4}, {5, 4}, {0, 0, 10, 10}, 3.0, true,
       "2,4:255 5,4:255 1,3:102 1,4:245 1,5:102 2,3:245 2,5:245 3,3:245 3,4:255 3,5:245 "
       "4,3:245 4,4:255 4,5:245 5,3:245 5,5:245 6,3:102 6,4:245 6,5:102"},
  };
  for (const Case& c : cases) {
    // The held point and its coverage must be gone afterwards, also where the clip leaves no
    // points at all.
    PointList points({{99, 99}});
    ByteList coverage({1});
    AALinePoints(c.from, c.to, c.clip, points, coverage, c.width, c.antiAlias);
    EXPECT_EQ(Text(points, &coverage), c.expected)
        << c.from.X << "," << c.from.Y << " " << c.to.X << "," << c.to.Y << " w" << c.width;
  }
}

TEST(PrimitivesAALineTest, ThickOddLineIsSymmetricAboutItsAxis) {
  TListPoint points;
  TListByte coverage;
  // The line lies on x = y, and its odd width is not shifted sideways, so swapping x and y maps
  // the result onto itself.
  AALinePoints({3, 3}, {12, 12}, TRect{0, 0, 20, 20}, points, coverage, 5.0, true);
  std::set<std::pair<int, int>> seen;
  for (int32_t i = 0; i < points.Count(); ++i) {
    TPoint p = points.Get(i);
    int32_t mirror = points.IndexOfXY(p.Y, p.X);
    // Asserted because Get below cannot take the -1 of a point that was not found.
    ASSERT_GE(mirror, 0) << p.X << "," << p.Y;
    EXPECT_EQ(coverage.Get(i), coverage.Get(mirror)) << p.X << "," << p.Y;
  }
  EXPECT_EQ(coverage.Get(points.IndexOfXY(3, 3)), 255);
  EXPECT_EQ(coverage.Get(points.IndexOfXY(12, 12)), 255);
  ExpectDistinctInside(points, TRect{0, 0, 20, 20});
}

TEST(PrimitivesAALineTest, HardEdgesDropBelowEightyAndFillTheRest) {
  struct Case {
    TPoint from, to;
    double width;
  } cases[] = {{{2, 2}, {4, 5}, 1.0}, {{2, 2}, {3, 7}, 2.5}, {{2, 2}, {6, 7}, 2.5},
               {{0, 9}, {9, 1}, 4.0}};
  // The widths and slopes have to produce coverage just below and just at the limit, or a limit
  // moved by one would go unnoticed. Case one yields 80 at (2,3).
  bool saw79 = false, saw80 = false;
  for (const Case& c : cases) {
    const TRect clip{0, 0, 12, 12};
    TListPoint soft, hard;
    TListByte softCoverage, hardCoverage;
    AALinePoints(c.from, c.to, clip, soft, softCoverage, c.width, true);
    AALinePoints(c.from, c.to, clip, hard, hardCoverage, c.width, false);
    // The hard version has to equal the soft one with the limit applied afterwards, so both must
    // compute the same coverage.
    EXPECT_EQ(Text(hard, &hardCoverage), HardEdged(soft, softCoverage));
    for (int32_t i = 0; i < softCoverage.Count(); ++i) {
      saw79 |= softCoverage.Get(i) == 79;
      saw80 |= softCoverage.Get(i) == 80;
    }
  }
  EXPECT_TRUE(saw79 && saw80);
}

TEST(PrimitivesBezierTest, FewControlPointsFallBack) {
  const TRect clip{0, 0, 10, 10};
  // The work bitmap may be null; the calls then have to manage without one.
  TBitmap* noWork = nullptr;
  TListPoint none;
  BezierPoints(TListPoint(), clip, none, noWork);
  EXPECT_EQ(none.Count(), 0);
  TListPoint one, two;
  // One control point gives that point, and two give the plain line between them.
  BezierPoints(PointList({{4, 4}}), clip, one, noWork);
  EXPECT_EQ(Text(one), "4,4");
  BezierPoints(PointList({{0, 0}, {3, 1}}), clip, two, noWork);
  EXPECT_EQ(Text(two), "0,0 1,0 2,1 3,1");

  PointList aa({{7, 7}});
  ByteList aaCoverage({7});
  AABezierPoints(TListPoint(), clip, aa, aaCoverage, 1.0, true, noWork);
  EXPECT_EQ(Text(aa, &aaCoverage), "7,7:7");  // nothing, not even cleared
  TListPoint line, curve;
  TListByte lineCoverage, curveCoverage;
  // With two control points the soft curve must match the soft line in points, order and coverage.
  AALinePoints({1, 1}, {8, 4}, clip, line, lineCoverage, 2.5, true);
  AABezierPoints(PointList({{1, 1}, {8, 4}}), clip, curve, curveCoverage, 2.5, true, noWork);
  EXPECT_EQ(Text(curve, &curveCoverage), Text(line, &lineCoverage));
}

TEST(PrimitivesBezierTest, ThreeControlPointsUseTheThirdTwice) {
  const TRect clip{0, 0, 30, 30};
  PointList three({{2, 20}, {10, 2}, {25, 18}});
  // Three points P1, P2, P3 act as the cubic P1, P2, P3, P3. A fifth point is ignored, so all
  // three lists describe the same curve.
  PointList four({{2, 20}, {10, 2}, {25, 18}, {25, 18}});
  PointList five({{2, 20}, {10, 2}, {25, 18}, {25, 18}, {0, 0}});
  TListPoint a, b, c;
  BezierPoints(three, clip, a, nullptr);
  BezierPoints(four, clip, b, nullptr);
  BezierPoints(five, clip, c, nullptr);
  EXPECT_EQ(Text(a), Text(b));
  EXPECT_EQ(Text(a), Text(c));

  TListByte ca, cb;
  AABezierPoints(three, clip, a, ca, 2.0, true, nullptr);
  AABezierPoints(four, clip, b, cb, 2.0, true, nullptr);
  EXPECT_EQ(Text(a, &ca), Text(b, &cb));
  // Guards against lists that agree only because they are nearly empty.
  EXPECT_GT(a.Count(), 20);
}

TEST(PrimitivesBezierTest, ThinCurveIsConnectedAndEndsAtTheLastPoint) {
  const TRect clip{0, 0, 40, 40};
  // The control points span x from 3 to 36 and y from 1 to 38, which gives the bitmap 36 - 3 + 1 =
  // 34 columns and 38 rows.
  PointList control({{3, 30}, {8, 1}, {30, 38}, {36, 5}});
  auto work = NewGrayBitmap8();
  TListPoint points;
  BezierPoints(control, clip, points, work.get());
  ExpectConnected(points, {3, 30}, {36, 5});
  // The last point in the list is the end of the curve, so a caller may go on from there.
  EXPECT_EQ(points.Get(points.Count() - 1), (TPoint{36, 5}));
  EXPECT_EQ(work->Width(), 34);  // the control points' box, both ends included
  EXPECT_EQ(work->Height(), 38);

  // A clip through the middle keeps only the pixels inside it.
  TListPoint cut;
  BezierPoints(control, TRect{0, 0, 20, 40}, cut, work.get());
  for (int32_t i = 0; i < cut.Count(); ++i) {
    EXPECT_LT(cut.Get(i).X, 20);
    // Clipping must not change the path: each point of the cut curve is one of the whole curve's.
    EXPECT_GE(points.IndexOf(cut.Get(i)), 0);
  }
  EXPECT_GT(cut.Count(), 10);
}

TEST(PrimitivesBezierTest, WideCurveCoverage) {
  // A straight curve along a row: coverage is symmetric about the row and full on it.
  TListPoint points;
  TListByte coverage;
  // The control points lie on row 6, so y and 12 - y are mirror images.
  AABezierPoints(PointList({{2, 6}, {5, 6}, {9, 6}, {12, 6}}), TRect{0, 0, 20, 20}, points, coverage,
                 3.0, true, nullptr);
  ASSERT_GT(points.Count(), 0);
  for (int32_t i = 0; i < points.Count(); ++i) {
    TPoint p = points.Get(i);
    int32_t mirror = points.IndexOfXY(p.X, 12 - p.Y);
    ASSERT_GE(mirror, 0);
    EXPECT_EQ(coverage.Get(i), coverage.Get(mirror));
    // Full coverage is asked for only between the end points, since the rounded ends beyond them
    // fade out.
    if (p.Y == 6 && p.X >= 2 && p.X <= 12) {
      EXPECT_EQ(coverage.Get(i), 255);
    }
  }
  TListPoint hard;
  TListByte hardCoverage;
  AABezierPoints(PointList({{2, 6}, {5, 6}, {9, 6}, {12, 6}}), TRect{0, 0, 20, 20}, hard,
                 hardCoverage, 3.0, false, nullptr);
  EXPECT_EQ(Text(hard, &hardCoverage), HardEdged(points, coverage));
}

TEST(PrimitivesArcTest, DegenerateArcsAreLines) {
  const TRect clip{0, 0, 20, 20};
  struct Case {
    std::vector<TPoint> control;
    TPoint from, to;
  };
  // No circle runs through these points, or there are too few of them, so a straight line from the
  // first to the third is drawn, or to the last when fewer are given. In the fourth case both ends
  // are the same and the line is a single point.
  Case cases[] = {
      {{{1, 1}, {4, 4}, {8, 8}}, {1, 1}, {8, 8}},            // collinear
      {{{1, 1}, {1, 1}, {8, 3}}, {1, 1}, {8, 3}},            // through-point = start
      {{{1, 1}, {8, 3}, {8, 3}}, {1, 1}, {8, 3}},            // through-point = end
      {{{2, 5}, {9, 9}, {2, 5}}, {2, 5}, {2, 5}},            // end = start
      {{{0, 0}, {3, 1}}, {0, 0}, {3, 1}},                    // two points
      {{{6, 6}}, {6, 6}, {6, 6}},                            // one point
      {{{1, 1}, {4, 4}, {8, 8}, {0, 19}}, {1, 1}, {8, 8}},   // a fourth is ignored
  };
  for (const Case& c : cases) {
    TListPoint line, arc;
    // The comparison is with the clipped line, since the arc routines take a clip as well.
    LinePointsClipped(c.from, c.to, clip, line);
    CurvePoints(PointList(c.control), clip, arc);
    EXPECT_EQ(Text(arc), Text(line));

    TListPoint aaLine, aaArc;
    TListByte lineCoverage, arcCoverage;
    AALinePoints(c.from, c.to, clip, aaLine, lineCoverage, 2.0, true);
    // The soft arc falls back in the same way, to the soft line with its width and coverage.
    AACurvePoints(PointList(c.control), clip, aaArc, arcCoverage, 2.0, true);
    EXPECT_EQ(Text(aaArc, &arcCoverage), Text(aaLine, &lineCoverage));
  }
  TListPoint none;
  CurvePoints(TListPoint(), clip, none);
  EXPECT_EQ(none.Count(), 0);
}

TEST(PrimitivesArcTest, SmallArcPoints) {
  // Half circles of radius 5 about (5,5); the gap closer appends (7,1) and (3,0).
  TListPoint up, down;
  // The path jumps from (2,1) to (4,0) and from (6,0) to (8,1), two columns at a time. The pixels
  // that close these gaps are added at the end, so the list is not in path order from start to
  // finish.
  CurvePoints(PointList({{0, 5}, {5, 0}, {10, 5}}), TRect{0, 0, 20, 20}, up);
  EXPECT_EQ(Text(up), "0,5 0,4 0,3 1,2 2,1 4,0 5,0 6,0 8,1 9,2 10,3 10,4 10,5 7,1 3,0");
  CurvePoints(PointList({{0, 5}, {5, 10}, {10, 5}}), TRect{0, 0, 20, 20}, down);
  EXPECT_EQ(Text(down), "0,5 0,6 0,7 1,8 2,9 4,10 5,10 6,10 8,9 9,8 10,7 10,6 10,5 7,9 3,10");
  // The arc empties the list first.
  PointList held({{19, 19}});
  CurvePoints(PointList({{0, 5}, {5, 0}, {10, 5}}), TRect{0, 0, 20, 20}, held);
  EXPECT_EQ(Text(held), Text(up));
}

TEST(PrimitivesArcTest, ArcsAreConnectedFromStartToEnd) {
  struct Case {
    std::vector<TPoint> control;
    TRect clip;
  };
  // In the second case the circle lies about (14.8, 10.3) with radius 15.3, so the arc rises to
  // about y = -5. The clip starts below zero to keep it whole.
  Case cases[] = {
      {{{2, 10}, {10, 3}, {18, 12}}, {0, 0, 30, 30}},       // small radius
      {{{2, 2}, {30, 12}, {3, 20}}, {-40, -40, 80, 80}},         // more than half a circle
      {{{0, 50}, {60, 5}, {120, 50}}, {0, 0, 130, 130}},     // radius 40 and more
      {{{5, 5}, {6, 25}, {25, 30}}, {0, 0, 40, 40}},
  };
  for (const Case& c : cases) {
    TListPoint arc;
    CurvePoints(PointList(c.control), c.clip, arc);
    ExpectDistinctInside(arc, c.clip);
    // The arc has to contain its first and third control points exactly, with no gap between them.
    ExpectConnected(arc, c.control[0], c.control[2]);
  }
  // A clip across the arc leaves only the pixels inside it.
  TListPoint whole, cut;
  CurvePoints(PointList({{2, 10}, {10, 3}, {18, 12}}), TRect{0, 0, 30, 30}, whole);
  CurvePoints(PointList({{2, 10}, {10, 3}, {18, 12}}), TRect{0, 0, 10, 30}, cut);
  ExpectDistinctInside(cut, TRect{0, 0, 10, 30});
  // The clip only selects pixels and does not move the arc, so each cut point is in the whole one
  // too.
  for (int32_t i = 0; i < cut.Count(); ++i) EXPECT_GE(whole.IndexOf(cut.Get(i)), 0);
  EXPECT_GT(cut.Count(), 5);
}

TEST(PrimitivesArcTest, WideArcCoverage) {
  TListPoint points;
  TListByte coverage;
  // A half circle of radius 2 about (3,3). The points come column by column, from top to bottom.
  AACurvePoints(PointList({{1, 3}, {3, 1}, {5, 3}}), TRect{0, 0, 20, 20}, points, coverage, 1.0,
                true);
  EXPECT_EQ(Text(points, &coverage),
            "1,1:8 1,2:169 1,3:254 2,1:169 2,2:59 3,1:254 4,1:169 4,2:59 5,1:8 5,2:169 5,3:254");
  // The same lists are used again and must be replaced. Hard edges drop the coverages 8 and 59 and
  // turn the other seven into 255.
  AACurvePoints(PointList({{1, 3}, {3, 1}, {5, 3}}), TRect{0, 0, 20, 20}, points, coverage, 1.0,
                false);
  EXPECT_EQ(Text(points, &coverage), "1,2:255 1,3:255 2,1:255 3,1:255 4,1:255 5,2:255 5,3:255");

  // A large arc with a thin pen, where the cheap ring test applies.
  TListPoint big;
  TListByte bigCoverage;
  // Columns run from -20 to 140 because the right side is exclusive, which puts the middle at 60.
  const TRect wide{-20, 0, 141, 130};
  // The circle through these points is centred at (60, 67.5) with radius 62.5.
  AACurvePoints(PointList({{0, 50}, {60, 5}, {120, 50}}), wide, big, bigCoverage, 3.0, true);
  // The arc and the clip are symmetric about x = 60.
  ExpectDistinctInside(big, wide);
  ASSERT_GT(big.Count(), 100);
  for (int32_t i = 0; i < big.Count(); ++i) {
    TPoint p = big.Get(i);
    // Mirroring about x = 60 takes x to 120 - x.
    int32_t mirror = big.IndexOfXY(120 - p.X, p.Y);
    ASSERT_GE(mirror, 0) << p.X << "," << p.Y;
    EXPECT_EQ(bigCoverage.Get(i), bigCoverage.Get(mirror)) << p.X << "," << p.Y;
  }
}

TEST(PrimitivesEllipseTest, SmallEllipses) {
  // Both corners belong to the box, so (1,1) and (2,2) span 2 x 2 pixels, and they may be given in
  // either order. Filling the 3 x 3 case only adds the centre with 255. With hard edges the
  // corners stay, since 109 is above the limit of 80.
  struct Case {
    TPoint c1, c2;
    double width;
    bool antiAlias, filled;
    const char* expected;
  } cases[] = {
      {{1, 1}, {2, 2}, 1.0, true, false, "1,1:182 1,2:182 2,1:182 2,2:182"},
      {{1, 1}, {3, 3}, 1.0, true, false,
       "1,1:109 1,2:254 1,3:109 2,1:254 2,3:254 3,1:109 3,2:254 3,3:109"},
      {{3, 3}, {1, 1}, 1.0, false, false, "1,1:255 1,2:255 1,3:255 2,1:255 2,3:255 3,1:255 3,2:255 3,3:255"},
      {{1, 1}, {3, 3}, 1.0, true, true,
       "1,1:109 1,2:254 1,3:109 2,1:254 2,2:255 2,3:254 3,1:109 3,2:254 3,3:109"},
  };
  for (const Case& c : cases) {
    // The held point and its coverage must not appear in the result.
    PointList points({{9, 9}});
    ByteList coverage({9});
    AAEllipsePoints(c.c1, c.c2, TRect{0, 0, 10, 10}, points, coverage, c.width, c.antiAlias,
                    c.filled);
    EXPECT_EQ(Text(points, &coverage), c.expected);
  }
  // A flat box is a line.
  TListPoint flat, line;
  TListByte flatCoverage, lineCoverage;
  // Both corners have y = 4, so there is no height. The result is a line of the given width, even
  // when filling is asked for.
  AAEllipsePoints({1, 4}, {8, 4}, TRect{0, 0, 10, 10}, flat, flatCoverage, 2.0, true, true);
  AALinePoints({1, 4}, {8, 4}, TRect{0, 0, 10, 10}, line, lineCoverage, 2.0, true);
  EXPECT_EQ(Text(flat, &flatCoverage), Text(line, &lineCoverage));
}

TEST(PrimitivesEllipseTest, OddEllipseOutlineAndFill) {
  // The box is 16 x 10 pixels with its middle at (9.5, 7.5), between pixels, so the axis ends are
  // looked up in one of the two middle rows or columns.
  const TRect clip{0, 0, 30, 30};
  TListPoint outline, filled;
  TListByte outlineCoverage, filledCoverage;
  AAEllipsePoints({2, 3}, {17, 12}, clip, outline, outlineCoverage, 2.0, true, false);
  AAEllipsePoints({2, 3}, {17, 12}, clip, filled, filledCoverage, 2.0, true, true);
  ExpectDistinctInside(outline, clip);
  // The ends of the axes lie on the outline; the centre only in the filled shape.
  for (TPoint p : {TPoint{2, 7}, TPoint{17, 7}, TPoint{9, 3}, TPoint{10, 12}}) {
    int32_t at = outline.IndexOf(p);
    ASSERT_GE(at, 0) << p.X << "," << p.Y;
    EXPECT_GT(outlineCoverage.Get(at), 200) << p.X << "," << p.Y;
  }
  EXPECT_LT(outline.IndexOfXY(9, 7), 0);
  // The hollow outline does not list the centre at all, rather than listing it with coverage 0.
  EXPECT_EQ(filledCoverage.Get(filled.IndexOfXY(9, 7)), 255);
  EXPECT_GT(filled.Count(), outline.Count());
  // Every outline pixel outside the shape carries the same coverage when filled.
  for (int32_t i = 0; i < filled.Count(); ++i) {
    int32_t at = outline.IndexOf(filled.Get(i));
    // Points missing from the outline are pixels of the inside. Where both have the point but
    // differ, filling has raised it to full coverage.
    if (at >= 0 && outlineCoverage.Get(at) != filledCoverage.Get(i)) {
      EXPECT_EQ(filledCoverage.Get(i), 255);
    }
  }
  // Clipped to the image.
  TListPoint cut;
  TListByte cutCoverage;
  // The ellipse is centred on (0,0) and reaches 5 pixels out. The farthest pixel of the clip,
  // (3,3), is about 4.2 away, so all 4 * 4 pixels are covered.
  AAEllipsePoints({-5, -5}, {5, 5}, TRect{0, 0, 4, 4}, cut, cutCoverage, 1.0, true, true);
  ExpectDistinctInside(cut, TRect{0, 0, 4, 4});
  EXPECT_EQ(cut.Count(), 16);
}

}  // namespace
