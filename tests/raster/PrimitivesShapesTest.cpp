/*
 * Draws outlines and filled shapes into 8-bit grey bitmaps and compares the bytes with expected
 * rows or with a second drawing of the same shape. Plane makes the bitmap, a mask routine draws
 * with its white pen, and Numbers or Marks turns the result into text that shows the picture when
 * a test fails. Numbers keeps exact coverage, while Marks suits hard edges because it shows every
 * value between 0 and 255 as the same sign.
 */
#include "raster/Primitives.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Canvas.h"
#include "platform/Colors.h"
#include "platform/Graphics.h"

namespace {

// A grey coverage bitmap with every byte set to fill, pen white.
std::unique_ptr<TBitmap> Plane(int width, int height, uint8_t fill = 0) {
  auto bitmap = NewGrayBitmap8();
  bitmap->SetSize(width, height);
  // The size has to be set first, since Bits and BufferSize belong to the buffer of that size.
  std::memset(bitmap->Bits(), fill, static_cast<size_t>(bitmap->BufferSize()));
  bitmap->Canvas()->Pen.Color = clWhite;
  return bitmap;
}

// The bytes row by row, each row as numbers separated by blanks.
std::vector<std::string> Numbers(const TBitmap& bitmap) {
  std::vector<std::string> rows;
  for (int y = 0; y < bitmap.Height(); ++y) {
    std::string row;
    for (int x = 0; x < bitmap.Width(); ++x)
      row += (x ? " " : "") + std::to_string(bitmap.ScanLine(y)[x]);
    rows.push_back(row);
  }
  return rows;
}

// The bytes as '.' for 0, '#' for 255 and '?' for anything else.
std::vector<std::string> Marks(const TBitmap& bitmap) {
  std::vector<std::string> rows;
  for (int y = 0; y < bitmap.Height(); ++y) {
    std::string row;
    for (int x = 0; x < bitmap.Width(); ++x) {
      uint8_t v = bitmap.ScanLine(y)[x];
      row += v == 0 ? '.' : v == 255 ? '#' : '?';
    }
    rows.push_back(row);
  }
  return rows;
}

using Rows = std::vector<std::string>;

TEST(PrimitivesMaskTest, RectangleOutlines) {
  // Right and bottom are exclusive: {0, 0, 4, 3} covers columns 0 to 3 and rows 0 to 2. Swapped
  // corners give the same outline, and an empty rectangle still marks one pixel. Width 2.5 without
  // anti-aliasing comes out as 2 pixels on each side, which leaves columns 2 and 3 of the middle
  // row open in a 6 x 5 bitmap.
  struct Case {
    TRect rect;
    bool antiAlias;
    double width;
    Rows expected;
  } cases[] = {
      {{0, 0, 4, 3}, true, 1.0, {"####..", "#..#..", "####..", "......", "......"}},
      {{4, 3, 0, 0}, false, 1.0, {"####..", "#..#..", "####..", "......", "......"}},
      {{2, 2, 2, 2}, true, 3.0, {"......", "......", "..#...", "......", "......"}},
      {{0, 0, 6, 5}, false, 2.5, {"######", "######", "##..##", "######", "######"}},
      // Beyond the bitmap: only the pixels inside it are written.
      {{-2, -2, 4, 9}, false, 1.0, {"...#..", "...#..", "...#..", "...#..", "...#.."}},
  };
  for (const Case& c : cases) {
    auto plane = Plane(6, 5);
    AARectMask(*plane, c.rect, c.antiAlias, c.width);
    EXPECT_EQ(Marks(*plane), c.expected) << c.rect.Left << "," << c.rect.Top;
  }

  auto soft = Plane(10, 10);
  // Of the width 2.5 two full rings are 255 and the remaining half pixel is 128. Only the
  // outermost corner pixels are softened, to 176.
  AARectMask(*soft, TRect{0, 0, 10, 10}, true, 2.5);
  EXPECT_EQ(Numbers(*soft), (Rows{"176 255 255 255 255 255 255 255 255 176",
                                  "255 255 255 255 255 255 255 255 255 255",
                                  "255 255 128 128 128 128 128 128 255 255",
                                  "255 255 128 0 0 0 0 128 255 255",
                                  "255 255 128 0 0 0 0 128 255 255",
                                  "255 255 128 0 0 0 0 128 255 255",
                                  "255 255 128 0 0 0 0 128 255 255",
                                  "255 255 128 128 128 128 128 128 255 255",
                                  "255 255 255 255 255 255 255 255 255 255",
                                  "176 255 255 255 255 255 255 255 255 176"}));
}

TEST(PrimitivesMaskTest, OtherFormatsAreLeftAlone) {
  TBitmap colour(6, 6, pf24bit);
  // The fill of 9 over the whole buffer makes a single changed byte visible, wherever a routine
  // might write in a 24-bit bitmap.
  std::memset(colour.Bits(), 9, static_cast<size_t>(colour.BufferSize()));
  const TRect r{0, 0, 6, 6};
  AARectMask(colour, r, true, 2.0);
  AARoundRect(colour, r, true, 2.0, true);
  AAEllipse(colour, r, true, 2.0, false);
  bmpThickenOutline8(colour, 3, clBlack, clWhite);
  for (int64_t i = 0; i < colour.BufferSize(); ++i) ASSERT_EQ(colour.Bits()[i], 9);
}

TEST(PrimitivesMaskTest, RoundedRectangles) {
  // The shorter side 1 gives corner 0: the rectangle outline.
  for (bool antiAlias : {true, false}) {
    // Both are drawn with the same settings, so the fallback has to pass on width and
    // anti-aliasing unchanged.
    auto round = Plane(10, 4), square = Plane(10, 4);
    AARoundRect(*round, TRect{1, 1, 9, 2}, antiAlias, 1.5, false);
    AARectMask(*square, TRect{1, 1, 9, 2}, antiAlias, 1.5);
    EXPECT_EQ(Numbers(*round), Numbers(*square));
  }

  auto thin = Plane(8, 8);
  // Right and bottom are exclusive here too, so the shape fills the 8 x 8 bitmap and the rows read
  // the same from either side.
  AARoundRect(*thin, TRect{0, 0, 8, 8}, true, 1.0, false);
  EXPECT_EQ(Numbers(*thin), (Rows{"0 57 165 255 255 165 57 0", "57 163 27 2 2 27 163 57",
                                  "165 27 0 0 0 0 27 165", "255 2 0 0 0 0 2 255",
                                  "255 2 0 0 0 0 2 255", "165 27 0 0 0 0 27 165",
                                  "57 163 27 2 2 27 163 57", "0 57 165 255 255 165 57 0"}));

  // Filled without anti-aliasing: hard values only, and the inside is filled with the pen.
  auto filled = Plane(12, 12);
  AARoundRect(*filled, TRect{0, 0, 12, 12}, false, 2.0, true);
  EXPECT_EQ(Marks(*filled), (Rows{"..########..", ".##########.", "############",
                                  "############", "############", "############",
                                  "############", "############", "############",
                                  "############", ".##########.", "..########.."}));

  // A thin one without anti-aliasing is the canvas's rounded rectangle.
  auto drawn = Plane(12, 10), direct = Plane(12, 10);
  // A clear brush keeps the canvas from filling the inside, so that only the outlines are
  // compared.
  drawn->Canvas()->Brush.Style = bsClear;
  direct->Canvas()->Brush.Style = bsClear;
  AARoundRect(*drawn, TRect{1, 1, 11, 9}, false, 1.0, false);
  // The shorter side is 9 - 1 = 8, for which the corner is 5.
  direct->Canvas()->RoundRect(1, 1, 11, 9, 5, 5);
  EXPECT_EQ(Numbers(*drawn), Numbers(*direct));
  // Two empty bitmaps would be equal as well, so something must have been drawn.
  EXPECT_NE(Marks(*drawn), Marks(*Plane(12, 10)));
}

TEST(PrimitivesMaskTest, Ellipses) {
  // Two by two is too small for an ellipse: the rectangle outline.
  auto small = Plane(5, 5), square = Plane(5, 5);
  // The rectangle {1, 1, 3, 3} is two pixels wide and high. One pixel more, as in the next case,
  // gives a real ellipse.
  AAEllipse(*small, TRect{1, 1, 3, 3}, true, 1.0, false);
  AARectMask(*square, TRect{1, 1, 3, 3}, true, 1.0);
  EXPECT_EQ(Numbers(*small), Numbers(*square));

  auto three = Plane(5, 5);
  AAEllipse(*three, TRect{1, 1, 4, 4}, true, 1.0, false);
  EXPECT_EQ(Numbers(*three),
            (Rows{"0 0 0 0 0", "0 89 191 89 0", "0 191 0 191 0", "0 89 191 89 0", "0 0 0 0 0"}));

  // A filled ellipse ignores the width and is full inside.
  auto one = Plane(16, 12), six = Plane(16, 12);
  AAEllipse(*one, TRect{1, 1, 15, 11}, true, 1.0, true);
  AAEllipse(*six, TRect{1, 1, 15, 11}, true, 6.0, true);
  EXPECT_EQ(Numbers(*one), Numbers(*six));
  // (8, 6) lies near the middle of the box and (0, 0) outside it, so equal but wrongly filled
  // bitmaps are caught as well.
  EXPECT_EQ(one->ScanLine(6)[8], 255);
  EXPECT_EQ(one->ScanLine(0)[0], 0);

  // Without anti-aliasing values of 10 and more become 255, lower ones leave the byte.
  auto soft = Plane(16, 12, 0), hard = Plane(16, 12, 7);
  AAEllipse(*soft, TRect{1, 1, 15, 11}, true, 2.5, false);
  AAEllipse(*hard, TRect{1, 1, 15, 11}, false, 2.5, false);
  bool sawLow = false;
  for (int y = 0; y < 12; ++y) {
    for (int x = 0; x < 16; ++x) {
      uint8_t v = soft->ScanLine(y)[x];
      // Records that values from 1 to 9 occur. Without one, the lower side of the limit would be
      // tested on zeros alone.
      sawLow |= v > 0 && v < 10;
      EXPECT_EQ(hard->ScanLine(y)[x], v >= 10 ? 255 : 7) << x << "," << y;
    }
  }
  EXPECT_TRUE(sawLow);

  // A thin one without anti-aliasing is the canvas's ellipse outline.
  auto drawn = Plane(12, 10), direct = Plane(12, 10);
  AAEllipse(*drawn, TRect{1, 1, 11, 9}, false, 1.0, false);
  // Only the direct drawing needs the clear brush. The other bitmap keeps its own brush, and the
  // last check shows that AAEllipse leaves the inside empty.
  direct->Canvas()->Brush.Style = bsClear;
  direct->Canvas()->Ellipse(1, 1, 11, 9);
  EXPECT_EQ(Numbers(*drawn), Numbers(*direct));
  EXPECT_EQ(drawn->ScanLine(5)[6], 0);
}

TEST(PrimitivesMaskTest, ThickenOutlineInwards) {
  auto ring = Plane(9, 9);
  ring->Canvas()->Brush.Style = bsClear;
  ring->Canvas()->Rectangle(0, 0, 9, 9);
  // The ring of width 1 grows inwards to 3, so 9 - 2 * 3 = 3 open pixels remain across the middle.
  // Black is the ground colour and white the line.
  bmpThickenOutline8(*ring, 3, clBlack, clWhite);
  EXPECT_EQ(Marks(*ring), (Rows{"#########", "#########", "#########", "###...###", "###...###",
                                "###...###", "#########", "#########", "#########"}));

  auto same = Plane(9, 9);
  same->Canvas()->Brush.Style = bsClear;
  same->Canvas()->Rectangle(0, 0, 9, 9);
  Rows before = Marks(*same);
  // Width 1 is what the outline has already, so nothing changes.
  bmpThickenOutline8(*same, 1, clBlack, clWhite);
  EXPECT_EQ(Marks(*same), before);

  // Width 2 on a small bitmap also closes diagonal steps; a bitmap wider than 19 does not.
  auto dot = Plane(5, 5), wide = Plane(20, 5);
  dot->ScanLine(2)[2] = 255;
  wide->ScanLine(2)[2] = 255;
  // The lone pixel at (2, 2) gains (1, 1), its upper left neighbour. The bitmap 20 pixels wide is
  // just past the limit and does not get it.
  bmpThickenOutline8(*dot, 2, clBlack, clWhite);
  bmpThickenOutline8(*wide, 2, clBlack, clWhite);
  EXPECT_EQ(Marks(*dot), (Rows{".....", ".#...", "..#..", ".....", "....."}));
  EXPECT_EQ(wide->ScanLine(1)[1], 0);

  auto stairs = Plane(5, 5);
  // Sets (1, 3), (2, 2) and (3, 1), which touch only at their corners. Thickening fills both
  // pixels beside each step: (1, 2) and (2, 3), then (2, 1) and (3, 2).
  for (int i = 1; i <= 3; ++i) stairs->ScanLine(4 - i)[i] = 255;
  bmpThickenOutline8(*stairs, 2, clBlack, clWhite);
  EXPECT_EQ(Marks(*stairs), (Rows{".....", "..##.", ".###.", ".##..", "....."}));
}

TEST(PrimitivesMaskTest, SmallHelpers) {
  // The corners fit two thirds of the shorter side rounded down: 9 gives 6, 10 gives 6, 2 gives 1
  // and 1 gives 0. The side is measured without sign, so swapped corners are allowed.
  struct Case {
    TRect rect;
    int corner;
  } cases[] = {{{0, 0, 9, 30}, 6}, {{0, 0, 30, 9}, 6}, {{10, 10, 0, 0}, 6}, {{0, 0, 2, 2}, 1},
               {{0, 0, 1, 5}, 0}};
  for (const Case& c : cases) EXPECT_EQ(RoundRectCorner(c.rect), c.corner);

  auto grey = NewGrayBitmap8();
  EXPECT_EQ(grey->PixelFormat(), pf8bit);
  ASSERT_EQ(grey->PaletteCount(), 256);
  // Entry i is grey level i, so a coverage byte can be shown directly as brightness and white
  // stands for 255.
  for (int i = 0; i < 256; ++i) EXPECT_EQ(grey->PaletteEntry(i), RGB(i, i, i));
}

}  // namespace
