/*
 * Draws on small bitmaps in memory through their canvases and compares the pixels that result.
 * Results are read as a text grid for shapes, as a TColor for colours, or as the raw stored value
 * where alpha or palette indices matter. A TColor keeps red in its low byte, while raw 24-bit and
 * 32-bit values keep blue there, so the same number can mean two colours. Pen, brush, clip and
 * stretch mode stay on a canvas between calls, so the order of statements inside a test matters;
 * the tests themselves share no bitmaps.
 */
#include "platform/Canvas.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Colors.h"
#include "platform/Graphics.h"

namespace {

// A bitmap of one colour.
std::unique_ptr<TBitmap> Filled(int w, int h, TPixelFormat format, TColor color) {
  // The brush keeps this colour afterwards. A test that draws a closed shape without choosing a
  // brush therefore fills it with the background colour.
  auto b = std::make_unique<TBitmap>(w, h, format);
  b->Canvas()->Brush.Color = color;
  b->Canvas()->FillRect(Rect(0, 0, w, h));
  return b;
}

// '#' where the pixel has the colour, '.' elsewhere; rows separated by '|'.
std::string Grid(const TBitmap& b, TColor ink) {
  std::string s;
  for (int y = 0; y < b.Height(); ++y) {
    // The separator goes only between rows, so row y starts at index y * (width + 1) of the
    // string.
    if (y) s += '|';
    for (int x = 0; x < b.Width(); ++x) s += b.PixelColor(x, y) == ink ? '#' : '.';
  }
  return s;
}

TEST(Canvas, FillRectExcludesRightAndBottomAndClips) {
  auto b = Filled(5, 4, pf24bit, clWhite);
  TCanvas& c = *b->Canvas();
  c.Brush.Color = clRed;
  // Columns 1 and 2 of rows 1 and 2 are painted; column 3 and row 3 are not.
  c.FillRect(Rect(1, 1, 3, 3));
  EXPECT_EQ(Grid(*b, clRed), ".....|.##..|.##..|.....");
  c.FillRect(Rect(3, -5, 99, 1));
  EXPECT_EQ(Grid(*b, clRed), "...##|.##..|.##..|.....");
  c.Brush.Style = bsClear;
  c.FillRect(Rect(0, 0, 5, 4));
  EXPECT_EQ(Grid(*b, clRed), "...##|.##..|.##..|.....");
  c.FillRect(Rect(3, 3, 1, 1));  // reversed: empty
  EXPECT_EQ(Grid(*b, clRed), "...##|.##..|.##..|.....");
}

TEST(Canvas, ColoursAreMatchedToEachFormat) {
  struct Case {
    TPixelFormat format;
    TColor set;
    TColor expected;
  };
  // For pf15bit, green 0x34 keeps its top five bits, 6, and comes back as 0x30 | 1 = 0x31, the
  // high bits refilling the low ones. With the six bits of pf16bit it is 13, which comes back as
  // 0x34 unchanged.
  const Case cases[] = {
      {pf1bit, 0x0000FF, clBlack},  // red is nearer black than white
      {pf1bit, 0xC0C0C0, clWhite},
      {pf4bit, 0x0000F0, clRed},
      {pf8bit, 0x0000FF, clRed},
      {pf15bit, 0x123456, 0x103152},  // 5 bits per channel, widened again
      {pf16bit, 0x123456, 0x103452},  // 6 bits of green
      {pf24bit, 0x123456, 0x123456},
      {pf32bit, 0x123456, 0x123456},
      {pf24bit, clBtnFace, ColorToRGB(clBtnFace)},
  };
  for (const Case& k : cases) {
    TBitmap b(2, 2, k.format);
    TCanvas& c = *b.Canvas();
    c.SetPixel(1, 0, k.set);
    EXPECT_EQ(c.GetPixel(1, 0), k.expected) << "format " << k.format;
    EXPECT_EQ(static_cast<TColor>(c.Pixels(1, 0)), k.expected);
    c.Pixels(0, 1) = k.set;
    EXPECT_EQ(b.PixelColor(0, 1), k.expected);
  }
  TBitmap b(2, 2, pf24bit);
  TCanvas& c = *b.Canvas();
  // Reading outside the bitmap, or outside the clip as further down, gives 0xFFFFFFFF, which
  // differs from every 24-bit colour.
  EXPECT_EQ(c.GetPixel(2, 0), 0xFFFFFFFFu);
  EXPECT_EQ(c.GetPixel(0, -1), 0xFFFFFFFFu);
  c.SetPixel(-1, 0, clBlack);  // outside: nothing, no crash
  c.SetClipRect(Rect(0, 0, 1, 1));
  c.SetPixel(1, 1, clBlack);
  // The clip covers only (0,0), so the write at (1,1) is dropped and the pixel keeps the white of
  // a new bitmap.
  EXPECT_EQ(b.PixelColor(1, 1), clWhite);
  EXPECT_EQ(c.GetPixel(1, 1), 0xFFFFFFFFu);
  EXPECT_EQ(c.ClipRect(), Rect(0, 0, 1, 1));
  c.ClearClipRect();
  EXPECT_EQ(c.ClipRect(), Rect(0, 0, 2, 2));
}

// Every write that is not a copy leaves alpha 0 on 32-bit bitmaps; copies between 32-bit
// bitmaps carry all four bytes; copies from other depths give alpha 0; AND, XOR and invert
// work on the colour bytes and give alpha 0.
TEST(Canvas, AlphaOfThirtyTwoBitWrites) {
  auto source32 = std::make_unique<TBitmap>(2, 2, pf32bit);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) source32->SetRawPixel(x, y, 0x7F102030);
  // As a TColor, 0x302010 has the same red, green and blue as the raw value 0x102030 used for the
  // 32-bit source.
  auto source24 = Filled(2, 2, pf24bit, 0x302010);
  auto source8 = Filled(2, 2, pf8bit, clRed);
  auto key = Filled(2, 2, pf24bit, clLime);

  struct Case {
    const char* name;
    std::function<void(TCanvas&)> draw;
    uint32_t expected;  // raw pixel at (0, 0)
  };
  // FloodFill gets its border 0x665544 as a TColor, whereas the destination's raw 0x665544 reads
  // as TColor 0x445566. No pixel matches the border, so the fill covers the bitmap. The key bitmap
  // is all lime, so BrushCopy replaces every pixel with the brush.
  const Case cases[] = {
      {"FillRect", [](TCanvas& c) { c.Brush.Color = clRed; c.FillRect(Rect(0, 0, 2, 2)); }, 0x00FF0000},
      {"SetPixel", [](TCanvas& c) { c.SetPixel(0, 0, clBlue); }, 0x000000FF},
      {"LineTo", [](TCanvas& c) { c.Pen.Color = clLime; c.MoveTo(0, 0); c.LineTo(2, 0); }, 0x0000FF00},
      {"Rectangle", [](TCanvas& c) { c.Pen.Color = clBlack; c.Rectangle(0, 0, 2, 2); }, 0x00000000},
      {"Ellipse", [](TCanvas& c) { c.Pen.Color = clRed; c.Ellipse(0, 0, 2, 2); }, 0x00FF0000},
      {"Polygon", [](TCanvas& c) { c.Pen.Color = clRed; c.Polygon({{0, 0}, {1, 0}, {1, 1}}); }, 0x00FF0000},
      {"FloodFill", [](TCanvas& c) { c.Brush.Color = clRed; c.FloodFill(0, 0, 0x665544, fsBorder); }, 0x00FF0000},
      {"BrushCopy", [&](TCanvas& c) { c.Brush.Color = clRed; c.BrushCopy(Rect(0, 0, 2, 2), key.get(), Rect(0, 0, 2, 2), clLime); }, 0x00FF0000},
      {"Draw 32", [&](TCanvas& c) { c.Draw(0, 0, source32.get()); }, 0x7F102030},
      {"StretchDraw 32", [&](TCanvas& c) { c.StretchDraw(Rect(0, 0, 1, 1), source32.get()); }, 0x7F102030},
      {"BitBlt 32", [&](TCanvas& c) { c.BitBlt(0, 0, 2, 2, *source32->Canvas(), 0, 0, cmSrcCopy); }, 0x7F102030},
      {"StretchBlt 32", [&](TCanvas& c) { c.StretchBlt(0, 0, 2, 2, *source32->Canvas(), 0, 0, 1, 1, cmSrcCopy); }, 0x7F102030},
      {"CopyRect 32", [&](TCanvas& c) { c.CopyRect(Rect(0, 0, 2, 2), *source32->Canvas(), Rect(0, 0, 2, 2)); }, 0x7F102030},
      {"Draw 24", [&](TCanvas& c) { c.Draw(0, 0, source24.get()); }, 0x00102030},
      {"BitBlt 8", [&](TCanvas& c) { c.BitBlt(0, 0, 2, 2, *source8->Canvas(), 0, 0, cmSrcCopy); }, 0x00FF0000},
      {"SRCAND", [&](TCanvas& c) { c.BitBlt(0, 0, 2, 2, *source32->Canvas(), 0, 0, cmSrcAnd); }, 0x00102030 & 0x00665544},
      {"SRCINVERT", [&](TCanvas& c) { c.BitBlt(0, 0, 2, 2, *source32->Canvas(), 0, 0, cmSrcInvert); }, 0x00102030 ^ 0x00665544},
      {"SRCPAINT", [&](TCanvas& c) { c.BitBlt(0, 0, 2, 2, *source24->Canvas(), 0, 0, cmSrcPaint); }, 0x00102030 | 0x00665544},
      {"DSTINVERT", [&](TCanvas& c) { c.BitBlt(0, 0, 2, 2, *source32->Canvas(), 0, 0, cmDstInvert); }, 0x00FFFFFF & ~0x00665544u},
      {"XOR pen", [](TCanvas& c) { c.Pen.Mode = pmXor; c.Pen.Color = 0x0000FF; c.MoveTo(0, 0); c.LineTo(1, 0); }, 0x00665544 ^ 0x00FF0000},
  };
  for (const Case& k : cases) {
    // Each case gets a fresh destination with alpha 0xC0, so an alpha that is kept, or combined
    // with the source's 0x7F, differs from both accepted results, 0 and 0x7F.
    TBitmap dest(2, 2, pf32bit);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 2; ++x) dest.SetRawPixel(x, y, 0xC0665544);
    k.draw(*dest.Canvas());
    EXPECT_EQ(dest.RawPixel(0, 0), k.expected) << k.name;
  }
}

TEST(Canvas, LinesLeaveOutTheEndPixelAndMoveThePen) {
  auto b = Filled(6, 3, pf24bit, clWhite);
  TCanvas& c = *b->Canvas();
  c.Pen.Color = clBlack;
  c.MoveTo(0, 0);
  c.LineTo(5, 0);
  // The first line stops at (4,0) and leaves the pen at (5,0); this one paints that corner pixel
  // and (5,1), but not (5,2).
  c.LineTo(5, 2);
  EXPECT_EQ(c.PenPos, Point(5, 2));
  EXPECT_EQ(Grid(*b, clBlack), "######|.....#|......");
  // The first edge paints columns 0 to 2 and the second paints (3,2), leaving out its own end,
  // (3,1).
  c.Polyline({{0, 2}, {3, 2}, {3, 1}});
  EXPECT_EQ(c.PenPos, Point(5, 2));  // Polyline leaves the pen where it was
  EXPECT_EQ(Grid(*b, clBlack), "######|.....#|####..");
}

TEST(Canvas, PenModesCombineWithThePixels) {
  TBitmap b(4, 1, pf8bit);
  // All 256 greys differ, so the pen colour taken from entry 0x33 maps back to index 0x33 and the
  // modes can be checked on indices.
  std::vector<TColor> greys(256);
  for (int i = 0; i < 256; ++i) greys[i] = RGB(i, i, i);
  b.SetPalette(greys);
  TCanvas& c = *b.Canvas();
  c.Pen.Color = b.PaletteEntry(0x33);
  struct Case {
    TPenMode mode;
    uint32_t expected;
  };
  // The pen is 0x33 and the pixel 0x0F. pmXor gives 0x3C and pmNotXor its complement, 0xC3;
  // pmMaskPenNot keeps the pen bits that are clear in the pixel, 0x33 & 0xF0 = 0x30.
  const Case cases[] = {{pmCopy, 0x33}, {pmXor, 0x3C}, {pmNot, 0xF0}, {pmMerge, 0x3F},
                        {pmMask, 0x03}, {pmNotXor, 0xC3}, {pmBlack, 0x00}, {pmWhite, 0xFF},
                        {pmNop, 0x0F}, {pmMaskPenNot, 0x30}};
  for (const Case& k : cases) {
    // Pixel and pen position are both reset, since the previous case changed the pixel and left
    // the pen at (1,0).
    b.SetRawPixel(0, 0, 0x0F);
    c.Pen.Mode = k.mode;
    c.MoveTo(0, 0);
    c.LineTo(1, 0);
    EXPECT_EQ(b.RawPixel(0, 0), k.expected) << "mode " << k.mode;
  }
  // XOR twice restores the picture.
  auto rgb = Filled(5, 5, pf24bit, 0x123456);
  TCanvas& r = *rgb->Canvas();
  r.Pen.Mode = pmXor;
  r.Pen.Color = clWhite;
  r.Rectangle(0, 0, 5, 5);
  // XOR with white inverts 0x123456 to 0xEDCBA9. The pixel is a corner, so painting it once for
  // each of its two sides would bring the old colour back.
  EXPECT_EQ(rgb->PixelColor(0, 0), 0xEDCBA9u);
  r.Rectangle(0, 0, 5, 5);
  EXPECT_EQ(Grid(*rgb, 0x123456), "#####|#####|#####|#####|#####");
}

TEST(Canvas, StyledPensDashAndFillGapsOnlyOverASolidBrush) {
  auto b = Filled(14, 2, pf24bit, clWhite);
  TCanvas& c = *b->Canvas();
  c.Pen.Style = psDot;
  c.Pen.Color = clBlack;
  c.Brush.Color = clRed;
  c.MoveTo(0, 0);
  c.LineTo(14, 0);
  c.Brush.Style = bsClear;
  c.MoveTo(0, 1);
  c.LineTo(14, 1);
  // The dot pattern is three pixels on and three off. The second line begins with a full dash
  // although the first stopped after 14 pixels, so every LineTo starts the pattern again.
  EXPECT_EQ(Grid(*b, clBlack), "###...###...##|###...###...##");
  EXPECT_EQ(Grid(*b, clRed), "...###...###..|..............");
  // The dashes run on along a polyline.
  auto p = Filled(8, 2, pf24bit, clWhite);
  TCanvas& pc = *p->Canvas();
  pc.Pen.Style = psDot;
  pc.Brush.Style = bsClear;
  pc.Polyline({{0, 0}, {4, 0}, {4, 1}, {0, 1}});
  // The path visits nine pixels. Steps 0 to 2 are on, 3 to 5 off, which takes it round the corner
  // to (4,1), and 6 to 8 are on again, painting columns 3, 2 and 1 of row 1.
  EXPECT_EQ(Grid(*p, clBlack), "###.....|.###....");
}

TEST(Canvas, WidePensAreThickAndRound) {
  auto b = Filled(12, 9, pf24bit, clWhite);
  TCanvas& c = *b->Canvas();
  c.Pen.Width = 3;
  c.MoveTo(2, 4);
  // The columns run from 1 to 10: unlike a one-pixel pen, a wide pen covers its end point and goes
  // one pixel further at each end.
  c.LineTo(9, 4);
  // Three rows thick, the ends capped past both end points.
  EXPECT_EQ(Grid(*b, clBlack),
            "............|............|............|.##########.|.##########.|.##########.|"
            "............|............|............");
  // A wide XOR pen paints each pixel once.
  auto x = Filled(7, 7, pf24bit, clBlack);
  TCanvas& xc = *x->Canvas();
  xc.Pen.Width = 2;
  xc.Pen.Mode = pmXor;
  xc.Pen.Color = clWhite;
  xc.Polyline({{1, 1}, {5, 1}, {5, 5}});
  for (int i = 0; i < 7; ++i)
    for (int j = 0; j < 7; ++j) EXPECT_TRUE(x->PixelColor(i, j) == clWhite || x->PixelColor(i, j) == clBlack);
  // Both segments cover this joint. Painted segment by segment, the XOR would hit it twice and
  // turn it black again.
  EXPECT_EQ(x->PixelColor(5, 1), clWhite);
}

TEST(Canvas, RectangleFramesInsideTheBoxAndFillsTheInside) {
  auto b = Filled(6, 5, pf24bit, clWhite);
  TCanvas& c = *b->Canvas();
  c.Brush.Color = clRed;
  // The right and bottom edges are left out, so the frame runs over columns 0 to 4 and rows 0 to
  // 3, and the brush fills what the frame encloses.
  c.Rectangle(0, 0, 5, 4);
  EXPECT_EQ(Grid(*b, clBlack), "#####.|#...#.|#...#.|#####.|......");
  EXPECT_EQ(Grid(*b, clRed), "......|.###..|.###..|......|......");

  // A clear brush leaves the inside; a clear pen fills a box one smaller at right and bottom.
  auto o = Filled(5, 4, pf24bit, clWhite);
  TCanvas& oc = *o->Canvas();
  oc.Brush.Style = bsClear;
  oc.Rectangle(Rect(1, 1, 4, 4));
  EXPECT_EQ(Grid(*o, clBlack), ".....|.###.|.#.#.|.###.");
  auto n = Filled(5, 4, pf24bit, clWhite);
  TCanvas& nc = *n->Canvas();
  nc.Pen.Style = psClear;
  nc.Brush.Color = clRed;
  nc.Rectangle(0, 0, 4, 3);
  EXPECT_EQ(Grid(*n, clRed), "###..|###..|.....|.....");

  // A wide inside-frame pen keeps to the box.
  auto w = Filled(6, 6, pf24bit, clWhite);
  TCanvas& wc = *w->Canvas();
  wc.Pen.Width = 2;
  wc.Pen.Style = psInsideFrame;
  wc.Brush.Color = clRed;
  wc.Rectangle(0, 0, 6, 6);
  // The pen takes two pixels on each side of the six, leaving a 2 x 2 centre for the brush.
  EXPECT_EQ(Grid(*w, clRed), "......|......|..##..|..##..|......|......");
  EXPECT_EQ(Grid(*w, clBlack), "######|######|##..##|##..##|######|######");

  // A dotted frame runs round the box.
  auto d = Filled(6, 4, pf24bit, clWhite);
  TCanvas& dc = *d->Canvas();
  dc.Pen.Style = psDot;
  dc.Brush.Style = bsClear;
  dc.Rectangle(0, 0, 6, 4);
  // The border has 16 pixels, taken clockwise from the top left in one run of three on, three off.
  // The left side goes upwards, so steps 12 to 14 are (1,3), (0,3) and (0,2), and the last step,
  // (0,1), falls in a gap.
  EXPECT_EQ(Grid(*d, clBlack), "###...|.....#|#....#|##...#");
}

TEST(Canvas, EllipseAndRoundRectStayInTheirBox) {
  auto b = Filled(9, 7, pf24bit, clWhite);
  TCanvas& c = *b->Canvas();
  c.Brush.Color = clRed;
  c.Ellipse(1, 1, 8, 6);
  // Here '#' marks the untouched white background, so an outer row must be all '#'.
  const std::string ink = Grid(*b, clWhite);
  // Nothing outside the box, all four sides touched, and the centre filled with the brush.
  EXPECT_EQ(ink.substr(0, 9), "#########");
  // A row takes nine characters and a separator, so row 6 starts at 60.
  EXPECT_EQ(ink.substr(60, 9), "#########");
  for (int y = 0; y < 7; ++y) {
    EXPECT_EQ(b->PixelColor(0, y), clWhite);
    EXPECT_EQ(b->PixelColor(8, y), clWhite);
  }
  EXPECT_EQ(b->PixelColor(1, 3), clBlack);
  EXPECT_EQ(b->PixelColor(7, 3), clBlack);
  EXPECT_EQ(b->PixelColor(4, 1), clBlack);
  EXPECT_EQ(b->PixelColor(4, 5), clBlack);
  EXPECT_EQ(b->PixelColor(4, 3), clRed);
  EXPECT_EQ(b->PixelColor(1, 1), clWhite);  // the corner of the box is outside

  auto one = Filled(3, 3, pf24bit, clWhite);
  // In a box of one pixel the outline takes everything and nothing is left for the brush.
  one->Canvas()->Ellipse(1, 1, 2, 2);
  EXPECT_EQ(Grid(*one, clBlack), "...|.#.|...");

  auto r = Filled(10, 6, pf24bit, clWhite);
  TCanvas& rc = *r->Canvas();
  rc.Brush.Style = bsClear;
  rc.RoundRect(0, 0, 10, 6, 4, 4);
  EXPECT_EQ(r->PixelColor(0, 0), clWhite);
  EXPECT_EQ(r->PixelColor(9, 5), clWhite);
  EXPECT_EQ(r->PixelColor(0, 3), clBlack);
  EXPECT_EQ(r->PixelColor(5, 0), clBlack);
  EXPECT_EQ(r->PixelColor(5, 5), clBlack);
  EXPECT_EQ(r->PixelColor(5, 3), clWhite);
}

TEST(Canvas, HugeShapesDrawOnlyTheVisiblePart) {
  auto b = Filled(4, 3, pf24bit, clWhite);
  TCanvas& c = *b->Canvas();
  c.Brush.Color = clRed;
  // The box is two billion wide, so squares of its size need more than 32 bits.
  c.Ellipse(-1000000000, -1000000000, 1000000000, 1000000000);
  EXPECT_EQ(Grid(*b, clRed), "####|####|####");
  c.Pen.Width = 5;
  // The box ends at row 0, the middle of its bottom edge. A pen five wide reaches two rows to each
  // side of that, down to row 2, and so covers the whole bitmap.
  c.RoundRect(-2000000000, -5, 2000000000, 1, 9, 9);
  EXPECT_EQ(Grid(*b, clBlack), "####|####|####");
  c.Pen.Width = 1;
  c.Pen.Color = clBlue;
  c.MoveTo(-2000000000, 1);
  // The ends are four billion apart, more than a signed 32-bit int can hold, and visiting each
  // pixel would take as many steps. Only the four visible ones may cost work.
  c.LineTo(2000000000, 1);
  EXPECT_EQ(Grid(*b, clBlue), "....|####|....");
}

TEST(Canvas, PolygonFillsInsideAndOutlinesEveryVertex) {
  auto b = Filled(6, 6, pf24bit, clWhite);
  TCanvas& c = *b->Canvas();
  c.Brush.Color = clRed;
  c.Polygon({{0, 0}, {4, 0}, {4, 4}, {0, 4}});
  // The pen covers the right and bottom edges too, unlike Rectangle.
  EXPECT_EQ(Grid(*b, clBlack), "#####.|#...#.|#...#.|#...#.|#####.|......");
  EXPECT_EQ(Grid(*b, clRed), "......|.###..|.###..|.###..|......|......");

  auto bz = Filled(10, 3, pf24bit, clWhite);
  // The curve follows the line rule and leaves out its last pixel, (9,1).
  bz->Canvas()->PolyBezier({{0, 1}, {3, 1}, {6, 1}, {9, 1}});
  EXPECT_EQ(Grid(*bz, clBlack), "..........|#########.|..........");
  bz->Canvas()->PolyBezier({{0, 0}, {1, 0}, {2, 0}});  // not a whole segment: nothing
  EXPECT_EQ(bz->PixelColor(0, 0), clWhite);
}

TEST(Canvas, BrushPatternsTileFromTheOrigin) {
  // Declared before b, the pattern is destroyed after it, so a pointer kept by the brush stays
  // valid for as long as the canvas exists.
  auto pattern = Filled(2, 2, pf24bit, clWhite);
  pattern->SetRawPixel(0, 0, 0x000000);
  pattern->SetRawPixel(1, 1, 0x000000);
  auto b = Filled(5, 3, pf24bit, clRed);
  TCanvas& c = *b->Canvas();
  c.Brush.Bitmap = pattern.get();
  c.FillRect(Rect(1, 0, 5, 3));
  // The fill starts at column 1, yet (1,0) is white, as in column 1 of the pattern. Tiling from
  // the corner of the rectangle would make it black.
  EXPECT_EQ(Grid(*b, clBlack), "..#.#|.#.#.|..#.#");
  EXPECT_EQ(Grid(*b, clWhite), ".#.#.|..#.#|.#.#.");

  // Hatches paint their lines in the brush colour and leave the gaps.
  auto h = Filled(9, 9, pf24bit, clWhite);
  TCanvas& hc = *h->Canvas();
  hc.Brush.Style = bsCross;
  hc.Brush.Color = clBlue;
  hc.FillRect(Rect(0, 0, 9, 9));
  EXPECT_EQ(h->PixelColor(0, 3), clBlue);
  EXPECT_EQ(h->PixelColor(3, 8), clBlue);
  // This gap shows that neither column 3 nor row 3 holds a line, so the blue at (0,3) comes from a
  // vertical line in column 0 and the blue at (3,8) from a horizontal one in row 8.
  EXPECT_EQ(h->PixelColor(3, 3), clWhite);
  EXPECT_EQ(h->PixelColor(8, 8), clBlue);

  // FrameRect is a one-pixel border of the brush.
  auto f = Filled(4, 4, pf24bit, clWhite);
  f->Canvas()->Brush.Color = clBlack;
  f->Canvas()->FrameRect(Rect(0, 0, 4, 3));
  EXPECT_EQ(Grid(*f, clBlack), "####|#..#|####|....");
}

TEST(Canvas, Frame3DPaintsRingsAndShrinksTheRect) {
  auto b = Filled(5, 5, pf24bit, clWhite);
  TRect r = Rect(0, 0, 5, 4);
  Frame3D(*b->Canvas(), r, clRed, clBlue, 2);
  // Frame3D changes r in place, moving each side in by the width of 2: right 5 to 3, bottom 4 to
  // 2. The remaining height is 0.
  EXPECT_EQ(r, Rect(2, 2, 3, 2));
  // Within each ring the first colour takes the top and left, but the top right and bottom left
  // corners go to the second, so (4,0) and (0,3) are blue.
  EXPECT_EQ(Grid(*b, clRed), "####.|###..|#....|.....|.....");
  EXPECT_EQ(Grid(*b, clBlue), "....#|...##|.####|#####|.....");
}

TEST(Canvas, FloodFillFollowsEdgesNotCorners) {
  TBitmap b(4, 4, pf8bit);
  TCanvas& c = *b.Canvas();
  c.Brush.Color = clBlack;
  c.FillRect(Rect(0, 0, 4, 4));
  // Two white regions that touch only at a corner.
  c.Brush.Color = clWhite;
  c.FillRect(Rect(0, 0, 2, 2));
  c.FillRect(Rect(2, 2, 4, 4));
  c.Brush.Color = clRed;
  // The squares meet only at (1,1) and (2,2), and a step goes to one of four neighbours, so the
  // second square stays white.
  c.FloodFill(0, 0, clWhite, fsSurface);
  EXPECT_EQ(Grid(b, clRed), "##..|##..|....|....");
  c.FloodFill(3, 0, clWhite, fsSurface);  // the seed is not white: nothing
  EXPECT_EQ(Grid(b, clRed), "##..|##..|....|....");
  c.Brush.Color = clBlue;
  // The two black areas also meet only at a corner. The blue reaches the lower left one by passing
  // through the red square.
  c.FloodFill(3, 0, clWhite, fsBorder);
  // Border fill: every pixel up to white, through the red area too.
  EXPECT_EQ(Grid(b, clBlue), "####|####|##..|##..");
  // The brush colour equal to the region's colour must not loop.
  c.Brush.Color = clWhite;
  // The painted pixels still match the surface colour, so the fill cannot tell from the colour
  // alone where it has already been.
  c.FloodFill(3, 3, clWhite, fsSurface);
  EXPECT_EQ(Grid(b, clWhite), "....|....|..##|..##");
}

TEST(Canvas, CopiesStretchToNearestPixelsAndMirror) {
  auto src = Filled(2, 2, pf24bit, clWhite);
  src->SetRawPixel(0, 0, 0x000000);
  src->SetRawPixel(1, 1, 0x000000);
  auto big = Filled(4, 4, pf24bit, clRed);
  big->Canvas()->StretchBlt(0, 0, 4, 4, *src->Canvas(), 0, 0, 2, 2, cmSrcCopy);
  EXPECT_EQ(Grid(*big, clBlack), "##..|##..|..##|..##");
  auto mirror = Filled(2, 2, pf24bit, clRed);
  // A negative width runs leftwards from x = 2, covering columns 1 and 0, so the source's left
  // column lands on the right.
  mirror->Canvas()->StretchBlt(2, 0, -2, 2, *src->Canvas(), 0, 0, 2, 2, cmSrcCopy);
  EXPECT_EQ(Grid(*mirror, clBlack), ".#|#.");
  auto small = Filled(1, 1, pf24bit, clRed);
  small->Canvas()->StretchBlt(0, 0, 1, 1, *big->Canvas(), 0, 0, 4, 4, cmSrcCopy);
  // The default stretch mode picks a single source pixel; an average of these black and white
  // squares would be grey.
  EXPECT_EQ(small->PixelColor(0, 0), clBlack);
  // Source pixels outside the source leave the destination alone; the destination clips.
  auto part = Filled(3, 1, pf24bit, clRed);
  // Source column 0 would land at -1 and is clipped, column 1 lands on 0, and columns 2 and 3 do
  // not exist, so destination pixels 1 and 2 stay red.
  part->Canvas()->BitBlt(-1, 0, 4, 1, *src->Canvas(), 0, 0, cmSrcCopy);
  EXPECT_EQ(Grid(*part, clRed), ".##");
  // Copying inside one bitmap reads the source before writing.
  TBitmap self(4, 1, pf8bit);
  for (int x = 0; x < 4; ++x) self.SetRawPixel(x, 0, static_cast<uint32_t>(x + 1));
  // The pixels 1, 2, 3, 4 become 1, 1, 2, 3. Reading and writing in one pass from the left would
  // spread the first value over all of them.
  self.Canvas()->BitBlt(1, 0, 3, 1, *self.Canvas(), 0, 0, cmSrcCopy);
  EXPECT_EQ(self.RawPixel(1, 0), 1u);
  EXPECT_EQ(self.RawPixel(3, 0), 3u);
}

TEST(Canvas, CopiesMatchColoursBetweenFormats) {
  // 24-bit into the default 8-bit palette: nearest entries.
  auto rgb = Filled(2, 1, pf24bit, 0x0000FE);
  rgb->SetRawPixel(1, 0, 0x7F7F7F);
  TBitmap pal(2, 1, pf8bit);
  pal.Canvas()->Draw(0, 0, rgb.get());
  EXPECT_EQ(pal.PixelColor(0, 0), clRed);
  EXPECT_EQ(pal.PixelColor(1, 0), pal.PaletteEntry(pal.NearestPaletteIndex(0x7F7F7F)));
  // A one-bit source paints its palette colours.
  TBitmap mono(2, 1, pf1bit);
  mono.SetRawPixel(0, 0, 0);
  auto to24 = Filled(2, 1, pf24bit, clRed);
  // Only pixel 0 was set to index 0, black. Pixel 1 still has the white that a new one-bit bitmap
  // starts with.
  to24->Canvas()->Draw(0, 0, &mono);
  EXPECT_EQ(Grid(*to24, clBlack), "#.");
  EXPECT_EQ(Grid(*to24, clWhite), ".#");
  // Equal palettes copy the indices, even of entries with the same colour.
  TBitmap a(1, 1, pf8bit), b(1, 1, pf8bit);
  // With 256 equal colours a search by colour cannot single out entry 200, so the index survives
  // only if it is copied directly.
  std::vector<TColor> dup(256, clWhite);
  a.SetPalette(dup);
  b.SetPalette(dup);
  a.SetRawPixel(0, 0, 200);
  b.Canvas()->Draw(0, 0, &a);
  EXPECT_EQ(b.RawPixel(0, 0), 200u);
  // Raster operations on palette formats work on the indices.
  TBitmap i8(1, 1, pf8bit);
  i8.SetRawPixel(0, 0, 0x0F);
  // Both palettes are made equal first, so the source index reaches the operation unchanged: 0x0F
  // ^ 0x35 = 0x3A.
  b.SetPalette(i8.Palette());
  b.SetRawPixel(0, 0, 0x35);
  i8.Canvas()->BitBlt(0, 0, 1, 1, *b.Canvas(), 0, 0, cmSrcInvert);
  EXPECT_EQ(i8.RawPixel(0, 0), 0x3Au);
  i8.Canvas()->BitBlt(0, 0, 1, 1, *b.Canvas(), 0, 0, cmWhiteness);
  // Whiteness sets every bit of the index and blackness clears them, without looking up a white or
  // black entry.
  EXPECT_EQ(i8.RawPixel(0, 0), 0xFFu);
  i8.Canvas()->BitBlt(0, 0, 1, 1, *b.Canvas(), 0, 0, cmBlackness);
  EXPECT_EQ(i8.RawPixel(0, 0), 0u);
}

TEST(Canvas, HalftoneAveragesAndDithersIntoPalettes) {
  auto grey = Filled(8, 8, pf24bit, 0x808080);
  TBitmap mono(8, 8, pf1bit);
  TCanvas& c = *mono.Canvas();
  c.CopyRect(Rect(0, 0, 8, 8), *grey->Canvas(), Rect(0, 0, 8, 8));
  int whiteNearest = 0;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) whiteNearest += mono.PixelColor(x, y) == clWhite;
  EXPECT_TRUE(whiteNearest == 0 || whiteNearest == 64);  // colour on colour: one colour
  c.StretchMode = smHalftone;
  // The size does not change here, so halftone has to dither plain copies as well as stretched
  // ones.
  c.CopyRect(Rect(0, 0, 8, 8), *grey->Canvas(), Rect(0, 0, 8, 8));
  int white = 0;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) white += mono.PixelColor(x, y) == clWhite;
  // Grey 0x80 is about half of full brightness, so about 32 of the 64 pixels should be white; the
  // limits allow four either way, leaving the exact dither pattern free.
  EXPECT_GE(white, 28);
  EXPECT_LE(white, 36);

  // Shrinking averages the source pixels.
  auto pair = Filled(2, 1, pf24bit, clWhite);
  pair->SetRawPixel(0, 0, 0);
  auto one = Filled(1, 1, pf24bit, clRed);
  // The mode is read from the canvas being drawn on, not from the source.
  one->Canvas()->StretchMode = smHalftone;
  one->Canvas()->StretchBlt(0, 0, 1, 1, *pair->Canvas(), 0, 0, 2, 1, cmSrcCopy);
  // The mean of 0 and 255 is 127.5, which rounds up to 0x80 in each channel.
  EXPECT_EQ(one->PixelColor(0, 0), 0x808080u);
}

TEST(Canvas, BrushCopyReplacesOneColourWithTheBrush) {
  auto src = Filled(3, 1, pf24bit, clLime);
  src->SetRawPixel(1, 0, 0xFF0000);  // red: raw 24-bit values are 0x00RRGGBB
  auto dest = Filled(3, 1, pf24bit, clWhite);
  TCanvas& c = *dest->Canvas();
  c.Brush.Color = clBlue;
  // The last argument is the colour to replace: the outer lime pixels turn into the brush's blue,
  // and the red one in the middle is copied as it is.
  c.BrushCopy(Rect(0, 0, 3, 1), src.get(), Rect(0, 0, 3, 1), clLime);
  EXPECT_EQ(Grid(*dest, clBlue), "#.#");
  EXPECT_EQ(dest->PixelColor(1, 0), clRed);
}

}  // namespace
