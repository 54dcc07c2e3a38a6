/*
 * Runs the colour edits on bitmaps a few pixels in size and compares single pixels afterwards. Two
 * notations meet here: raw pixels run alpha, red, green, blue from the top byte down, while TColor
 * values have red in the lowest byte, so raw 0xFF0000 and TColor 0x0000FF are both red. A white
 * mask pixel marks a transparent place, or an inverted one where the bitmap is white under it.
 * Apart from the strip frame, which has its own destination, the edits work in place on the bitmap
 * they get.
 */
#include "document/ColorEdits.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/Graphics.h"
#include "raster/BitmapAccess.h"
#include "tests/common/BitmapTestSupport.h"

namespace {

// A 1-bit mask of the size, black, with the listed pixels white.
std::unique_ptr<TBitmap> MaskWith(int w, int h, std::initializer_list<std::pair<int, int>> white) {
  testsupport::Grid grid(h, std::vector<uint32_t>(w, 0));
  for (auto [x, y] : white) grid[y][x] = 1;
  return testsupport::FromGrid(pf1bit, grid);
}

TEST(ColorEdits, ColorizeThroughBlackTheColourAndWhite) {
  for (TPixelFormat format : {pf24bit, pf32bit, pf16bit}) {
    TBitmap b(3, 1, format);
    b.SetRawPixel(0, 0, b.ColorToRaw(clWhite));
    b.SetRawPixel(1, 0, b.ColorToRaw(clBlack));
    b.SetRawPixel(2, 0, b.ColorToRaw(0x7F7F80));  // channels sum to 382
    // The same colour again, now with alpha 0x40: 0x80 + 0x7F + 0x7F is still 382, about half of 3
    // * 255 = 765, the point where the result is the pure target colour.
    if (format == pf32bit) b.SetRawPixel(2, 0, 0x40807F7F);
    ColorizeBitmap(b, 0x0000C0);
    EXPECT_EQ(b.PixelColor(0, 0), clWhite) << format;
    EXPECT_EQ(b.PixelColor(1, 0), clBlack) << format;
    // Sixteen bits cannot hold three 8-bit channels exactly, so the middle pixel is not compared
    // for pf16bit.
    if (format != pf16bit) {
      EXPECT_EQ(b.PixelColor(2, 0), 0x0000C0u) << format;
    }
    if (format == pf32bit) {
      EXPECT_EQ(b.RawPixel(2, 0) >> 24, 0x40u);
    }
  }
  // 8-bit: the palette changes, the indices stay.
  TBitmap p(2, 1, pf8bit);
  p.SetPalette({clBlack, 0x7F7F80, clWhite});
  p.SetRawPixel(0, 0, 1);
  p.SetRawPixel(1, 0, 2);
  ColorizeBitmap(p, 0x00C000);
  EXPECT_EQ(p.RawPixel(0, 0), 1u);
  EXPECT_EQ(p.PaletteEntry(1), 0x00C000u);
  EXPECT_EQ(p.PaletteEntry(2), clWhite);
  EXPECT_EQ(p.PaletteCount(), 3);
}

TEST(ColorEdits, HueHalfTurnMakesRedCyanOutsideTheMask) {
  TBitmap b(2, 1, pf24bit);
  b.SetRawPixel(0, 0, 0xFF0000);
  b.SetRawPixel(1, 0, 0xFF0000);
  auto mask = MaskWith(2, 1, {{1, 0}});
  // The last three numbers are hue, lightness and saturation; the call with lightness 100 further
  // down turns red into white. Pixel 1 is white in the mask and must stay red.
  AdjustHueSaturation(b, mask.get(), 180, 0, 0);
  EXPECT_EQ(b.RawPixel(0, 0), 0x00FFFFu);
  EXPECT_EQ(b.RawPixel(1, 0), 0xFF0000u);
  // Lightness and saturation are limited; 32-bit pixels keep their alpha.
  TBitmap c(1, 1, pf32bit);
  c.SetRawPixel(0, 0, 0x80FF0000);
  AdjustHueSaturation(c, nullptr, 0, 100, 0);
  EXPECT_EQ(c.RawPixel(0, 0), 0x80FFFFFFu);
  AdjustHueSaturation(c, nullptr, -400, -50, -300);
  EXPECT_EQ(c.RawPixel(0, 0) >> 24, 0x80u);
  // Other formats go through 24 bits and come back in their own.
  TBitmap d(1, 1, pf8bit);
  // One red entry and no green: a hue shift of 120 can show 0x00FF00 only if the palette changes
  // too.
  d.SetPalette({0x0000FF});
  d.SetRawPixel(0, 0, 0);
  AdjustHueSaturation(d, nullptr, 120, 0, 0);
  EXPECT_EQ(d.PixelFormat(), pf8bit);
  EXPECT_EQ(d.PixelColor(0, 0), 0x00FF00u);
}

TEST(ColorEdits, RotateKeepsSizeFormatAndPalette) {
  TBitmap b(21, 21, pf8bit);
  std::vector<TColor> palette(256, clBlack);
  palette[7] = 0x3366CC;
  palette[9] = 0xCC6633;
  b.SetPalette(palette);
  for (int y = 0; y < 21; ++y)
    for (int x = 0; x < 21; ++x) b.SetRawPixel(x, y, x < 10 ? 7 : 9);
  auto mask = MaskWith(21, 21, {});
  // The corner lies about 14.1 pixels from the centre (10, 10). Turned by 45 degrees it falls on
  // an axis, beyond the half side of 10.5, so no source pixel covers it.
  RotateBitmapByAngle(b, mask.get(), 0, false, false, 45, 80);
  EXPECT_EQ(b.PixelFormat(), pf8bit);
  EXPECT_EQ(b.Width(), 21);
  EXPECT_EQ(b.Height(), 21);
  EXPECT_EQ(b.PaletteEntry(7), 0x3366CCu);
  EXPECT_EQ(b.PaletteEntry(9), 0xCC6633u);
  EXPECT_EQ(mask->PixelColor(0, 0), clWhite);   // a corner: the fill, transparent
  EXPECT_EQ(mask->PixelColor(10, 10), clBlack);
  // Column 10 is the first of index 9, next to the last of index 7, so rounding may pick either
  // colour.
  const TColor centre = b.PixelColor(10, 10);
  EXPECT_TRUE(centre == 0x3366CCu || centre == 0xCC6633u);

  TBitmap c(9, 9, pf32bit);
  bmpFill32(c, 0xFF00FF00);
  RotateBitmapByAngle(c, nullptr, 0x80FF0000, false, true, 30, 80);
  EXPECT_EQ(c.RawPixel(0, 0), 0x80FF0000u);
  EXPECT_EQ(c.RawPixel(4, 4), 0xFF00FF00u);
}

TEST(ColorEdits, ReplaceAndSwapPseudoColours) {
  // Row: transparent, inverted, red, white.
  auto make = [](TBitmap& b) {
    b.SetPixelFormat(pf24bit);
    b.SetSize(4, 1);
    b.SetRawPixel(0, 0, 0x000000);
    b.SetRawPixel(1, 0, 0xFFFFFF);
    b.SetRawPixel(2, 0, 0xFF0000);
    b.SetRawPixel(3, 0, 0xFFFFFF);
    // Masked black reads as transparent and masked white as inverted, while pixel 3 is plain white
    // because its mask is black.
    return MaskWith(4, 1, {{0, 0}, {1, 0}});
  };
  {
    TBitmap b;
    auto mask = make(b);
    ReplaceBitmapColor(b, mask.get(), ColorTransparent, 80, false, clRed);
    EXPECT_EQ(b.PixelColor(0, 0), clRed);
    EXPECT_EQ(mask->PixelColor(0, 0), clBlack);
    EXPECT_EQ(mask->PixelColor(1, 0), clWhite);  // inverted stays
  }
  {
    TBitmap b;
    auto mask = make(b);
    // With true the two colours trade places. Pixel 1 is stored white as well, but its mask makes
    // it inverted, so it must not match clWhite.
    ReplaceBitmapColor(b, mask.get(), ColorTransparent, 80, true, clWhite);
    EXPECT_EQ(b.PixelColor(0, 0), clWhite);
    EXPECT_EQ(mask->PixelColor(0, 0), clBlack);
    EXPECT_EQ(b.PixelColor(3, 0), clBlack);  // white became transparent
    EXPECT_EQ(mask->PixelColor(3, 0), clWhite);
    EXPECT_EQ(mask->PixelColor(1, 0), clWhite);
  }
  {
    TBitmap b;
    auto mask = make(b);
    ReplaceBitmapColor(b, mask.get(), clRed, 80, false, ColorInverted);
    EXPECT_EQ(b.PixelColor(2, 0), clWhite);
    EXPECT_EQ(mask->PixelColor(2, 0), clWhite);
  }
  // 32-bit: values; a partly transparent pixel keeps its alpha; the mask follows alpha.
  TBitmap c(3, 1, pf32bit);
  c.SetRawPixel(0, 0, 0x00000000);
  c.SetRawPixel(1, 0, 0x40FF0000);
  c.SetRawPixel(2, 0, 0xFF00FF00);
  // Starts all black, so the white found at pixel 1 later shows that the mask is rebuilt from
  // alpha: 0x40 is 64, less than 80.
  auto mask = MaskWith(3, 1, {});
  ReplaceBitmapColor(c, mask.get(), clRed, 80, false, clBlue);
  EXPECT_EQ(c.RawPixel(1, 0), 0x400000FFu);
  ReplaceBitmapColor(c, mask.get(), ColorTransparent, 80, false, clLime);
  EXPECT_EQ(c.RawPixel(0, 0), 0xFF00FF00u);
  EXPECT_EQ(mask->PixelColor(0, 0), clBlack);
  EXPECT_EQ(mask->PixelColor(1, 0), clWhite);  // alpha 0x40 is below 80
  // Two plain colours on a palette bitmap.
  TBitmap p(2, 1, pf4bit);
  p.SetRawPixel(0, 0, p.ColorToRaw(clRed));
  p.SetRawPixel(1, 0, p.ColorToRaw(clBlue));
  ReplaceBitmapColor(p, nullptr, clRed, 80, true, clBlue);
  EXPECT_EQ(p.PixelColor(0, 0), clBlue);
  EXPECT_EQ(p.PixelColor(1, 0), clRed);
  TBitmap empty;
  ReplaceBitmapColor(empty, nullptr, ColorTransparent, 80, false, clRed);
}

TEST(ColorEdits, StripFrameFlattensAndKeys) {
  TBitmap s(3, 1, pf32bit);
  s.SetRawPixel(0, 0, 0x00123456);
  s.SetRawPixel(1, 0, 0xFF102030);
  s.SetRawPixel(2, 0, 0x80FF0000);
  TBitmap d;
  // Alpha 0 gives the key colour whatever the pixel holds, 0xFF keeps the pixel, and 0x80 blends
  // it over 0x404040. Both colour arguments read the same in raw and TColor order.
  BuildImageStripFrame(s, d, 0x404040, 0xFF00FF);
  EXPECT_EQ(d.PixelFormat(), pf24bit);
  EXPECT_EQ(d.RawPixel(0, 0), 0xFF00FFu);
  EXPECT_EQ(d.RawPixel(1, 0), 0x102030u);
  // red: 64 + 128*255/255 - 128*64/255 = 64 + 128 - 32 = 160; others 64 - 32 = 32.
  EXPECT_EQ(d.RawPixel(2, 0), 0xA02020u);
}

}  // namespace
