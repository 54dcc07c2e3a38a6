/*
 * Checks in-place flips, transposes, quarter turns and rolls, and rotation by a free angle into a
 * destination bitmap. Most tests turn a grid of raw pixel values into a bitmap, transform it, read
 * it back as a grid and compare that with a plain reference function or a hand-written result.
 * Exact free-angle cases are compared with bmpRotate, which the earlier tests tie to the grid
 * references, so a fault there shows up in both groups. Random grids come from fixed seeds and
 * repeat on each run.
 */
#include "raster/Transform.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Graphics.h"
#include "tests/common/BitmapTestSupport.h"

namespace {

using testsupport::FromGrid;
using testsupport::Grid;
using testsupport::ToGrid;

// Gives the largest raw pixel value per format. Each result is a run of one bits, so it also
// serves as a mask for random numbers; pf24bit and pfDevice take the 24-bit default.
uint32_t RawMax(TPixelFormat f) {
  switch (f) {
    case pf1bit: return 1;
    case pf4bit: return 15;
    case pf8bit: return 255;
    case pf15bit: return 0x7FFF;
    case pf16bit: return 0xFFFF;
    case pf32bit: return 0xFFFFFFFF;
    default: return 0xFFFFFF;
  }
}

Grid RandomGrid(TPixelFormat f, int w, int h, std::mt19937& rng) {
  Grid g(static_cast<size_t>(h), std::vector<uint32_t>(static_cast<size_t>(w)));
  for (auto& row : g)
    for (auto& v : row) v = rng() & RawMax(f);
  return g;
}

// Plain reference transforms on grids.
Grid FlipH(const Grid& g) {
  Grid r = g;
  for (auto& row : r) std::reverse(row.begin(), row.end());
  return r;
}

Grid FlipV(const Grid& g) { return Grid(g.rbegin(), g.rend()); }

// Column x of the input becomes row x of the result. The width is read from the first row, so a
// grid without rows gives an empty result instead of an access to g[0].
Grid Transpose(const Grid& g) {
  const size_t h = g.size(), w = h ? g[0].size() : 0;
  Grid r(w, std::vector<uint32_t>(h));
  for (size_t y = 0; y < h; ++y)
    for (size_t x = 0; x < w; ++x) r[x][y] = g[y][x];
  return r;
}

Grid RollH(const Grid& g, int n) {
  Grid r = g;
  for (size_t y = 0; y < g.size(); ++y) {
    const int w = static_cast<int>(g[y].size());
    // In C++ the remainder keeps the sign of the left operand, hence the added w. For w = 5, x =
    // 0, n = -17: -17 % 5 is -2, plus 5 is 3, so the pixel lands in column 3.
    for (int x = 0; x < w; ++x) r[y][static_cast<size_t>(((x + n) % w + w) % w)] = g[y][x];
  }
  return r;
}

Grid RollV(const Grid& g, int n) {
  Grid r = g;
  const int h = static_cast<int>(g.size());
  // Same wrap as in RollH, applied to whole rows: a positive n moves rows down.
  for (int y = 0; y < h; ++y) r[static_cast<size_t>(((y + n) % h + h) % h)] = g[y];
  return r;
}

const TPixelFormat kFormats[] = {pf1bit, pf4bit, pf8bit, pf15bit, pf16bit,
                                 pf24bit, pf32bit, pfDevice};

std::string Label(TPixelFormat f, int w, int h) {
  return "format " + std::to_string(f) + " size " + std::to_string(w) + "x" + std::to_string(h);
}

}  // namespace

TEST(TransformTest, FlipsTransposeAndQuarterTurnsMatchReferenceInEveryFormat) {
  std::mt19937 rng(7);
  const int sizes[][2] = {{1, 1}, {3, 2}, {2, 3}, {5, 3}, {8, 2}, {9, 4}, {3, 5}, {17, 6}};
  for (TPixelFormat f : kFormats) {
    for (const auto& s : sizes) {
      SCOPED_TRACE(Label(f, s[0], s[1]));
      const Grid g = RandomGrid(f, s[0], s[1], rng);
      auto b = FromGrid(f, g);
      // Taken before any transform, as the bitmap is replaced several times below and the
      // transposed one must still carry these colours.
      const std::vector<TColor> palette = b->Palette();

      bmpFlipHorizontal(*b);
      EXPECT_EQ(ToGrid(*b), FlipH(g));
      // Transforms work in place, so each check starts from a fresh bitmap; otherwise one failure
      // would spoil the checks after it.
      b = FromGrid(f, g);
      bmpFlipVertical(*b);
      EXPECT_EQ(ToGrid(*b), FlipV(g));

      b = FromGrid(f, g);
      bmpTranspose(*b);
      EXPECT_EQ(b->Width(), s[1]);
      EXPECT_EQ(b->Height(), s[0]);
      EXPECT_EQ(b->PixelFormat(), f);
      EXPECT_EQ(b->Palette(), palette);
      EXPECT_EQ(ToGrid(*b), Transpose(g));

      b = FromGrid(f, g);
      bmpRotate(*b, 90);
      // A quarter turn counterclockwise is a transpose followed by a vertical flip: [1 2 3 / 4 5
      // 6] becomes [1 4 / 2 5 / 3 6], then [3 6 / 2 5 / 1 4]. For 270 the same two steps run in
      // the opposite order.
      EXPECT_EQ(ToGrid(*b), FlipV(Transpose(g)));
      b = FromGrid(f, g);
      bmpRotate(*b, 180);
      EXPECT_EQ(ToGrid(*b), FlipV(FlipH(g)));
      b = FromGrid(f, g);
      bmpRotate(*b, 270);
      EXPECT_EQ(ToGrid(*b), Transpose(FlipV(g)));
    }
  }
}

TEST(TransformTest, QuarterTurnsOfALabelledImage) {
  // [a b c / d e f] with a..f = 1..6.
  const Grid g = {{1, 2, 3}, {4, 5, 6}};
  // The expected grids are written by hand, so they fix the direction of the turn independently of
  // the reference functions. An angle of 45 must leave the image as it was.
  struct Case {
    int angle;
    Grid expected;
  } cases[] = {
      {90, {{3, 6}, {2, 5}, {1, 4}}},
      {270, {{4, 1}, {5, 2}, {6, 3}}},
      {180, {{6, 5, 4}, {3, 2, 1}}},
      {45, {{1, 2, 3}, {4, 5, 6}}},
  };
  for (TPixelFormat f : {pf4bit, pf8bit, pf24bit, pf32bit}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(Label(f, 3, 2) + " angle " + std::to_string(c.angle));
      auto b = FromGrid(f, g);
      bmpRotate(*b, c.angle);
      EXPECT_EQ(ToGrid(*b), c.expected);
    }
  }
}

TEST(TransformTest, MirrorNibbleRowKeepsTheMiddlePixelAndTheByteBeyond) {
  uint8_t odd[4] = {0x12, 0x34, 0x5A, 0xEE};  // pixels 1 2 3 4 5, then a padding nibble
  // The second argument is the index of the last pixel: 4 for five pixels, 3 for four. The high
  // nibble holds the left pixel, so 1 2 3 4 5 becomes 5 4 3 2 1 while the padding nibble A stays
  // in place.
  MirrorNibbleRow(odd, 4);
  EXPECT_EQ(odd[0], 0x54);
  EXPECT_EQ(odd[1], 0x32);
  EXPECT_EQ(odd[2], 0x1A);
  EXPECT_EQ(odd[3], 0xEE);
  uint8_t even[3] = {0x12, 0x34, 0xEE};
  MirrorNibbleRow(even, 3);
  EXPECT_EQ(even[0], 0x43);
  EXPECT_EQ(even[1], 0x21);
  EXPECT_EQ(even[2], 0xEE);
}

TEST(TransformTest, HorizontalRollWrapsAndReducesTheShift) {
  const Grid row = {{1, 2, 3, 4}};
  // Positive n moves pixels right. With four columns, 5 acts like 1, -5 like -1, and 4 like 0.
  struct Case {
    int n;
    Grid expected;
  } cases[] = {
      {1, {{4, 1, 2, 3}}}, {-1, {{2, 3, 4, 1}}}, {5, {{4, 1, 2, 3}}},
      {-5, {{2, 3, 4, 1}}}, {0, {{1, 2, 3, 4}}}, {4, {{1, 2, 3, 4}}},
  };
  for (TPixelFormat f : {pf4bit, pf8bit, pf16bit, pf24bit, pf32bit}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(Label(f, 4, 1) + " n " + std::to_string(c.n));
      auto b = FromGrid(f, row);
      bmpScrollHorz(*b, c.n);
      EXPECT_EQ(ToGrid(*b), c.expected);
    }
  }
}

TEST(TransformTest, RollsMatchReferenceInEveryFormatIncludingUnalignedPackedRows) {
  std::mt19937 rng(11);
  // Widths that keep packed rows byte-aligned (8, 16) and widths that do not (5, 9, 13).
  const int sizes[][2] = {{5, 4}, {8, 3}, {9, 5}, {13, 2}, {16, 7}, {1, 3}};
  // Several shifts exceed the widths and heights, so they must be reduced first: at width 13, 100
  // acts as 9 and -100 as 4.
  const int shifts[] = {1, -1, 2, -2, 3, 8, -8, 16, -17, 100, -100};
  for (TPixelFormat f : kFormats) {
    for (const auto& s : sizes) {
      const Grid g = RandomGrid(f, s[0], s[1], rng);
      for (int n : shifts) {
        SCOPED_TRACE(Label(f, s[0], s[1]) + " n " + std::to_string(n));
        auto b = FromGrid(f, g);
        bmpScrollHorz(*b, n);
        EXPECT_EQ(ToGrid(*b), RollH(g, n));
        b = FromGrid(f, g);
        bmpScrollVert(*b, n);
        EXPECT_EQ(ToGrid(*b), RollV(g, n));
      }
    }
  }
}

TEST(TransformTest, VerticalRollByThreeOfFourRowsIsARollUp) {
  auto b = FromGrid(pf8bit, {{1}, {2}, {3}, {4}});
  // Row 0 moves to row 3 and the others move up by one.
  bmpScrollVert(*b, 3);
  EXPECT_EQ(ToGrid(*b), (Grid{{2}, {3}, {4}, {1}}));
  // Continues from the rolled bitmap: -5 over four rows equals -1, one more step up.
  bmpScrollVert(*b, -5);
  EXPECT_EQ(ToGrid(*b), (Grid{{3}, {4}, {1}, {2}}));
}

TEST(TransformTest, EmptyBitmapsAreLeftAlone) {
  for (TPixelFormat f : {pf1bit, pf4bit, pf24bit, pf32bit}) {
    TBitmap wide(5, 0, f);
    bmpFlipHorizontal(wide);
    bmpFlipVertical(wide);
    bmpScrollHorz(wide, 2);
    bmpScrollVert(wide, 2);
    // With no rows the 5 x 0 size is expected to survive a transpose, whereas the 0 x 4 bitmap
    // below becomes 4 x 0.
    bmpTranspose(wide);
    EXPECT_EQ(wide.Width(), 5);
    EXPECT_EQ(wide.Height(), 0);
    TBitmap tall(0, 4, f);
    bmpScrollHorz(tall, 3);
    bmpScrollVert(tall, 3);
    bmpFlipHorizontal(tall);
    EXPECT_EQ(tall.Height(), 4);
    bmpTranspose(tall);
    EXPECT_EQ(tall.Width(), 4);
    EXPECT_EQ(tall.Height(), 0);
  }
}

namespace {

// A 32-bit image whose pixels are all different and opaque.
std::unique_ptr<TBitmap> Numbered32(int w, int h) {
  // Pixel (2, 1) gets 256 + 2 + 1 = 259, or 0xFF000103. Values stay distinct for widths up to 256;
  // a wider row would run into the numbers of the next.
  Grid g(static_cast<size_t>(h), std::vector<uint32_t>(static_cast<size_t>(w)));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) g[y][x] = 0xFF000000u | static_cast<uint32_t>(y * 256 + x + 1);
  return FromGrid(pf32bit, g);
}

}  // namespace

TEST(TransformTest, RotateAngleByRightAnglesIsExactOnSquares) {
  // The alpha byte 0x12 differs from the 0xFF of the source pixels, so a fill value that slips
  // into the result cannot pass for one of them.
  const uint32_t fill = 0x12345678;
  // An even side has its centre between pixels and an odd side has it on a pixel; both must come
  // out exact, with smoothing too.
  for (int side : {4, 5}) {
    for (int angle : {90, 180, 270}) {
      for (bool smooth : {false, true}) {
        SCOPED_TRACE("side " + std::to_string(side) + " angle " + std::to_string(angle) +
                     (smooth ? " smooth" : ""));
        auto src = Numbered32(side, side);
        TBitmap dst;
        bmpRotateAngle(*src, dst, fill, angle, smooth);
        auto expected = Numbered32(side, side);
        bmpRotate(*expected, angle);
        EXPECT_EQ(dst.PixelFormat(), pf32bit);
        EXPECT_EQ(ToGrid(dst), ToGrid(*expected));
      }
    }
  }
}

TEST(TransformTest, RotateAngleByZeroAndHalfTurnKeepEverySize) {
  // A half turn maps a w x h frame onto itself, so nothing is cropped even when the sides differ.
  for (const auto& s : {std::pair{4, 2}, std::pair{3, 2}, std::pair{2, 3}, std::pair{3, 3},
                        std::pair{1, 1}, std::pair{7, 4}}) {
    SCOPED_TRACE(Label(pf32bit, s.first, s.second));
    auto src = Numbered32(s.first, s.second);
    for (bool smooth : {false, true}) {
      TBitmap same;
      bmpRotateAngle(*src, same, 0, 0.0, smooth);
      EXPECT_EQ(ToGrid(same), ToGrid(*src));
      TBitmap half;
      bmpRotateAngle(*src, half, 0, 180.0, smooth);
      auto expected = Numbered32(s.first, s.second);
      bmpRotate(*expected, 180);
      EXPECT_EQ(ToGrid(half), ToGrid(*expected));
    }
  }
  // In place: the bitmap is read from a copy.
  auto b = Numbered32(4, 3);
  bmpRotateAngle(*b, *b, 0, 180.0, false);
  auto expected = Numbered32(4, 3);
  bmpRotate(*expected, 180);
  EXPECT_EQ(ToGrid(*b), ToGrid(*expected));
}

TEST(TransformTest, RotateAngleQuarterTurnOfAWideImageCropsAndFills) {
  // [a b c d / e f g h] turned counterclockwise inside its own 4 x 2 frame.
  auto src = FromGrid(pf32bit, {{0xA, 0xB, 0xC, 0xD}, {0xE, 0xF, 0x10, 0x11}});
  const uint32_t F = 0xFF00FF00;
  TBitmap dst;
  // The full turn would be 2 x 4: [D 11 / C 10 / B F / A E] in hex. The 4 x 2 frame keeps its
  // middle two rows and gets one column of fill on each side.
  bmpRotateAngle(*src, dst, F, 90.0, false);
  EXPECT_EQ(ToGrid(dst), (Grid{{F, 0xC, 0x10, F}, {F, 0xB, 0xF, F}}));
}

TEST(TransformTest, RotateAngleKeepsASizedDestinationAndCentresInIt) {
  auto src = FromGrid(pf32bit, {{1, 2}, {3, 4}});
  TBitmap dst(4, 4, pf32bit);
  // The 2 x 2 source leaves (4 - 2) / 2 = 1 pixel of fill on every side.
  bmpRotateAngle(*src, dst, 9, 0.0, false);
  EXPECT_EQ(ToGrid(dst), (Grid{{9, 9, 9, 9}, {9, 1, 2, 9}, {9, 3, 4, 9}, {9, 9, 9, 9}}));
}

TEST(TransformTest, RotateAngleSmoothInterpolatesAllFourBytes) {
  // Blue grows with x and green with y (counted upward), so bilinear values are exact.
  const int n = 10;
  Grid g(n, std::vector<uint32_t>(n));
  // The largest step value is 20 * 9 = 180, so blue and green each stay within their byte. Red and
  // alpha are constant and must pass through interpolation unchanged.
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x)
      g[y][x] = 0xFF4D0000u | (static_cast<uint32_t>(20 * (n - 1 - y)) << 8) |
                static_cast<uint32_t>(20 * x);
  auto src = FromGrid(pf32bit, g);
  TBitmap dst;
  bmpRotateAngle(*src, dst, 0, 45.0, true);
  const Grid out = ToGrid(dst);
  // The corners fall outside the source.
  EXPECT_EQ(out[0][0], 0u);
  // Each corner lies on a diagonal, which a 45 degree turn lays along an axis: the top right one
  // is 4 * 1.414 = 5.66 from the centre at 5, reaching 10.66, past the last index 9.
  EXPECT_EQ(out[0][n - 1], 0u);
  EXPECT_EQ(out[n - 1][0], 0u);
  EXPECT_EQ(out[n - 1][n - 1], 0u);
  // The centre maps onto itself; (6, 5) counted upward reads (5.707, 4.293): B 114, G 86.
  EXPECT_EQ(out[n - 1 - 5][5], g[n - 1 - 5][5]);
  // Turning the offset (1, 0) back by 45 degrees gives (0.707, -0.707) from the centre (5, 5).
  // Blue is 20 * 5.707 = 114 = 0x72 and green 20 * 4.293 = 86 = 0x56.
  EXPECT_EQ(out[n - 1 - 5][6], 0xFF4D5672u);
  // Opaque source: every pixel is the fill value or opaque.
  for (const auto& row : out)
    for (uint32_t v : row) EXPECT_TRUE(v == 0 || (v >> 24) == 255) << std::hex << v;

  // Alpha is interpolated like the colour bytes.
  auto half = FromGrid(pf32bit, {{0x00000000, 0xFF000000}, {0x00000000, 0xFF000000}});
  TBitmap turned;
  bmpRotateAngle(*half, turned, 0, 30.0, true);
  // Source alpha is only 0 or 255 and the fill has alpha 0, so a value in between can only come
  // from blending the two columns.
  bool partial = false;
  for (const auto& row : ToGrid(turned))
    for (uint32_t v : row) partial = partial || ((v >> 24) > 0 && (v >> 24) < 255);
  EXPECT_TRUE(partial);
}

TEST(TransformTest, RotateAngleIgnoresSourcesThatAreNot32Bit) {
  auto src = FromGrid(pf24bit, {{1, 2}, {3, 4}});
  // Size and format differ from the source and from pf32bit, so a destination that was resized or
  // converted would be noticed.
  TBitmap dst(3, 3, pf8bit);
  bmpRotateAngle(*src, dst, 0, 30.0, true);
  EXPECT_EQ(dst.PixelFormat(), pf8bit);
  EXPECT_EQ(dst.Width(), 3);
}
