// The ellipse routines' distance scan gives the pixels of measuring every pixel, to the byte.
#include "raster/Primitives.h"
#include "raster/PrimitivesInternal.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "base/Lists.h"
#include "platform/Colors.h"
#include "platform/Graphics.h"

namespace {

// c1 and c2 are opposite corners of the box, and c1 may be the left or the right one.
struct Shape {
  TPoint c1, c2;
  TRect clip;
  double width;
  bool antiAlias, filled;
};

// Names the failing shape in a message. The clip is not part of the text.
std::string Describe(const Shape& s) {
  return std::to_string(s.c1.X) + "," + std::to_string(s.c1.Y) + " " + std::to_string(s.c2.X) +
         "," + std::to_string(s.c2.Y) + " w" + std::to_string(s.width) +
         (s.antiAlias ? " aa" : "") + (s.filled ? " filled" : "");
}

std::vector<Shape> Shapes() {
  std::vector<Shape> shapes;
  // The fixed seed and the order of the pick calls decide the shapes, so a call added or removed
  // changes those that follow.
  std::mt19937 random(14);
  const double widths[] = {1.0, 1.5, 2.0, 2.5, 3.7, 6.0, 11.0};
  auto pick = [&](int n) { return int(random() % unsigned(n)); };
  for (int i = 0; i < 400; ++i) {
    int w = 1 + pick(i < 380 ? 90 : 300);
    int h = 1 + pick(i < 380 ? 90 : 300);
    // Away from the origin too, where the coordinates are larger.
    int x = pick(4) == 0 ? 3000 + pick(50) : pick(40) - 20;
    int y = pick(4) == 0 ? -2500 - pick(50) : pick(40) - 20;
    // Left and top lie from 5 pixels outside the box to 14 inside, right and bottom from 5 outside
    // to 24 inside, so a small shape can get an empty clip.
    TRect clip{x - 5 + pick(20), y - 5 + pick(20), x + w + 5 - pick(30), y + h + 5 - pick(30)};
    // For about a third of the shapes 50 pixels of room on each side leave the whole outline
    // inside the clip.
    if (pick(3) == 0) clip = TRect{x - 50, y - 50, x + w + 50, y + h + 50};
    TPoint a{x, y}, b{x + w, y + h};
    if (pick(2)) std::swap(a.X, b.X);
    shapes.push_back({a, b, clip, widths[pick(7)], pick(4) != 0, pick(3) == 0});
  }
  shapes.push_back({{0, 0}, {255, 255}, {0, 0, 256, 256}, 1.0, true, false});
  shapes.push_back({{0, 0}, {255, 255}, {0, 0, 256, 256}, 1.0, true, true});
  shapes.push_back({{0, 0}, {255, 200}, {0, 0, 256, 256}, 3.0, true, false});
  return shapes;
}

TEST(PrimitivesEllipseScanTest, PointsEqualMeasuringEveryPixel) {
  for (const Shape& s : Shapes()) {
    TListPoint fast, exact;
    TListByte fastCoverage, exactCoverage;
    AAEllipsePointsBy(TEllipseMeasure::Scan, s.c1, s.c2, s.clip, fast, fastCoverage, s.width,
                      s.antiAlias, s.filled);
    AAEllipsePointsBy(TEllipseMeasure::EveryPixel, s.c1, s.c2, s.clip, exact, exactCoverage,
                      s.width, s.antiAlias, s.filled);
    // The counts are compared first because std::equal reads n entries from the second list too.
    // The order of the points has to agree, not only the set.
    ASSERT_EQ(fast.Count(), exact.Count()) << Describe(s);
    const int n = fast.Count();
    auto same = [](const TPoint& a, const TPoint& b) { return a.X == b.X && a.Y == b.Y; };
    ASSERT_TRUE(std::equal(fast.Items(), fast.Items() + n, exact.Items(), same))
        << Describe(s);
    ASSERT_TRUE(std::equal(fastCoverage.Items(), fastCoverage.Items() + n, exactCoverage.Items()))
        << Describe(s);
  }
}

TEST(PrimitivesEllipseScanTest, CoverageBitmapsEqualMeasuringEveryPixel) {
  for (const Shape& s : Shapes()) {
    if (s.c1.X > 1000) continue;  // the bitmaps are placed at the origin
    // Corners start at -20 or above in x, so the shift by 20 brings the near shapes to 0 or above.
    TRect rect{s.c1.X + 20, s.c1.Y + 20, s.c2.X + 20, s.c2.Y + 20};
    auto fast = NewGrayBitmap8();
    auto exact = NewGrayBitmap8();
    // Cut on some sides, so that the scan's rows start inside the shape.
    for (auto* b : {fast.get(), exact.get()}) {
      int right = std::max(rect.Left, rect.Right), bottom = std::max(rect.Top, rect.Bottom);
      int maxX = std::max(s.c1.X, s.c2.X), maxY = std::max(s.c1.Y, s.c2.Y);
      // The distance from the shape's far side to the clip's is kept, so the bitmap can end up to
      // 24 pixels short of the shape. Shapes near y = -2500 lie wholly above it, and the floor of
      // 1 still gives them one row.
      b->SetSize(std::max(1, right + 1 + s.clip.Right - maxX),
                 std::max(1, bottom + 1 + s.clip.Bottom - maxY));
      // With 3 underneath, a pixel written as 0 differs from one left alone. The whole buffer is
      // set because memcmp below reads all of it.
      std::memset(b->Bits(), 3, size_t(b->BufferSize()));
      b->Canvas()->Pen.Color = clWhite;
    }
    // Width 1 goes in anti-aliased even when the shape asks for hard edges, since AAEllipse then
    // gives the canvas's own outline.
    AAEllipseBy(TEllipseMeasure::Scan, *fast, rect, s.antiAlias || s.width > 1, s.width,
                s.filled);
    AAEllipseBy(TEllipseMeasure::EveryPixel, *exact, rect, s.antiAlias || s.width > 1, s.width,
                s.filled);
    ASSERT_EQ(std::memcmp(fast->Bits(), exact->Bits(), size_t(fast->BufferSize())), 0)
        << Describe(s);
  }
}

}  // namespace
