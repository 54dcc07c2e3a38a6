/*
 * Checks TBitmap from its memory layout up to drawing and change events. The tests build small
 * bitmaps, write raw pixel values or palettes, then resize, convert, copy or draw, and read the
 * result back with RawPixel, PixelColor or the row pointers. Raw values are palette indices or
 * packed pixels with red in the high bits, while a TColor has red in its lowest byte, so
 * ColorToRaw and PixelColor translate between the two. The tests share no bitmaps, so their order
 * does not matter.
 */
#include "platform/Graphics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/Canvas.h"
#include "platform/Exceptions.h"
#include "platform/PaletteTables.h"

namespace {

// Expected row layout of one format. Stride is Width * Bits rounded up to a multiple of 32 bits,
// in bytes: 33 one-bit pixels take 8, and five 24-bit pixels take 16 instead of 15.
struct LayoutCase {
  TPixelFormat Format;
  int Width;
  int Bits;
  int Stride;
};

TEST(BitmapTest, RowsAreOneBottomUpBufferWithDibStride) {
  const LayoutCase cases[] = {
      {pf1bit, 1, 1, 4},    {pf1bit, 33, 1, 8},   {pf4bit, 9, 4, 8},   {pf8bit, 5, 8, 8},
      {pf15bit, 3, 16, 8},  {pf16bit, 2, 16, 4},  {pf24bit, 5, 24, 16}, {pf32bit, 3, 32, 12},
      {pfDevice, 5, 24, 16}, {pfCustom, 1, 24, 4},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << c.Format << " width " << c.Width);
    TBitmap bmp(c.Width, 3, c.Format);
    EXPECT_EQ(bmp.PixelFormat(), c.Format);
    EXPECT_EQ(bmp.BitsPerPixel(), c.Bits);
    EXPECT_EQ(bmp.Stride(), c.Stride);
    EXPECT_EQ(bmp.BufferSize(), 3 * c.Stride);
    // The bottom row comes first in memory, so of three rows the top one starts at 2 * Stride.
    for (int y = 0; y < 3; ++y) EXPECT_EQ(bmp.ScanLine(y), bmp.Bits() + (2 - y) * c.Stride);
  }
}

TEST(BitmapTest, NewBitmapsGetTheDefaultPalettes) {
  TBitmap mono(1, 1, pf1bit);
  EXPECT_EQ(mono.Palette(), (std::vector<TColor>{0x000000, 0xFFFFFF}));

  TBitmap b4(1, 1, pf4bit);
  ASSERT_EQ(b4.PaletteCount(), 16);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(b4.PaletteEntry(i), RgbToColor(kStandard16PaletteRgb[i]));
  // The two greys trade places between the palettes: entry 7 is the dark one at 4 bits and the
  // light one at 8, so an index cannot be carried over unchanged.
  EXPECT_EQ(b4.PaletteEntry(7), 0x808080u);
  EXPECT_EQ(b4.PaletteEntry(8), 0xC0C0C0u);
  EXPECT_EQ(b4.PaletteEntry(9), clRed);

  TBitmap b8(1, 1, pf8bit);
  ASSERT_EQ(b8.PaletteCount(), 256);
  EXPECT_EQ(b8.PaletteEntry(7), 0xC0C0C0u);
  EXPECT_EQ(b8.PaletteEntry(8), 0x808080u);
  EXPECT_EQ(b8.PaletteEntry(36), 0xF0FBFFu);  // FFFBF0
  EXPECT_EQ(b8.PaletteEntry(255), 0xCDB4FFu);  // FFB4CD

  for (TPixelFormat f : {pf15bit, pf16bit, pf24bit, pf32bit, pfDevice}) {
    TBitmap direct(1, 1, f);
    EXPECT_EQ(direct.PaletteCount(), 0);
    direct.SetPalette({clRed, clBlue});
    EXPECT_EQ(direct.PaletteCount(), 0) << "direct formats keep no palette";
  }
}

TEST(BitmapTest, FreshPixelsAreWhiteWithAlphaZero) {
  // White is entry 15 in both default palettes, at 8 bits too, where the last entry, 255, is
  // another colour. At 32 bits the alpha byte is 0.
  const struct {
    TPixelFormat Format;
    uint32_t Raw;
  } cases[] = {{pf1bit, 1},       {pf4bit, 15},      {pf8bit, 15},      {pf15bit, 0x7FFF},
               {pf16bit, 0xFFFF}, {pf24bit, 0xFFFFFF}, {pf32bit, 0x00FFFFFF}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << c.Format);
    TBitmap bmp(3, 2, c.Format);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) {
        EXPECT_EQ(bmp.RawPixel(x, y), c.Raw);
        EXPECT_EQ(bmp.PixelColor(x, y), clWhite);
      }
  }
}

TEST(BitmapTest, ResizeKeepsTopLeftAndFillsWithBrushColour) {
  // Old pixels get raw values 1, 2, ... so each one is recognisable after the resize.
  const TPixelFormat formats[] = {pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit};
  for (TPixelFormat f : formats) {
    SCOPED_TRACE(testing::Message() << "format " << f);
    TBitmap bmp(3, 2, f);
    // The 32-bit case is held at 24 bits because raw adds the top byte itself; that sets alpha to
    // 0x80 and shows whether a resize keeps it.
    const uint32_t mod = uint32_t(1) << std::min(bmp.BitsPerPixel(), 24);
    auto raw = [&](int x, int y) {
      const uint32_t v = (static_cast<uint32_t>(y * 3 + x) * 0x010307 + 1) % mod;
      return f == pf32bit ? v | 0x80000000u : v;
    };
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) bmp.SetRawPixel(x, y, raw(x, y));
    bmp.Canvas()->Brush.Color = clBlue;
    bmp.SetSize(9, 4);
    // The one-bit palette has no blue, so the fill there is the nearest entry; asking the bitmap
    // gives the right raw value for each format.
    const uint32_t fill = bmp.ColorToRaw(clBlue);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 9; ++x)
        EXPECT_EQ(bmp.RawPixel(x, y), (x < 3 && y < 2) ? raw(x, y) : fill) << x << "," << y;

    bmp.SetSize(1, 1);
    EXPECT_EQ(bmp.RawPixel(0, 0), raw(0, 0));
  }
}

TEST(BitmapTest, ResizeFillResolvesSystemColoursAndLeavesAlphaZero) {
  TBitmap bmp(1, 1, pf32bit);
  // clBtnFace is a system colour, not an RGB value, so the fill has to resolve it first. The
  // expected pixel puts red above green and blue and leaves alpha 0.
  bmp.Canvas()->Brush.Color = clBtnFace;
  bmp.SetSize(2, 1);
  const TColor face = ColorToRGB(clBtnFace);
  EXPECT_EQ(bmp.RawPixel(1, 0),
            (uint32_t(GetRValue(face)) << 16) | (uint32_t(GetGValue(face)) << 8) | GetBValue(face));
}

TEST(BitmapTest, ConvertingToThirtyTwoBitsGivesAlphaZeroAndBackDropsIt) {
  TBitmap bmp(2, 1, pf24bit);
  bmp.SetRawPixel(0, 0, 0x123456);
  bmp.SetPixelFormat(pf32bit);
  EXPECT_EQ(bmp.RawPixel(0, 0), 0x00123456u);
  EXPECT_EQ(bmp.RawPixel(1, 0), 0x00FFFFFFu);

  // The alpha of 0xFF is lost at 24 bits and comes back as 0, not as opaque.
  bmp.SetRawPixel(0, 0, 0xFF654321);
  bmp.SetPixelFormat(pf24bit);
  EXPECT_EQ(bmp.RawPixel(0, 0), 0x654321u);
  bmp.SetPixelFormat(pf32bit);
  EXPECT_EQ(bmp.RawPixel(0, 0), 0x00654321u);
}

TEST(BitmapTest, ConvertingToPaletteFormatsTakesTheNearestDefaultEntry) {
  const struct {
    TColor Color;
    TPixelFormat Format;
    int Index;
  } cases[] = {
      {RGB(0x40, 0x40, 0x40), pf1bit, 0}, {RGB(0xC0, 0xA0, 0xC0), pf1bit, 1},
      {RGB(0xF0, 0x10, 0x10), pf4bit, 9}, {RGB(0x90, 0x90, 0x90), pf4bit, 7},
      {RGB(0xB0, 0xB0, 0xB0), pf4bit, 8}, {RGB(0xFF, 0x24, 0x24), pf8bit, 47},
      {RGB(0x0A, 0x0A, 0x0A), pf8bit, 16}, {RGB(0xFF, 0xFF, 0xFF), pf8bit, 15},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "colour " << std::hex << c.Color);
    // The 16-bit source has already rounded the colour to 5-6-5, and the nearest entry must still
    // be the same. Grey 0x90 is 16 away from 0x80 but 48 from 0xC0, so it takes index 7.
    for (TPixelFormat from : {pf24bit, pf32bit, pf16bit}) {
      TBitmap bmp(3, 1, from);
      bmp.SetRawPixel(1, 0, bmp.ColorToRaw(c.Color));
      bmp.SetPixelFormat(c.Format);
      EXPECT_EQ(static_cast<int>(bmp.RawPixel(1, 0)), c.Index) << "from " << from;
    }
  }
}

TEST(BitmapTest, NearestPaletteIndexTakesTheFirstOnATie) {
  TBitmap bmp(1, 1, pf8bit);
  bmp.SetPalette({RGB(0, 0, 0), RGB(0, 0, 2), RGB(10, 0, 0), RGB(0, 0, 2)});
  // Blue 1 is one step from entries 0, 1 and 3, and the lowest index wins. Likewise red 5 lies 5
  // from both black and red 10 and takes 0, while red 6 is nearer to 10 and takes 2.
  EXPECT_EQ(bmp.NearestPaletteIndex(RGB(0, 0, 1)), 0);
  EXPECT_EQ(bmp.NearestPaletteIndex(RGB(0, 0, 2)), 1);
  EXPECT_EQ(bmp.NearestPaletteIndex(RGB(5, 0, 0)), 0);
  EXPECT_EQ(bmp.NearestPaletteIndex(RGB(6, 0, 0)), 2);
  EXPECT_EQ(bmp.ColorToRaw(RGB(0, 0, 3)), 1u);
}

TEST(BitmapTest, ConvertingFromPaletteFormatsGivesThePaletteColours) {
  TBitmap bmp(5, 1, pf4bit);
  const std::vector<TColor> palette = {0x102030, 0x405060, 0x708090, 0xA0B0C0, 0xD0E0F0};
  bmp.SetPalette(palette);
  for (int x = 0; x < 5; ++x) bmp.SetRawPixel(x, 0, static_cast<uint32_t>(4 - x));
  TBitmap copy;
  copy.Assign(&bmp);
  copy.SetPixelFormat(pf24bit);
  for (int x = 0; x < 5; ++x) EXPECT_EQ(copy.PixelColor(x, 0), palette[4 - x]);
  // An index without a palette entry reads as black.
  bmp.SetRawPixel(0, 0, 12);
  // Index 12 fits in four bits, but the palette has five entries.
  bmp.SetPixelFormat(pf32bit);
  EXPECT_EQ(bmp.RawPixel(0, 0), 0u);
}

TEST(BitmapTest, FifteenAndSixteenBitPixelsPackAndUnpack) {
  const struct {
    TPixelFormat Format;
    TColor Color;
    uint32_t Raw;
  } cases[] = {{pf15bit, clRed, 0x7C00}, {pf15bit, clLime, 0x03E0}, {pf15bit, clBlue, 0x001F},
               {pf16bit, clRed, 0xF800}, {pf16bit, clLime, 0x07E0}, {pf16bit, clBlue, 0x001F},
               {pf16bit, clWhite, 0xFFFF}, {pf15bit, clBlack, 0}};
  for (const auto& c : cases) {
    TBitmap bmp(1, 1, pf24bit);
    bmp.SetRawPixel(0, 0, bmp.ColorToRaw(c.Color));
    bmp.SetPixelFormat(c.Format);
    EXPECT_EQ(bmp.RawPixel(0, 0), c.Raw);
    bmp.SetPixelFormat(pf24bit);
    // Full channels come back as 255: the 5-bit 31 is scaled up, not just shifted to 248.
    EXPECT_EQ(bmp.PixelColor(0, 0), c.Color);
  }
}

TEST(BitmapTest, SettingAPaletteKeepsTheIndices) {
  TBitmap bmp(2, 1, pf8bit);
  bmp.SetRawPixel(0, 0, 3);
  std::vector<TColor> grey(256);
  for (int i = 0; i < 256; ++i) grey[i] = RGB(i, i, i);
  bmp.SetPalette(grey);
  EXPECT_EQ(bmp.RawPixel(0, 0), 3u);
  EXPECT_EQ(bmp.PixelColor(0, 0), RGB(3, 3, 3));

  TBitmap b4(1, 1, pf4bit);
  // Of the 256 colours a 4-bit bitmap keeps 16. A shorter palette is kept at its own length, and
  // the top byte of a handle entry is dropped: 0xFF0000FF becomes 0x0000FF.
  b4.SetPalette(grey);
  EXPECT_EQ(b4.PaletteCount(), 16);
  b4.SetPaletteHandle(HPALETTE({0xFF0000FF, 0x00FF0000}));
  EXPECT_EQ(b4.Palette(), (std::vector<TColor>{0x0000FF, 0xFF0000}));
  EXPECT_EQ(b4.PaletteHandle().Entries(), b4.Palette());
}

TEST(BitmapTest, DeviceAndCustomFormatsShareTwentyFourBitRows) {
  TBitmap bmp(2, 2, pf24bit);
  bmp.SetRawPixel(1, 1, 0xABCDEF);
  bmp.SetPixelFormat(pfDevice);
  EXPECT_EQ(bmp.PixelFormat(), pfDevice);
  EXPECT_EQ(bmp.RawPixel(1, 1), 0xABCDEFu);
  bmp.SetPixelFormat(pfCustom);
  EXPECT_EQ(bmp.RawPixel(1, 1), 0xABCDEFu);
  bmp.SetPixelFormat(pf32bit);
  EXPECT_EQ(bmp.RawPixel(1, 1), 0x00ABCDEFu);
}

TEST(BitmapTest, AssignIsADeepCopy) {
  TBitmap source(3, 2, pf8bit);
  source.SetPalette({clRed, clLime, clBlue});
  source.SetRawPixel(2, 1, 2);
  source.SetTransparent(true);
  source.SetTransparentColor(clLime);
  TBitmap copy;
  copy.Assign(&source);
  EXPECT_EQ(copy.Width(), 3);
  EXPECT_EQ(copy.Height(), 2);
  EXPECT_EQ(copy.PixelFormat(), pf8bit);
  EXPECT_EQ(copy.Palette(), source.Palette());
  EXPECT_TRUE(copy.Transparent());
  EXPECT_EQ(copy.TransparentColor(), clLime);
  ASSERT_NE(copy.Bits(), source.Bits());
  EXPECT_EQ(std::vector<uint8_t>(copy.Bits(), copy.Bits() + copy.BufferSize()),
            std::vector<uint8_t>(source.Bits(), source.Bits() + source.BufferSize()));
  // Changing the source's pixel and palette entry afterwards shows that neither is shared: the
  // copy still has index 2 as blue.
  source.SetRawPixel(2, 1, 0);
  source.SetPaletteEntry(2, clWhite);
  EXPECT_EQ(copy.PixelColor(2, 1), clBlue);

  copy.Assign(nullptr);
  EXPECT_TRUE(copy.Empty());
  EXPECT_EQ(copy.Bits(), nullptr);
}

TEST(BitmapTest, EmptyBitmapsAreLegal) {
  TBitmap bmp;
  EXPECT_TRUE(bmp.Empty());
  EXPECT_EQ(bmp.PixelFormat(), pfDevice);
  bmp.SetPixelFormat(pf8bit);
  EXPECT_EQ(bmp.PaletteCount(), 256);
  bmp.SetSize(0, 7);
  EXPECT_TRUE(bmp.Empty());
  EXPECT_EQ(bmp.Bits(), nullptr);
  bmp.SetSize(4, 0);
  EXPECT_EQ(bmp.Stride(), 4);
  EXPECT_EQ(bmp.BufferSize(), 0);
  bmp.SetPixelFormat(pf32bit);
  EXPECT_TRUE(bmp.Empty());
}

TEST(BitmapTest, AbsurdSizesRaiseAndLargeOnesWork) {
  TBitmap bmp(1, 1, pf32bit);
  EXPECT_THROW(bmp.SetSize(70000, 1), EOutOfResources);
  EXPECT_THROW(bmp.SetSize(-1, 1), EOutOfResources);
  // At four bytes a pixel this asks for 6.4 billion bytes, more than a 32-bit size can hold.
  EXPECT_THROW(bmp.SetSize(40000, 40000), EOutOfResources);
  EXPECT_EQ(bmp.Width(), 1) << "a refused size leaves the bitmap alone";

  bmp.SetSize(6000, 6000);
  EXPECT_EQ(bmp.Stride(), 24000);
  EXPECT_EQ(bmp.RawPixel(5999, 5999), 0x00FFFFFFu);
  EXPECT_EQ(bmp.RawPixel(0, 0), 0x00FFFFFFu);
}

TEST(BitmapTest, MaskMarksTheColourWhite) {
  TBitmap bmp(3, 1, pf24bit);
  bmp.SetRawPixel(0, 0, bmp.ColorToRaw(clRed));
  bmp.SetRawPixel(2, 0, bmp.ColorToRaw(clRed));
  // Mask replaces the picture by a one-bit one: 1 where the pixel has the colour, 0 elsewhere, so
  // the untouched white pixel in the middle turns to 0.
  bmp.Mask(clRed);
  EXPECT_EQ(bmp.PixelFormat(), pf1bit);
  EXPECT_EQ(bmp.Palette(), (std::vector<TColor>{clBlack, clWhite}));
  EXPECT_EQ(bmp.RawPixel(0, 0), 1u);
  EXPECT_EQ(bmp.RawPixel(1, 0), 0u);
  EXPECT_EQ(bmp.RawPixel(2, 0), 1u);
}

TEST(BitmapTest, TransparentColourDefaultsToTheBottomLeftPixel) {
  TBitmap bmp(2, 2, pf24bit);
  bmp.SetRawPixel(0, 1, bmp.ColorToRaw(clTeal));
  EXPECT_EQ(bmp.TransparentColor(), clTeal);
  bmp.SetTransparentColor(clRed);
  EXPECT_EQ(bmp.TransparentColor(), clRed);
}

TEST(BitmapTest, DrawStretchesTheWholeBitmapCarryingAlpha) {
  TBitmap picture(2, 1, pf32bit);
  picture.SetRawPixel(0, 0, 0x80112233);
  picture.SetRawPixel(1, 0, 0xFF445566);
  TBitmap target(4, 2, pf32bit);
  picture.Draw(*target.Canvas(), Rect(0, 0, 4, 2));
  // Each source pixel covers a 2 x 2 block. The raw value is copied with its alpha, not blended,
  // so 0x80 arrives unchanged over the white target.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(target.RawPixel(x, y), x < 2 ? 0x80112233u : 0xFF445566u) << x << "," << y;
}

TEST(BitmapTest, TransparentDrawLeavesTheKeyColourOut) {
  TBitmap picture(2, 1, pf24bit);
  picture.SetRawPixel(0, 0, picture.ColorToRaw(clRed));
  picture.SetRawPixel(1, 0, picture.ColorToRaw(clBlue));
  picture.SetTransparent(true);
  picture.SetTransparentColor(clRed);
  TBitmap target(4, 2, pf8bit);
  picture.Draw(*target.Canvas(), Rect(0, 0, 4, 2));
  for (int y = 0; y < 2; ++y) {
    // Columns 0 and 1 come from the red pixel, which is skipped, so the white of the new target
    // shows through.
    EXPECT_EQ(target.PixelColor(0, y), clWhite);
    EXPECT_EQ(target.PixelColor(1, y), clWhite);
    EXPECT_EQ(target.PixelColor(2, y), clBlue);
    EXPECT_EQ(target.PixelColor(3, y), clBlue);
  }
}

TEST(BitmapTest, ChangesRaiseOnChange) {
  TBitmap bmp;
  int changes = 0;
  bmp.OnChange = [&](TObject* sender) {
    EXPECT_EQ(sender, &bmp);
    ++changes;
  };
  bmp.SetSize(2, 2);
  bmp.SetPixelFormat(pf8bit);
  bmp.SetPalette({clRed});
  // Each of the three calls reports once; a second notice from inside one of them would break the
  // count.
  EXPECT_EQ(changes, 3);
  EXPECT_TRUE(bmp.Modified);
}

}  // namespace
