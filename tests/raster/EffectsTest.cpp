/*
 * Checks the raster colour effects on tiny bitmaps by comparing the whole result, or chosen
 * pixels, with numbers worked out by hand. A case builds a bitmap from a grid, runs one effect and
 * reads the pixels back into a grid. Two number orders are in play. Colored and ColorsOf work in
 * TColor order with red in the lowest byte, while FromGrid and ToGrid hold the stored value:
 * alpha, red, green, blue from the top byte down on 32-bit images, and the palette index on
 * palette images. Mask and MaskBits do the same for one-bit masks.
 */
#include "raster/Effects.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Colors.h"
#include "platform/Graphics.h"
#include "platform/PaletteTables.h"
#include "tests/common/BitmapTestSupport.h"

namespace {

using testsupport::FromGrid;
using testsupport::Grid;
using testsupport::ToGrid;

// A bitmap of colours, each stored as the format stores it.
std::unique_ptr<TBitmap> Colored(TPixelFormat format, const Grid& colors) {
  // The grid needs at least one row, and rows as long as the first, because the width comes from
  // colors[0]. The format is set before the pixels are written because ColorToRaw gives the value
  // for the bitmap's current format.
  auto b = std::make_unique<TBitmap>();
  b->SetPixelFormat(format);
  b->SetSize(static_cast<int>(colors[0].size()), static_cast<int>(colors.size()));
  for (int y = 0; y < b->Height(); ++y)
    for (int x = 0; x < b->Width(); ++x) b->SetRawPixel(x, y, b->ColorToRaw(colors[y][x]));
  return b;
}

// Alpha is not part of these values, so tests that care about alpha compare ToGrid instead.
// Palette images come back as the colours their indices show, not as the indices.
Grid ColorsOf(const TBitmap& b) {
  Grid g(static_cast<size_t>(b.Height()), std::vector<uint32_t>(static_cast<size_t>(b.Width())));
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) g[y][x] = b.PixelColor(x, y);
  return g;
}

// A one-bit mask: 1 marks a transparent (white) pixel.
std::unique_ptr<TBitmap> Mask(const Grid& bits) {
  auto m = std::make_unique<TBitmap>();
  m->SetPixelFormat(pf1bit);
  m->SetSize(static_cast<int>(bits[0].size()), static_cast<int>(bits.size()));
  for (int y = 0; y < m->Height(); ++y)
    for (int x = 0; x < m->Width(); ++x) m->SetRawPixel(x, y, m->ColorToRaw(bits[y][x] ? clWhite : clBlack));
  return m;
}

// Only exact white counts as 1; any other colour reads as 0.
Grid MaskBits(const TBitmap& m) {
  Grid g = ColorsOf(m);
  for (auto& row : g)
    for (auto& v : row) v = v == clWhite ? 1 : 0;
  return g;
}

std::string Fmt(TPixelFormat f) { return "format " + std::to_string(f); }

}  // namespace

// ---- Replacing colours ----

TEST(EffectsTest, ReplaceColor32MatchingRules) {
  struct Case {
    uint32_t pixel, oldValue, newValue;
    bool keepAlpha;
    uint32_t expected;
  } cases[] = {
      {0x80102030, 0x80102030, 0xFF0000FF, false, 0xFF0000FF},  // equal values
      {0x80102030, 0xFF102030, 0x11223344, false, 0x11223344},  // opaque old: any visible alpha
      {0x80102030, 0xFF102030, 0xFF0000FF, true, 0x800000FF},   // ... keeping the alpha
      {0x80102030, 0xFF102030, 0xC00000FF, true, 0xC00000FF},   // new not opaque: no keeping
      {0xC8102030, 0x80102030, 0xFF0000FF, false, 0xC8102030},  // old not opaque: exact only
      {0x00ABCDEF, 0x00000000, 0xFF00FF00, true, 0xFF00FF00},   // 0 matches every transparent
      {0x80000000, 0x00000000, 0xFF00FF00, false, 0x80000000},  // ... but no visible pixel
      {0x00102030, 0xFF102030, 0xFF0000FF, false, 0x00102030},  // opaque old: not invisible
  };
  // keepAlpha has an effect only where an opaque new value meets a visible pixel. The 0x00ABCDEF
  // row sets it too, yet the result has alpha 0xFF: a match on old value 0 writes the new value
  // whole, since keeping alpha 0 would leave the pixel invisible.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.pixel << " " << c.oldValue);
    auto b = FromGrid(pf32bit, {{c.pixel}});
    bmpReplaceColor32(*b, c.oldValue, c.newValue, c.keepAlpha);
    EXPECT_EQ(b->RawPixel(0, 0), c.expected);
  }
}

TEST(EffectsTest, SwapColors32ExchangesBothWays) {
  // The swap has to decide each pixel once. Two replacements in a row would turn the first pixel
  // into 0xFFFF0000 and then straight back. The second pixel shows that alpha 0x80 still matches
  // an opaque value and that the result takes the other value's alpha, 0xFF.
  auto b = FromGrid(pf32bit, {{0xFF0000FF, 0x80FF0000, 0x00123456, 0xFF00FF00}});
  bmpSwapColors32(*b, 0xFF0000FF, 0xFFFF0000);
  EXPECT_EQ(ToGrid(*b), (Grid{{0xFFFF0000, 0xFF0000FF, 0x00123456, 0xFF00FF00}}));
}

TEST(EffectsTest, ReplaceColorPerFormat) {
  struct Case {
    TPixelFormat format;
    Grid colors;
    TColor oldColor, newColor;
    Grid expected;
  } cases[] = {
      // A third colour at (0, 0) keeps it; only the old colour changes.
      {pf24bit, {{clGreen, clRed, clRed}}, clRed, clBlue, {{clGreen, clBlue, clBlue}}},
      {pfDevice, {{clGreen, clRed, clAqua}}, clRed, clBlue, {{clGreen, clBlue, clAqua}}},
      {pf8bit, {{clGreen, clRed, clAqua}}, clRed, clBlue, {{clGreen, clBlue, clAqua}}},
      {pf16bit, {{clLime, clRed, clAqua}}, clRed, clBlue, {{clLime, clBlue, clAqua}}},
      // Palette formats compare the entry the format stores for the colour: near black is black.
      {pf4bit, {{clWhite, clBlack, clBlack}}, 0x010101, clRed, {{clWhite, clRed, clRed}}},
      // One-bit images change only pixels of exactly the old colour.
      {pf1bit, {{clWhite, clBlack}}, clRed, clWhite, {{clWhite, clBlack}}},
      {pf1bit, {{clWhite, clBlack}}, clBlack, clWhite, {{clWhite, clWhite}}},
      // System colours are resolved first.
      {pf24bit, {{ColorToRGB(clBtnFace), clRed}}, clBtnFace, clRed, {{clRed, clRed}}},
  };
  // The 16-bit row uses clLime where the others use clGreen: its colours have only channels of 0
  // or 255, which come back unchanged from the narrower channels. The palette rows need colours
  // that the default palettes hold exactly, or the expected grids would not match.
  for (const Case& c : cases) {
    SCOPED_TRACE(Fmt(c.format));
    auto b = Colored(c.format, c.colors);
    bmpReplaceColor(*b, c.oldColor, c.newColor);
    EXPECT_EQ(ColorsOf(*b), c.expected);
  }
}

TEST(EffectsTest, ReplaceColorOn32BitKeepsEachPixelsAlpha) {
  auto b = FromGrid(pf32bit, {{0xFFFF0000, 0x80FF0000, 0xFF00FF00}});
  // The arguments are TColor values while the grid is in stored order, so clRed, 0x0000FF, has to
  // match the stored 0xFFFF0000.
  bmpReplaceColor(*b, clRed, clWhite);
  EXPECT_EQ(ToGrid(*b), (Grid{{0xFFFFFFFF, 0x80FFFFFF, 0xFF00FF00}}));
}

TEST(EffectsTest, SwapColorsPerFormat) {
  for (TPixelFormat f : {pf1bit, pf4bit, pf8bit, pf24bit}) {
    SCOPED_TRACE(Fmt(f));
    auto b = Colored(f, {{clBlack, clWhite, clWhite}});
    bmpSwapColors(*b, clBlack, clWhite);
    EXPECT_EQ(ColorsOf(*b), (Grid{{clWhite, clBlack, clBlack}}));
  }
  auto b = FromGrid(pf32bit, {{0xFF000000, 0x40FFFFFF, 0xFF00FF00}});
  // Unlike bmpSwapColors32, this form leaves alpha in place: the white pixel of alpha 0x40 turns
  // black and stays at 0x40.
  bmpSwapColors(*b, clBlack, clWhite);
  EXPECT_EQ(ToGrid(*b), (Grid{{0xFFFFFFFF, 0x40000000, 0xFF00FF00}}));
}

// ---- Outline ----

TEST(EffectsTest, OutlineOn32BitAroundOnePixel) {
  const Grid one = {{0, 0, 0}, {0, 0xFF112233, 0}, {0, 0, 0}};
  const uint32_t R = 0xFFFF0000;  // the outline colour in pixel order
  auto b = FromGrid(pf32bit, one);
  // The outline colour carries its alpha in the top byte above a TColor, so 0xFF0000FF is opaque
  // red. Corner (2, 0) must stay 0 although its neighbour (1, 0) turns red, so the effect has to
  // go by the alphas from before the call; reading its own output would let the outline spread.
  bmpAddOutline(*b, nullptr, 0xFF0000FF, false, 80);
  EXPECT_EQ(ToGrid(*b), (Grid{{0, R, 0}, {R, 0xFF112233, R}, {0, R, 0}}));

  b = FromGrid(pf32bit, one);
  // The mask starts with 1 even on the visible centre pixel, yet ends as 0 everywhere. On 32-bit
  // images it is therefore a result, rebuilt from the bitmap, and does not steer where the outline
  // goes.
  auto mask = Mask({{1, 1, 1}, {1, 1, 1}, {1, 1, 1}});
  bmpAddOutline(*b, mask.get(), 0xFF0000FF, true, 80);
  EXPECT_EQ(ToGrid(*b), (Grid{{R, R, R}, {R, 0xFF112233, R}, {R, R, R}}));
  EXPECT_EQ(MaskBits(*mask), (Grid{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}));

  // The outline's alpha is the neighbours' largest alpha times the colour's.
  b = FromGrid(pf32bit, {{0, 0x80112233, 0xFF112233}});
  // The 3 x 3 mask of the previous step is passed with a 3 x 1 image, and must come back in the
  // image's size.
  bmpAddOutline(*b, mask.get(), 0x800000FF, false, 80);
  // The neighbour's alpha is 128 and the colour's is 128, so 128 * 128 div 255 = 64, or 0x40.
  EXPECT_EQ(b->RawPixel(0, 0), 0x40FF0000u);
  EXPECT_EQ(b->RawPixel(2, 0), 0xFF112233u);
  // The partly transparent pixel lies over its outline of alpha 255 * 128 div 255 = 128.
  EXPECT_EQ(b->RawPixel(1, 0) >> 24, 128u + 128 - 128 * 128 / 255);
  // The first pixel now has alpha 64 and still counts as transparent in the mask, while the alphas
  // 192 and 255 count as visible. A mask bit of 1 therefore does not mean alpha 0 exactly; 64 lies
  // below the 80 passed as last argument.
  EXPECT_EQ(MaskBits(*mask), (Grid{{1, 0, 0}}));

  // A colour of alpha 0 draws nothing.
  b = FromGrid(pf32bit, one);
  bmpAddOutline(*b, nullptr, 0x000000FF, true, 80);
  EXPECT_EQ(ToGrid(*b), one);
}

TEST(EffectsTest, OutlineWithAMaskOnOtherFormats) {
  for (TPixelFormat f : {pf4bit, pf8bit, pf24bit}) {
    for (bool diagonal : {false, true}) {
      SCOPED_TRACE(Fmt(f) + (diagonal ? " diagonal" : ""));
      auto b = Colored(f, {{clBlack, clBlack, clBlack, clBlack},
                           {clBlack, clWhite, clBlack, clBlack},
                           {clBlack, clBlack, clBlack, clBlack}});
      // Without alpha the mask says what is visible: only (1, 1) is 0, so the outline grows around
      // that pixel whatever the colours are. clRed has a top byte of 0 and still draws here,
      // whereas on a 32-bit image alpha 0 draws nothing.
      auto mask = Mask({{1, 1, 1, 1}, {1, 0, 1, 1}, {1, 1, 1, 1}});
      bmpAddOutline(*b, mask.get(), clRed, diagonal, 80);
      // Unsigned because 1 - d goes into a braced Grid of uint32_t, where a plain int would be a
      // narrowing error. Painted pixels become 0 in the mask, so the corners next to the white
      // pixel change only with diagonal set; column 3 is two steps away and stays 1.
      const uint32_t d = diagonal ? 1 : 0;
      EXPECT_EQ(MaskBits(*mask), (Grid{{1 - d, 0, 1 - d, 1}, {0, 0, 0, 1}, {1 - d, 0, 1 - d, 1}}));
      EXPECT_EQ(b->PixelColor(1, 0), clRed);
      EXPECT_EQ(b->PixelColor(0, 0), diagonal ? clRed : clBlack);
      EXPECT_EQ(b->PixelColor(3, 1), clBlack);
      EXPECT_EQ(b->PixelColor(1, 1), clWhite);
    }
  }
  // Without a mask only 32-bit images get an outline.
  auto b = Colored(pf24bit, {{clBlack, clWhite}});
  bmpAddOutline(*b, nullptr, clRed, true, 80);
  EXPECT_EQ(ColorsOf(*b), (Grid{{clBlack, clWhite}}));
}

// ---- Softening ----

TEST(EffectsTest, Soften32AveragesWithTheDirectNeighbours) {
  // The pixel weighs 8 and each direct neighbour 1, and the sum is divided by the total weight. A
  // uniform image must come out unchanged: (8 * 128 + 2 * 128) / 10 = 128.
  auto uniform = FromGrid(pf32bit, {{0x80406080, 0x80406080}, {0x80406080, 0x80406080}});
  bmpSoften32(*uniform);
  EXPECT_EQ(ToGrid(*uniform), (Grid{{0x80406080, 0x80406080}, {0x80406080, 0x80406080}}));

  // Blue bytes; every byte, alpha included, follows the same rule.
  auto b = FromGrid(pf32bit, {{0xFF000064, 0xFF00000A, 0xFF000000},
                         {0xFF000028, 0xFF0000C8, 0xFF000000},
                         {0xFF000000, 0xFF000000, 0x00000000}});
  bmpSoften32(*b);
  // The sums need the values from before the call. For out[0][1] that is (80 + 100 + 0 + 200) / 11
  // = 34; using the already softened corner, 85 instead of 100, would give 33. The divisor follows
  // the neighbour count, so borders are not darkened.
  const Grid out = ToGrid(*b);
  EXPECT_EQ(out[0][0] & 0xFF, (8u * 100 + 10 + 40) / 10);        // corner: two neighbours
  EXPECT_EQ(out[0][1] & 0xFF, (8u * 10 + 100 + 0 + 200) / 11);   // edge: three
  EXPECT_EQ(out[1][1] & 0xFF, (8u * 200 + 10 + 40 + 0 + 0) / 12);  // inside: four
  EXPECT_EQ(out[2][2] >> 24, (8u * 0 + 255 + 255) / 10);

  // With no neighbours the sum is 8 * v / 8, which gives back v.
  auto single = FromGrid(pf32bit, {{0x12345678}});
  bmpSoften32(*single);
  EXPECT_EQ(single->RawPixel(0, 0), 0x12345678u);
}

TEST(EffectsTest, Soften24KeepsMaskedPixelsAndOtherFormatsAreLeftAlone) {
  auto b = FromGrid(pf24bit, {{0x000000, 0xF0F0F0, 0x000000}});
  // A masked pixel is not written but still counts as a neighbour: each outer pixel is (8 * 0 +
  // 240) / 9 = 26, or 0x1A.
  auto mask = Mask({{0, 1, 0}});
  bmpSoften(*b, mask.get());
  EXPECT_EQ(ToGrid(*b), (Grid{{0x1A1A1A, 0xF0F0F0, 0x1A1A1A}}));  // 240 div 9 = 26

  // These are palette indices, and an average of indices would be an unrelated colour.
  auto palette = FromGrid(pf8bit, {{0, 255, 0}});
  bmpSoften(*palette, nullptr);
  EXPECT_EQ(ToGrid(*palette), (Grid{{0, 255, 0}}));
}

// ---- Drop shadow ----

TEST(EffectsTest, ShadowKernelTablesAndFormula) {
  struct Case {
    int radius, dx, dy, weight;
  } cases[] = {
      {0, 0, 0, 255}, {0, 1, 0, 0},   {1, 0, 0, 95},  {1, 1, 0, 63},  {1, 1, 1, 0},
      {1, 2, 0, 0},   {2, 1, 1, 15},  {2, 0, 1, 31},  {2, 2, 0, 0},   {3, 0, 0, 28},
      {3, -2, -2, 3}, {3, 1, -2, 6},  {4, 0, 0, 15},  {4, 3, 0, 3},   {4, -3, -3, 0},
      {5, 0, 0, 10},  {5, 4, 0, 2},   {5, -4, -4, 0}, {5, 1, 3, 3},   {5, 5, 0, 0},
      // 255 div 6 = 42, shifted left by 6 - distance, then right by 6.
      {6, 0, 0, 42},  {6, 3, 0, 5},   {6, 6, 0, 0},   {6, 5, 5, 0},
      // 32-bit shifts: 8 << 31 leaves nothing, 8 << 28 leaves the top bit.
      {31, 0, 0, 0},  {31, 3, 0, 1},  {40, 3, 0, 1},
  };
  // Radii 0 to 5 have weights of their own that do not follow the formula: at radius 5 the centre
  // is 10, not 255 div 5 = 51. From 6 on the formula applies, so radius 6 at distance 3 gives 42
  // << 3 = 336, and 336 >> 6 = 5. Radius 40 gives the same as 31.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.radius << " " << c.dx << "," << c.dy);
    EXPECT_EQ(ShadowKernel(c.radius, c.dx, c.dy), c.weight);
  }
}

TEST(EffectsTest, DropShadowOfOnePixelWithoutBlur) {
  auto src = FromGrid(pf32bit, {{0, 0, 0}, {0, 0xFF112233, 0}, {0, 0, 0}});
  TBitmap dst;
  // The arguments after the bitmaps are radius, x and y offset, intensity and colour. Radius 0 has
  // the single weight 255, so the pixel at (1, 1) casts one full shadow pixel at (2, 2). The empty
  // dst takes its format and size from the source.
  bmpDropShadow(*src, dst, 0, 1, 1, 255, clBlack);
  EXPECT_EQ(dst.PixelFormat(), pf32bit);
  EXPECT_EQ(ToGrid(dst), (Grid{{0, 0, 0}, {0, 0xFF112233, 0}, {0, 0, 0xFF000000}}));
}

TEST(EffectsTest, DropShadowAddsOneOnEveryLaterVisit) {
  auto src = FromGrid(pf32bit, {{0, 0, 0, 0}, {0, 0xFF112233, 0xFF445566, 0}, {0, 0, 0, 0}});
  TBitmap dst;
  // The source pixels are taken left to right, which makes the result lopsided. (1, 0) gets 63
  // from the first pixel, then weight 0 plus one from the second: 64, or 0x40. (2, 0) is still 0
  // after the first pixel's corner weight, so the second pixel's 63 counts as a first visit and
  // stays 0x3F.
  bmpDropShadow(*src, dst, 1, 0, 0, 255, clWhite);
  // Corners of the first pixel's kernel have weight 0: they stay 0, not transparent white.
  EXPECT_EQ(ToGrid(dst), (Grid{{0, 0x40FFFFFF, 0x3FFFFFFF, 0},
                              {0x3FFFFFFF, 0xFF112233, 0xFF445566, 0x3FFFFFFF},
                              {0, 0x40FFFFFF, 0x3FFFFFFF, 0}}));
}

TEST(EffectsTest, DropShadowStaysWithinTheIntensity) {
  Grid g(12, std::vector<uint32_t>(12, 0));
  for (int y = 3; y < 9; ++y)
    for (int x = 3; x < 9; ++x) g[y][x] = (x + y) % 3 ? 0xFF808080 : 0x90808080;
  auto src = FromGrid(pf32bit, g);
  for (int radius : {1, 3, 5, 7}) {
    for (int intensity : {0, 100, 255}) {
      SCOPED_TRACE(testing::Message() << radius << " " << intensity);
      TBitmap dst;
      // The offset moves part of the shadow's inside out from under the block, where many kernel
      // weights pile up. At radius 1 opaque pixels alone would add 95 + 4 * 63 = 347, so the limit
      // has to hold against the sum and not just against one weight.
      bmpDropShadow(*src, dst, radius, 2, -1, intensity, 0x00336699);
      for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) {
          // Where the source has a pixel, the result shows that pixel, whose alpha may exceed the
          // intensity.
          if (g[y][x] != 0) continue;
          const uint32_t v = dst.RawPixel(x, y);
          EXPECT_LE(v >> 24, static_cast<uint32_t>(intensity));
          if (v != 0) {
            EXPECT_EQ(v & 0xFFFFFF, 0x996633u);  // the colour in pixel order
          }
        }
    }
  }
  // Radii above 31 are taken as 31.
  TBitmap wide, capped;
  bmpDropShadow(*src, wide, 200, 0, 0, 255, clBlack);
  bmpDropShadow(*src, capped, 31, 0, 0, 255, clBlack);
  EXPECT_EQ(ToGrid(wide), ToGrid(capped));
}

TEST(EffectsTest, DropShadowIntoItselfAndFromOtherFormats) {
  auto b = FromGrid(pf32bit, {{0xFF112233, 0}, {0, 0}});
  // Source and target may be the same bitmap, so the source pixels must be read before they are
  // overwritten.
  bmpDropShadow(*b, *b, 0, 1, 1, 255, clBlack);
  EXPECT_EQ(ToGrid(*b), (Grid{{0xFF112233, 0}, {0, 0xFF000000}}));

  auto src = FromGrid(pf24bit, {{0x112233}});
  // A source that is not 32-bit leaves the target as it was: still 8-bit and 2 wide, not 24-bit
  // and 1 wide like the source.
  TBitmap dst(2, 2, pf8bit);
  bmpDropShadow(*src, dst, 1, 1, 1, 255, clBlack);
  EXPECT_EQ(dst.PixelFormat(), pf8bit);
  EXPECT_EQ(dst.Width(), 2);
}

// ---- Negative ----

TEST(EffectsTest, InvertChannelsOn32And24Bit) {
  auto b = FromGrid(pf32bit, {{0x80102030, 0x00102030}});
  // The three flags stand for red, green and blue in that order. Only red flips, 0x10 to 0xEF, and
  // alpha stays. The second pixel has alpha 0 and is left alone.
  bmpInvertChannels(*b, nullptr, true, false, false);
  EXPECT_EQ(ToGrid(*b), (Grid{{0x80EF2030, 0x00102030}}));
  b = FromGrid(pf32bit, {{0x80102030}});
  bmpInvertChannels(*b, nullptr, true, true, true);
  EXPECT_EQ(b->RawPixel(0, 0), 0x80EFDFCFu);

  auto c = FromGrid(pf24bit, {{0x102030, 0x102030}});
  auto mask = Mask({{0, 1}});
  bmpInvertChannels(*c, mask.get(), false, true, true);
  EXPECT_EQ(ToGrid(*c), (Grid{{0x10DFCF, 0x102030}}));
}

TEST(EffectsTest, InvertChannelsOnPaletteFormats) {
  // 4-bit with the 16 standard colours: index i becomes 15 - i, masked pixels keep theirs.
  auto four = FromGrid(pf4bit, {{0, 1, 7, 9, 15}});
  auto mask = Mask({{0, 0, 0, 0, 1}});
  bmpInvertChannels(*four, mask.get(), true, true, true);
  EXPECT_EQ(ToGrid(*four), (Grid{{15, 14, 8, 6, 15}}));

  // 4-bit with other colours: the palette is inverted and every pixel shows its negative.
  auto custom = FromGrid(pf4bit, {{0, 1, 2}});
  // With this palette the 15 - i rule would fail: index 0 would become 15 and show the filler
  // 0x404040 instead of 0xEFDFCF.
  std::vector<TColor> palette(16, 0x404040);
  palette[0] = 0x102030;
  palette[1] = 0x0000FF;
  palette[2] = 0xFFFFFF;
  custom->SetPalette(palette);
  bmpInvertChannels(*custom, nullptr, true, true, true);
  EXPECT_EQ(ColorsOf(*custom), (Grid{{0xEFDFCF, 0xFFFF00, 0x000000}}));

  // 8-bit: the palette is inverted in the chosen channels.
  auto eight = Colored(pf8bit, {{clRed, clWhite, clBlack}});
  // The expected values are TColors, so red is the low byte: white loses it and becomes 0xFFFF00,
  // black gains it and becomes 0x0000FF.
  bmpInvertChannels(*eight, nullptr, true, false, false);
  EXPECT_EQ(ColorsOf(*eight), (Grid{{0x000000, 0xFFFF00, 0x0000FF}}));

  // One-bit images through a 24-bit copy.
  auto mono = Colored(pf1bit, {{clBlack, clWhite, clBlack}});
  auto monoMask = Mask({{0, 0, 1}});
  bmpInvertChannels(*mono, monoMask.get(), true, true, true);
  EXPECT_EQ(ColorsOf(*mono), (Grid{{clWhite, clBlack, clBlack}}));
}

// ---- Greys ----

TEST(EffectsTest, GrayscaleRectPerFormat) {
  // Only the rect changes; alpha stays.
  auto b = FromGrid(pf32bit, {{0x80FF0000, 0x80FF0000}, {0x80FF0000, 0x40102030}});
  // Right and bottom are exclusive, so this covers column 1 of both rows. Grey is the plain mean
  // of the channels: 255 / 3 = 85, or 0x55, and (16 + 32 + 48) / 3 = 32, or 0x20.
  bmpGrayscaleRect(*b, Rect(1, 0, 2, 2));
  EXPECT_EQ(ToGrid(*b), (Grid{{0x80FF0000, 0x80555555}, {0x80FF0000, 0x40202020}}));
  // An empty rect means the whole image. Pixels that are grey already keep their value, so a
  // second pass over them does no harm.
  bmpGrayscaleRect(*b, Rect(0, 0, 0, 0));
  EXPECT_EQ(ToGrid(*b), (Grid{{0x80555555, 0x80555555}, {0x80555555, 0x40202020}}));

  // 8-bit: the whole palette, whatever the rect.
  auto eight = Colored(pf8bit, {{clRed, clLime}});
  bmpGrayscaleRect(*eight, Rect(0, 0, 1, 1));
  EXPECT_EQ(ColorsOf(*eight), (Grid{{0x555555, 0x555555}}));

  // 4-bit through a 24-bit copy: red greys to 85, nearest standard colour grey.
  auto four = Colored(pf4bit, {{clRed, clRed}});
  // Grey 85 is 43 away from clGray's 128 but 85 away from black. The second pixel lies outside the
  // rect and must survive the trip through the copy as red.
  bmpGrayscaleRect(*four, Rect(0, 0, 1, 1));
  EXPECT_EQ(ColorsOf(*four), (Grid{{clGray, clRed}}));

  auto mono = Colored(pf1bit, {{clWhite, clBlack}});
  bmpGrayscaleRect(*mono, Rect(0, 0, 0, 0));
  EXPECT_EQ(ColorsOf(*mono), (Grid{{clWhite, clBlack}}));
}

TEST(EffectsTest, GrayToRangeSkipsTheKeyAndTransparentPixels) {
  auto b = FromGrid(pf32bit, {{0xFFFF0000, 0xFF0000FF, 0x00FFFFFF, 0x80FFFFFF}});
  // The rect is empty, so the whole image is treated. The channel sum, at most 765, is divided by
  // 12, which adds at most 63: white ends at 191, one below the upper bound of 192.
  bmpGrayToRange(*b, Rect(0, 0, 0, 0), 128, 192, clRed);
  // Red stays, blue becomes 128 + 255 div 12, white 128 + 765 div 12.
  EXPECT_EQ(ToGrid(*b), (Grid{{0xFFFF0000, 0xFF959595, 0x00FFFFFF, 0x80BFBFBF}}));

  auto noKey = FromGrid(pf24bit, {{0xFF0000, 0x000000}});
  // clNone switches the key off, so red is converted too. With the range 0 to 255 the divisor is
  // 3, which gives the plain mean, 85.
  bmpGrayToRange(*noKey, Rect(0, 0, 0, 0), 0, 255, clNone);
  EXPECT_EQ(ToGrid(*noKey), (Grid{{0x555555, 0x000000}}));

  // An empty range does nothing.
  bmpGrayToRange(*noKey, Rect(0, 0, 0, 0), 100, 100, clNone);
  EXPECT_EQ(ToGrid(*noKey), (Grid{{0x555555, 0x000000}}));
}

TEST(EffectsTest, GrayDisabledMapsWhiteAndBlack) {
  for (TPixelFormat f : {pf24bit, pf8bit}) {
    SCOPED_TRACE(Fmt(f));
    // White and black land on 191 and 128, the same ends as bmpGrayToRange with 128 and 192.
    auto b = Colored(f, {{clWhite, clBlack}});
    bmpGrayDisabled(*b, clNone);
    EXPECT_EQ(ColorsOf(*b), (Grid{{0xBFBFBF, 0x808080}}));
  }
  auto b = FromGrid(pf32bit, {{0xFFFFFFFF, 0x80000000}});
  bmpGrayDisabled(*b, clNone);
  EXPECT_EQ(ToGrid(*b), (Grid{{0xFFBFBFBF, 0x80808080}}));
  // 8-bit images end with the 256 greys.
  auto eight = Colored(pf8bit, {{clWhite, clRed}});
  bmpGrayDisabled(*eight, clNone);
  EXPECT_EQ(eight->PaletteEntry(200), 0xC8C8C8u);
  // Entry i of the new palette is grey i, so the stored index is the grey level itself: red
  // becomes 128 + 21 = 149.
  EXPECT_EQ(ToGrid(*eight), (Grid{{191, 128 + 255 / 12}}));
}

TEST(EffectsTest, GrayDisabledMaskedClearsMaskedPixelsExceptOn32Bit) {
  auto b = Colored(pf24bit, {{clWhite, clWhite}});
  auto mask = Mask({{0, 1}});
  // The masked pixel must end black and not as the grey 0xBFBFBF that its white would give. The
  // 32-bit case below passes the same mask and both pixels turn grey, so the mask has no effect
  // there.
  bmpGrayDisabledMasked(*b, mask.get(), clNone);
  EXPECT_EQ(ColorsOf(*b), (Grid{{0xBFBFBF, clBlack}}));

  auto c = FromGrid(pf32bit, {{0xFFFFFFFF, 0xFFFFFFFF}});
  bmpGrayDisabledMasked(*c, mask.get(), clNone);
  EXPECT_EQ(ToGrid(*c), (Grid{{0xFFBFBFBF, 0xFFBFBFBF}}));
}

TEST(EffectsTest, ToGrayscaleMapsEightBitImagesOntoTheGreyPalette) {
  auto eight = Colored(pf8bit, {{clRed, clWhite, clGray}});
  bmpToGrayscale(*eight);
  EXPECT_EQ(eight->PaletteEntry(17), 0x111111u);
  // The full range is used here, unlike the disabled look: red is 255 / 3 = 85, and white stays
  // 255.
  EXPECT_EQ(ToGrid(*eight), (Grid{{85, 255, 128}}));

  auto b = FromGrid(pf24bit, {{0x0000FF}});
  bmpToGrayscale(*b);
  EXPECT_EQ(b->RawPixel(0, 0), 0x555555u);
}

// ---- Channels and alpha ----

TEST(EffectsTest, AdjustChannelsClampsEachChannel) {
  struct Case {
    int blue, green, red;
    uint32_t expected;  // from 0x64C864 (R 100, G 200, B 100)
  } cases[] = {
      {51, 51, 51, 0x78F078},     // 100 + 20, 200 + 40
      {0, 255, 0, 0x64FF64},      // 400 clamped
      {-255, 0, 255, 0xC8C800},   // blue gone, red doubled
      {-51, -51, -51, 0x50A050},
      {0, 0, 0, 0x64C864},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.blue << " " << c.green << " " << c.red);
    auto b = FromGrid(pf32bit, {{0x8064C864, 0x8064C864}});
    // The amounts come in the order blue, green, red. Each channel becomes c + c * amount / 255,
    // held within 0 to 255, so 51 adds a fifth. The rect covers only the first pixel; the second
    // shows that nothing outside it changes.
    bmpAdjustChannels(*b, Rect(0, 0, 1, 1), c.blue, c.green, c.red);
    EXPECT_EQ(b->RawPixel(0, 0), 0x80000000u | c.expected);
    EXPECT_EQ(b->RawPixel(1, 0), 0x8064C864u);
  }
  auto eight = Colored(pf8bit, {{0x646464}});
  // An 8-bit image is changed through its palette, so the pixel keeps its index and that entry
  // gets brighter. The entry is read first because the palette may hold only a near match for
  // 0x646464.
  const int index = static_cast<int>(eight->RawPixel(0, 0));
  const TColor before = eight->PaletteEntry(index);
  bmpBrightness(*eight, 51);
  EXPECT_EQ(eight->PaletteEntry(index), RGB(GetRValue(before) + GetRValue(before) / 5,
                                            GetGValue(before) + GetGValue(before) / 5,
                                            GetBValue(before) + GetBValue(before) / 5));
  auto four = Colored(pf4bit, {{clGray}});
  // 128 doubled is 256, which is clamped to 255 and so gives white.
  bmpBrightness(*four, 255);
  EXPECT_EQ(four->PixelColor(0, 0), clWhite);
}

TEST(EffectsTest, AdjustOpacity) {
  const Grid g = {{0, 0x00FFFFFF, 0x64102030, 0xC8102030}};
  struct Case {
    int amount;
    bool onlyVisible;
    Grid expected;
  } cases[] = {
      {255, false, {{0xFF000000, 0xFFFFFFFF, 0xFF102030, 0xFF102030}}},
      {255, true, {{0, 0xFFFFFFFF, 0xFF102030, 0xFF102030}}},
      {-255, false, {{0, 0x00FFFFFF, 0x00102030, 0x00102030}}},
      {-128, false, {{0, 0x00FFFFFF, 0x31102030, 0x63102030}}},  // b = 127
      {128, false, {{0, 0x00FFFFFF, 0xC8102030, 0xFF102030}}},
  };
  // Negative amounts scale alpha by (255 + amount) / 255: 100 * 127 / 255 = 49, or 0x31. Positive
  // ones divide by what is left: 100 * 255 / 127 = 200, or 0xC8. At 255 nothing is left to divide
  // by, and even alpha 0 becomes 255. onlyVisible then spares only pixels whose whole value is 0;
  // 0x00FFFFFF still turns opaque.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.amount << (c.onlyVisible ? " visible" : ""));
    auto src = FromGrid(pf32bit, g);
    TBitmap dst;
    auto mask = Mask({{0, 0, 0, 0}});
    bmpAdjustOpacity(*src, dst, mask.get(), c.amount, c.onlyVisible);
    EXPECT_EQ(ToGrid(dst), c.expected);
    // The source must be intact here, because the in-place call below starts from it again.
    EXPECT_EQ(ToGrid(*src), g);
    // The mask is passed in as all 0, so its 1 bits can only come from the call: one for each
    // pixel whose resulting alpha is 0.
    Grid bits = c.expected;
    for (auto& row : bits)
      for (auto& v : row) v = (v >> 24) == 0 ? 1 : 0;
    EXPECT_EQ(MaskBits(*mask), bits);
    // In place gives the same.
    bmpAdjustOpacity(*src, *src, nullptr, c.amount, c.onlyVisible);
    EXPECT_EQ(ToGrid(*src), c.expected);
  }
}

TEST(EffectsTest, FadeAlpha) {
  auto b = FromGrid(pf32bit, {{0xFF102030, 0x64102030, 0x00102030}});
  // The amount scales alpha by (255 - 55) / 255 and is not subtracted: 100 * 200 / 255 = 78, or
  // 0x4E, where a subtraction would give 45.
  bmpFadeAlpha(*b, 55);
  EXPECT_EQ(ToGrid(*b), (Grid{{0xC8102030, 0x4E102030, 0x00102030}}));
}
