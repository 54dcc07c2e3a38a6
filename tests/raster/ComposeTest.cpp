#include "raster/Compose.h"

#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Canvas.h"
#include "platform/Colors.h"
#include "platform/Exceptions.h"
#include "platform/Graphics.h"
#include "tests/common/BitmapTestSupport.h"

namespace {

using testsupport::FromGrid;
using testsupport::Grid;
using testsupport::ToGrid;

std::unique_ptr<TBitmap> Filled(TPixelFormat format, int w, int h, uint32_t raw) {
  return FromGrid(format, Grid(static_cast<size_t>(h),
                               std::vector<uint32_t>(static_cast<size_t>(w), raw)));
}

// How many pixels of b differ from the raw value.
int CountNot(const TBitmap& b, uint32_t raw) {
  int n = 0;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) n += b.RawPixel(x, y) != raw;
  return n;
}

}  // namespace

// ---- The over rule ----

TEST(ComposeTest, OverRuleCases) {
  struct Case {
    uint32_t s, d, expected;
  };
  const Case cases[] = {
      {0xFF123456, 0x80ABCDEF, 0xFF123456},  // opaque source
      {0x80123456, 0x00ABCDEF, 0x80123456},  // transparent destination
      {0x00FFFFFF, 0x00000000, 0x00FFFFFF},  // both transparent: the source, inverted stays
      {0x00123456, 0x80ABCDEF, 0x80ABCDEF},  // transparent source
      // Red at 128 over opaque blue: R 0 + 128 x 255 div 255, B 255 + 128 x (0 - 255) div 255.
      {0x80FF0000, 0xFF0000FF, 0xFF80007F},
      // Opaque destination, differences truncated toward zero: 1 x (0 - 10) div 255 = 0.
      {0x01000000, 0xFF0A0A0A, 0xFF0A0A0A},
      // Both partial: alpha 128 + 128 - 64 = 192, weight 170: R 170, B (85 x 255) div 255 = 85.
      {0x80FF0000, 0x800000FF, 0xC0AA0055},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ComposePixel(c.s, c.d), c.expected) << std::hex << c.s << " over " << c.d;
    EXPECT_EQ(ComposePixelRect(c.s, c.d), c.expected);
  }
  // Partial pairs follow the table's weight.
  const uint32_t s = 0x64C8321E, d = 0xC80A1428;  // sa 100, da 200
  const uint32_t w = BlendWeight(100, 200);
  const uint32_t ra = 100 + 200 - 100 * 200 / 255;
  auto ch = [&](int shift) {
    return ((w * ((s >> shift) & 0xFF) + (255 - w) * ((d >> shift) & 0xFF)) / 255) << shift;
  };
  EXPECT_EQ(ComposePixel(s, d), (ra << 24) | ch(16) | ch(8) | ch(0));
}

// ---- Bitmaps and rectangles ----

TEST(ComposeTest, AlphaDrawPerDestinationFormat) {
  auto src = FromGrid(pf32bit, {{0x80FF0000, 0x00123456, 0xFF00FF00}});
  // 32-bit: the over rule; the destination keeps its size and only the overlap changes.
  auto d32 = FromGrid(pf32bit, {{0xFF0000FF, 0x80ABCDEF}, {0xFF0000FF, 0xFF0000FF}});
  bmpAlphaDraw(*src, *d32);
  EXPECT_EQ(ToGrid(*d32), (Grid{{0xFF80007F, 0x80ABCDEF}, {0xFF0000FF, 0xFF0000FF}}));

  // 24-bit: each channel a x s div 255 + d - a x d div 255.
  auto d24 = FromGrid(pf24bit, {{0x0000FF, 0x0000FF, 0x0000FF, 0x0000FF}});
  bmpAlphaDraw(*src, *d24);
  EXPECT_EQ(ToGrid(*d24), (Grid{{0x80007F, 0x0000FF, 0x00FF00, 0x0000FF}}));

  // Palette formats through their pixels: the nearest entry of the blend.
  auto d4 = Filled(pf4bit, 3, 1, 0);
  d4->Canvas()->Brush.Color = clBlue;
  d4->Canvas()->FillRect(Rect(0, 0, 3, 1));
  bmpAlphaDraw(*src, *d4);
  EXPECT_EQ(d4->PixelColor(0, 0), clPurple);  // (128, 0, 127) is nearest to purple
  EXPECT_EQ(d4->PixelColor(1, 0), clBlue);
  EXPECT_EQ(d4->PixelColor(2, 0), clLime);
}

TEST(ComposeTest, ComposeRectClipsToSourceAndDestination) {
  // A 10 x 2 source rect laid at x = -3: only its 7 right-hand columns land, from column 0.
  auto src = Filled(pf32bit, 12, 3, 0xFF112233);
  const uint32_t sentinel = 0xFF0000FF;
  for (int variant = 0; variant < 3; ++variant) {
    auto dest = Filled(pf32bit, 9, 4, sentinel);
    const TRect r = Rect(1, 0, 11, 2);
    if (variant == 0) bmpComposeRect32(*src, *dest, r, -3, 3);
    if (variant == 1) bmpComposeRect32Checked(*src, *dest, r, -3, 3);
    if (variant == 2) bmpAlphaDrawRect(*src, *dest, r, -3, 3);
    // Rows 3 and 4 of the placement; row 4 is outside the destination.
    for (int x = 0; x < 9; ++x) EXPECT_EQ(dest->RawPixel(x, 3), x < 7 ? 0xFF112233u : sentinel);
    EXPECT_EQ(CountNot(*dest, sentinel), 7) << variant;
  }

  // A source rect reaching past the source's top-left keeps its own geometry: source pixel
  // (0, 0) lands at (x + 0 - left, y + 0 - top).
  auto mark = Filled(pf32bit, 2, 2, 0xFF000000);
  mark->SetRawPixel(0, 0, 0xFFFFFFFF);
  auto dest = Filled(pf32bit, 5, 5, 0);
  bmpComposeRect32(*mark, *dest, Rect(-2, -1, 2, 2), 0, 0);
  EXPECT_EQ(dest->RawPixel(2, 1), 0xFFFFFFFFu);
  EXPECT_EQ(dest->RawPixel(3, 2), 0xFF000000u);
  EXPECT_EQ(CountNot(*dest, 0), 4);

  // Nothing for empty intersections.
  bmpComposeRect32(*mark, *dest, Rect(5, 5, 9, 9), 0, 0);
  bmpComposeRect32(*mark, *dest, Rect(0, 0, 2, 2), 5, 0);
  bmpComposeRect32(*mark, *dest, Rect(0, 0, 2, 2), -2, 0);
  EXPECT_EQ(CountNot(*dest, 0), 4);

  // A 24-bit destination blends per channel.
  auto half = Filled(pf32bit, 2, 1, 0x80FF0000);
  auto d24 = Filled(pf24bit, 3, 1, 0x0000FF);
  bmpAlphaDrawRect(*half, *d24, Rect(0, 0, 2, 1), 2, 0);
  EXPECT_EQ(ToGrid(*d24), (Grid{{0x0000FF, 0x0000FF, 0x80007F}}));
}

TEST(ComposeTest, StretchEnlargeByWholeFactor) {
  // 2 x 2 into 7 x 7: factor 3, 6 x 6 pixels covered.
  auto src = FromGrid(pf32bit, {{0xFF0000FF, 0x80FF0000}, {0x00000000, 0xFF00FF00}});
  auto d32 = Filled(pf32bit, 9, 9, 0);
  bmpAlphaStretchEnlarge(*src, *d32, Rect(0, 0, 2, 2), Rect(1, 1, 8, 8));
  EXPECT_EQ(d32->RawPixel(1, 1), 0xFF0000FFu);
  EXPECT_EQ(d32->RawPixel(3, 3), 0xFF0000FFu);
  EXPECT_EQ(d32->RawPixel(4, 1), 0x80FF0000u);
  EXPECT_EQ(d32->RawPixel(6, 6), 0xFF00FF00u);
  EXPECT_EQ(d32->RawPixel(7, 7), 0u);
  EXPECT_EQ(CountNot(*d32, 0), 27);  // three blocks of 9; the transparent one adds nothing

  auto d24 = Filled(pf24bit, 7, 7, 0x0000FF);
  bmpAlphaStretchEnlarge(*src, *d24, Rect(0, 0, 2, 2), Rect(0, 0, 7, 7));
  EXPECT_EQ(d24->RawPixel(5, 0), 0x80007Fu);
  EXPECT_EQ(d24->RawPixel(0, 5), 0x0000FFu);
  EXPECT_EQ(d24->RawPixel(5, 5), 0x00FF00u);
  EXPECT_EQ(d24->RawPixel(6, 6), 0x0000FFu);

  // Blocks past the destination are cut; a rect past the source reads nothing outside it.
  auto small = Filled(pf32bit, 4, 4, 0);
  bmpAlphaStretchEnlarge(*src, *small, Rect(1, 1, 3, 3), Rect(-1, -1, 5, 5));
  EXPECT_EQ(small->RawPixel(0, 0), 0xFF00FF00u);
  EXPECT_EQ(small->RawPixel(1, 1), 0xFF00FF00u);
  EXPECT_EQ(small->RawPixel(2, 2), 0u);

  auto d4 = Filled(pf4bit, 7, 7, 0);
  EXPECT_THROW(bmpAlphaStretchEnlarge(*src, *d4, Rect(0, 0, 2, 2), Rect(0, 0, 7, 7)), Exception);
  try {
    bmpAlphaStretchEnlarge(*src, *d4, Rect(0, 0, 2, 2), Rect(0, 0, 7, 7));
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "not ready bmpAlphaStretchEnlarge");
  }
  // A source that is not 32-bit is simply stretched, into any destination.
  auto s24 = FromGrid(pf24bit, {{0xFF0000}});
  bmpAlphaStretchEnlarge(*s24, *d4, Rect(0, 0, 1, 1), Rect(0, 0, 2, 2));
  EXPECT_EQ(d4->PixelColor(1, 1), clRed);
  EXPECT_EQ(d4->PixelColor(2, 2), clBlack);
}

TEST(ComposeTest, StretchAlphaDrawLaysTheStretchedSourceOver) {
  auto src = FromGrid(pf32bit, {{0xFF0000FF, 0x80FF0000}});
  auto dest = Filled(pf24bit, 6, 2, 0x0000FF);
  bmpStretchAlphaDraw(*src, *dest, 1, 0, 4, 1);
  EXPECT_EQ(ToGrid(*dest), (Grid{{0x0000FF, 0x0000FF, 0x0000FF, 0x80007F, 0x80007F, 0x0000FF},
                                 {0x0000FF, 0x0000FF, 0x0000FF, 0x0000FF, 0x0000FF, 0x0000FF}}));
  // Onto a transparent 32-bit destination the uncovered pixels stay as they are.
  auto d32 = Filled(pf32bit, 3, 1, 0);
  bmpStretchAlphaDraw(*src, *d32, 0, 0, 2, 1);
  EXPECT_EQ(ToGrid(*d32), (Grid{{0xFF0000FF, 0x80FF0000, 0}}));
}

// ---- Solid colours ----

TEST(ComposeTest, FillRectAlphaPerFormat) {
  auto d24 = Filled(pf24bit, 3, 2, 0x0000FF);
  bmpFillRectAlpha(0x80FF0000, *d24, Rect(1, 0, 9, 1));
  EXPECT_EQ(ToGrid(*d24), (Grid{{0x0000FF, 0x80007F, 0x80007F}, {0x0000FF, 0x0000FF, 0x0000FF}}));
  bmpFillRectAlpha(0xFF123456, *d24, Rect(-1, 1, 1, 5));
  EXPECT_EQ(d24->RawPixel(0, 1), 0x123456u);

  auto d32 = Filled(pf32bit, 2, 1, 0x800000FF);
  bmpFillRectAlpha(0x80FF0000, *d32, Rect(0, 0, 1, 1));
  bmpFillRectAlpha(0x7F123456, *d32, Rect(1, 0, 2, 1));
  EXPECT_EQ(d32->RawPixel(0, 0), ComposePixel(0x80FF0000, 0x800000FF));
  EXPECT_EQ(d32->RawPixel(1, 0), ComposePixel(0x7F123456, 0x800000FF));
  bmpFillAlpha(0xFF123456, *d32);
  EXPECT_EQ(ToGrid(*d32), (Grid{{0xFF123456, 0xFF123456}}));

  // Alpha 255 on a 4-bit bitmap paints the colour itself.
  auto d4 = Filled(pf4bit, 2, 2, 0);
  bmpFillAlpha(0xFFFF0000, *d4);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) EXPECT_EQ(d4->PixelColor(x, y), clRed);

  // Alpha 128 on an 8-bit bitmap: every pixel of the rect gets the same blend.
  auto d8 = Filled(pf8bit, 4, 2, 0);
  d8->Canvas()->Brush.Color = clBlue;
  d8->Canvas()->FillRect(Rect(0, 0, 4, 2));
  const TColor before = d8->PixelColor(0, 0);
  bmpFillRectAlpha(0x80FF0000, *d8, Rect(0, 0, 4, 2));
  const TColor blend = BlendColor(0x80FF0000, before);
  EXPECT_EQ(d8->PixelColor(0, 0), d8->PaletteEntry(d8->NearestPaletteIndex(blend)));
  EXPECT_EQ(CountNot(*d8, d8->RawPixel(0, 0)), 0);

  TBitmap empty(3, 0, pf24bit);
  bmpFillAlpha(0xFF000000, empty);  // nothing for height 0
}

TEST(ComposeTest, FlatteningAndColorBlends) {
  // Red at alpha 128 over blue (TColor 0xFF0000).
  EXPECT_EQ(BlendColor(0x80FF0000, clBlue), RGB(128, 0, 127));
  EXPECT_EQ(BlendColor(0xFF123456, clBlue), RGB(0x12, 0x34, 0x56));
  EXPECT_EQ(BlendColor(0x00123456, clBlue), clBlue);
  EXPECT_EQ(BlendColorSameOrder(0x80FF0000, 0x000000FF), 0x0080007Fu);
  EXPECT_EQ(FlattenPixel32(0x80FF0000, clBlue), 0xFF80007Fu);
  EXPECT_EQ(FlattenPixel32(0x00123456, clBlue), 0xFF0000FFu);

  auto img = FromGrid(pf32bit, {{0x80FF0000, 0x00123456, 0x40FFFFFF}});
  auto flat24 = Filled(pf24bit, 3, 1, 0);
  bmpFlattenAlpha(*img, *flat24, clBlue);
  EXPECT_EQ(ToGrid(*flat24), (Grid{{0x80007F, 0x0000FF, 0x4040FF}}));
  auto flat32 = Filled(pf32bit, 3, 1, 0);
  bmpFlattenAlpha(*img, *flat32, clBlue);
  EXPECT_EQ(ToGrid(*flat32), (Grid{{0xFF80007F, 0xFF0000FF, 0xFF4040FF}}));
  // Every alpha, the opaque and clear ones included, as the per-pixel rule gives it.
  TBitmap all(256, 1, pf32bit), flatAll(256, 1, pf32bit);
  for (int a = 0; a < 256; ++a) all.SetRawPixel(a, 0, uint32_t(a) << 24 | 0x9C3A71u);
  bmpFlattenAlpha(all, flatAll, RGB(0x21, 0xE4, 0x07));
  for (int a = 0; a < 256; ++a)
    ASSERT_EQ(flatAll.RawPixel(a, 0), FlattenPixel32(all.RawPixel(a, 0), RGB(0x21, 0xE4, 0x07)))
        << a;
  EXPECT_EQ(flatAll.RawPixel(255, 0), 0xFF9C3A71u);
  auto flat4 = Filled(pf4bit, 3, 1, 0);
  bmpFlattenAlpha(*img, *flat4, clBlue);
  EXPECT_EQ(flat4->PixelColor(0, 0), clPurple);
  EXPECT_EQ(flat4->PixelColor(1, 0), clBlue);

  // Over an ARGB background by the over rule.
  bmpFlattenOnColor32(*img, 0xFF0000FF);
  EXPECT_EQ(ToGrid(*img), (Grid{{0xFF80007F, 0xFF0000FF, 0xFF4040FF}}));
  auto partial = FromGrid(pf32bit, {{0x80FF0000}});
  bmpFlattenOnColor32(*partial, 0x800000FF);
  EXPECT_EQ(partial->RawPixel(0, 0), 0xC0AA0055u);
}

// ---- Drawing surfaces ----

TEST(ComposeTest, DrawBitmapOnDCBlendsOrFlattens) {
  auto picture = FromGrid(pf32bit, {{0x80FF0000, 0x00000000}});
  // No background: laid over what the surface shows, stretched to 4 x 2 at (1, 1); the part
  // past the surface's edge is cut.
  auto surface = Filled(pf24bit, 4, 3, 0x0000FF);
  DrawBitmapOnDC(*picture, *surface->Canvas(), 1, 1, 4, 2, clNone);
  EXPECT_EQ(ToGrid(*surface), (Grid{{0x0000FF, 0x0000FF, 0x0000FF, 0x0000FF},
                                    {0x0000FF, 0x80007F, 0x80007F, 0x0000FF},
                                    {0x0000FF, 0x80007F, 0x80007F, 0x0000FF}}));
  // A background: flattened onto it first, then stretched.
  auto surface2 = Filled(pf24bit, 4, 1, 0x000000);
  DrawBitmapOnDC(*picture, *surface2->Canvas(), 0, 0, 4, 1, clWhite);
  EXPECT_EQ(ToGrid(*surface2), (Grid{{0xFF7F7F, 0xFF7F7F, 0xFFFFFF, 0xFFFFFF}}));
  // A palette surface takes the nearest colours.
  auto surface4 = Filled(pf4bit, 2, 1, 0);
  surface4->Canvas()->Brush.Color = clBlue;
  surface4->Canvas()->FillRect(Rect(0, 0, 2, 1));
  DrawBitmapOnDC(*picture, *surface4->Canvas(), 0, 0, 2, 1, clNone);
  EXPECT_EQ(surface4->PixelColor(0, 0), clPurple);
  EXPECT_EQ(surface4->PixelColor(1, 0), clBlue);
}
