#include "raster/MaskAlpha.h"

#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Canvas.h"
#include "platform/Colors.h"
#include "platform/Graphics.h"
#include "raster/BitmapAccess.h"
#include "tests/common/BitmapTestSupport.h"

namespace {

using testsupport::FromGrid;
using testsupport::Grid;
using testsupport::ToGrid;

// A one-bit mask from rows of 0 (black, opaque) and 1 (white, transparent).
std::unique_ptr<TBitmap> MaskFrom(const Grid& g) {
  auto m = NewMonochromeBitmap();
  m->SetSize(static_cast<int>(g[0].size()), static_cast<int>(g.size()));
  for (int y = 0; y < m->Height(); ++y)
    for (int x = 0; x < m->Width(); ++x) m->Canvas()->SetPixel(x, y, g[y][x] ? clWhite : clBlack);
  return m;
}

// The mask as 0/1 per pixel (1 = white).
Grid MaskBits(const TBitmap& m) {
  Grid g(static_cast<size_t>(m.Height()), std::vector<uint32_t>(static_cast<size_t>(m.Width())));
  for (int y = 0; y < m.Height(); ++y)
    for (int x = 0; x < m.Width(); ++x) g[y][x] = m.PixelColor(x, y) == clWhite ? 1 : 0;
  return g;
}

}  // namespace

// ---- Thresholds and the two forms ----

TEST(MaskAlphaTest, ThresholdSidesDifferByRoutine) {
  // Alpha 127, 128, 129 at threshold 128; 1 = transparent (white mask pixel).
  auto src = FromGrid(pf32bit, {{0x7F102030, 0x80102030, 0x81102030}});
  auto split = NewMonochromeBitmap();
  TBitmap color;
  bmpSplitAlpha(*src, color, split.get(), 128, false);
  auto byAlpha = NewMonochromeBitmap();
  byAlpha->SetSize(3, 1);
  TBitmap copy(3, 1, pf24bit);
  bmpMaskByAlpha(*src, copy, byAlpha.get(), 128, false);
  auto fromAlpha = NewMonochromeBitmap();
  bmpMaskFromAlpha(*src, *fromAlpha, 128);
  auto toMask = NewMonochromeBitmap();
  TBitmap dest;
  bmpAlphaToMask(*src, dest, *toMask, 128, false);
  auto added = NewMonochromeBitmap();
  bmpAddMaskFromAlpha(*src, *added, 128, false);

  EXPECT_EQ(MaskBits(*split), (Grid{{1, 0, 0}})) << "bmpSplitAlpha";
  EXPECT_EQ(MaskBits(*byAlpha), (Grid{{1, 0, 0}})) << "bmpMaskByAlpha";
  EXPECT_EQ(MaskBits(*fromAlpha), (Grid{{1, 0, 0}})) << "bmpMaskFromAlpha";
  EXPECT_EQ(MaskBits(*toMask), (Grid{{1, 1, 0}})) << "bmpAlphaToMask";
  EXPECT_EQ(MaskBits(*added), (Grid{{1, 1, 0}})) << "bmpAddMaskFromAlpha";
  EXPECT_EQ(ToGrid(dest), (Grid{{0, 0, 0x81102030}}));
  EXPECT_EQ(ToGrid(color), (Grid{{0, 0x102030, 0x102030}}));
}

TEST(MaskAlphaTest, ColorAndMaskRoundTripKeepsInvertedPixels) {
  // Opaque red, transparent black, inverted (white under white), transparent red.
  for (TPixelFormat format : {pf24bit, pf8bit, pf4bit}) {
    auto color = FromGrid(pf24bit, {{0xFF0000, 0x000000, 0xFFFFFF, 0xFF0000}});
    color->SetPixelFormat(format);
    auto mask = MaskFrom({{0, 1, 1, 1}});
    TBitmap b32;
    bmpTo32WithMask(*color, mask.get(), b32);
    ASSERT_EQ(b32.PixelFormat(), pf32bit);
    EXPECT_EQ(ToGrid(b32), (Grid{{0xFFFF0000, 0, 0x00FFFFFF, 0}})) << format;

    auto m2 = NewMonochromeBitmap();
    TBitmap c2;
    bmpSplitAlpha(b32, c2, m2.get(), 1, true);
    EXPECT_EQ(c2.PixelFormat(), pf24bit);
    EXPECT_EQ(ToGrid(c2), (Grid{{0xFF0000, 0, 0xFFFFFF, 0}}));
    EXPECT_EQ(MaskBits(*m2), (Grid{{0, 1, 1, 1}}));
    bmpSplitAlpha(b32, c2, m2.get(), 1, false);
    EXPECT_EQ(ToGrid(c2), (Grid{{0xFF0000, 0, 0, 0}}));
  }
}

TEST(MaskAlphaTest, To32WithMaskWithoutMaskInPlaceAndFrom32) {
  auto color = FromGrid(pf24bit, {{0x123456, 0xFFFFFF}, {0, 0x00FF00}});
  TBitmap out;
  bmpTo32WithMask(*color, nullptr, out);
  EXPECT_EQ(ToGrid(out), (Grid{{0xFF123456, 0xFFFFFFFF}, {0xFF000000, 0xFF00FF00}}));

  // In place: the colour bitmap itself becomes 32-bit.
  auto mask = MaskFrom({{0, 1}, {1, 0}});
  bmpTo32WithMask(*color, mask.get(), *color);
  EXPECT_EQ(color->PixelFormat(), pf32bit);
  EXPECT_EQ(ToGrid(*color), (Grid{{0xFF123456, 0x00FFFFFF}, {0, 0xFF00FF00}}));

  // A 32-bit colour is copied as it is, the mask ignored.
  auto c32 = FromGrid(pf32bit, {{0x40102030, 0}});
  auto m = MaskFrom({{1, 1}});
  TBitmap copy;
  bmpTo32WithMask(*c32, m.get(), copy);
  EXPECT_EQ(ToGrid(copy), (Grid{{0x40102030, 0}}));
  // Width 0: nothing happens.
  TBitmap empty(0, 3, pf24bit);
  TBitmap untouched(2, 2, pf8bit);
  bmpTo32WithMask(empty, nullptr, untouched);
  EXPECT_EQ(untouched.PixelFormat(), pf8bit);
}

TEST(MaskAlphaTest, AlphaToMaskInPlaceKeepsInvertedOnRequest) {
  auto img = FromGrid(pf32bit, {{0x00FFFFFF, 0x10203040, 0xFF203040, 0x00123456}});
  auto mask = NewMonochromeBitmap();
  bmpAlphaToMask(*img, *img, *mask, 0, true);
  EXPECT_EQ(ToGrid(*img), (Grid{{0x00FFFFFF, 0x10203040, 0xFF203040, 0}}));
  EXPECT_EQ(MaskBits(*mask), (Grid{{1, 0, 0, 1}}));
  bmpAlphaToMask(*img, *img, *mask, 0, false);
  EXPECT_EQ(ToGrid(*img), (Grid{{0, 0x10203040, 0xFF203040, 0}}));
}

TEST(MaskAlphaTest, MaskAndAlphaExchanges) {
  auto img = FromGrid(pf32bit, {{0x00000000, 0x01ABCDEF, 0xFF123456}});
  auto mask = MaskFrom({{0, 0, 0}});

  // keepMask adds to what the mask holds.
  auto pre = MaskFrom({{0, 0, 1}});
  bmpAddMaskFromAlpha(*img, *pre, 0, true);
  EXPECT_EQ(MaskBits(*pre), (Grid{{1, 0, 1}}));

  bmpUpdateMaskFromAlpha(img.get(), mask.get());
  EXPECT_EQ(MaskBits(*mask), (Grid{{1, 0, 0}}));
  bmpUpdateMaskFromAlpha(nullptr, mask.get());  // nothing without an image
  bmpUpdateMaskFromAlpha(img.get(), nullptr);

  bmpSetAlpha(*img, nullptr, 77);
  EXPECT_EQ(ToGrid(*img), (Grid{{0x4D000000, 0x4DABCDEF, 0x4D123456}}));
  // Any mask colour but black makes alpha 0: a grey 24-bit mask pixel too.
  auto grey = FromGrid(pf24bit, {{0x000000, 0x808080, 0xFFFFFF}});
  bmpSetAlpha(*img, grey.get(), 200);
  EXPECT_EQ(ToGrid(*img), (Grid{{0xC8000000, 0x00ABCDEF, 0x00123456}}));

  bmpAlphaFromMask(*img, *MaskFrom({{1, 0, 0}}));
  EXPECT_EQ(ToGrid(*img), (Grid{{0x00000000, 0xFFABCDEF, 0xFF123456}}));
}

TEST(MaskAlphaTest, ClearMaskedAcrossFormats) {
  struct Case {
    TPixelFormat format;
    bool keepInverted;
    Grid expected;  // colours
  };
  const Case cases[] = {
      {pf24bit, false, {{clRed, clBlack, clBlack, clLime}}},
      {pf24bit, true, {{clRed, clBlack, clWhite, clLime}}},
      {pf4bit, true, {{clRed, clBlack, clWhite, clLime}}},
      {pf32bit, false, {{clRed, clBlack, clBlack, clLime}}},
  };
  for (const Case& c : cases) {
    // Raw 24-bit values are 0xRRGGBB: red, blue, white, green.
    auto color = FromGrid(pf24bit, {{0xFF0000, 0x0000FF, 0xFFFFFF, 0x00FF00}});
    color->SetPixelFormat(c.format);
    bmpClearMasked(*color, *MaskFrom({{0, 1, 1, 0}}), c.keepInverted);
    Grid got(1, std::vector<uint32_t>(4));
    for (int x = 0; x < 4; ++x) got[0][x] = color->PixelColor(x, 0);
    EXPECT_EQ(got, c.expected) << c.format << " " << c.keepInverted;
  }
}

TEST(MaskAlphaTest, RenderOnColorShowsBackgroundAndItsInverse) {
  // Opaque blue, transparent, inverted, on a red background.
  auto color = FromGrid(pf24bit, {{0x0000FF, 0x000000, 0xFFFFFF}});
  auto mask = MaskFrom({{0, 1, 1}});
  TBitmap dest;
  bmpRenderOnColor(*color, *mask, dest, clRed);
  EXPECT_EQ(dest.PixelFormat(), pf24bit);
  EXPECT_EQ(dest.PixelColor(0, 0), clBlue);
  EXPECT_EQ(dest.PixelColor(1, 0), clRed);
  EXPECT_EQ(dest.PixelColor(2, 0), clAqua);  // the inverse of red

  // A palette image: the background is matched to the palette first.
  color->SetPixelFormat(pf4bit);
  bmpRenderOnColor(*color, *mask, dest, RGB(250, 5, 5));
  EXPECT_EQ(dest.PixelFormat(), pf4bit);
  EXPECT_EQ(dest.PixelColor(0, 0), clBlue);
  EXPECT_EQ(dest.PixelColor(1, 0), clRed);
  EXPECT_EQ(dest.PixelColor(2, 0), clAqua);

  // One-bit images: any background but 0 shows white.
  auto mono = NewMonochromeBitmap();
  mono->SetSize(3, 1);
  for (int x = 0; x < 3; ++x) mono->Canvas()->SetPixel(x, 0, x == 2 ? clWhite : clBlack);
  bmpRenderOnColor(*mono, *mask, dest, RGB(1, 0, 0));
  EXPECT_EQ(dest.PixelFormat(), pf1bit);
  EXPECT_EQ(dest.PixelColor(0, 0), clBlack);
  EXPECT_EQ(dest.PixelColor(1, 0), clWhite);
  EXPECT_EQ(dest.PixelColor(2, 0), clBlack);
}

// ---- 8-bit transparency ----

namespace {

// An 8-bit image of width 256 x 1 whose pixel i has index i, with the given palette.
std::unique_ptr<TBitmap> AllIndices(const std::vector<TColor>& palette) {
  auto b = std::make_unique<TBitmap>(256, 1, pf8bit);
  b->SetPalette(palette);
  for (int x = 0; x < 256; ++x) b->SetRawPixel(x, 0, static_cast<uint32_t>(x));
  return b;
}

std::vector<TColor> DistinctPalette() {
  std::vector<TColor> p(256);
  for (int i = 0; i < 256; ++i)
    p[i] = RGB(static_cast<uint8_t>(i), 100, static_cast<uint8_t>(255 - i));
  return p;
}

}  // namespace

TEST(MaskAlphaTest, MakeTransparentIndex8MergesEqualEntriesOfAFullPalette) {
  std::vector<TColor> pal = DistinctPalette();
  pal[10] = pal[20];  // the only pair at distance 0
  // Index 20 used twice, every other index once (index 11 moved to the extra pixel).
  auto img = AllIndices(pal);
  img->SetRawPixel(11, 0, 20);
  img->SetSize(257, 1);
  img->SetRawPixel(256, 0, 11);
  Grid m(1, std::vector<uint32_t>(257, 0));
  m[0][5] = 1;
  auto mask = MaskFrom(m);
  int index = -1;
  bmpMakeTransparentIndex8(*img, *mask, index, 0x00ABCDEF);
  EXPECT_EQ(index, 0);
  ASSERT_EQ(img->PaletteCount(), 256);
  EXPECT_EQ(img->PaletteEntry(0), 0x00ABCDEFu);
  // Entry 10 (fewer pixels) was dropped; entries 0..9 moved up by one.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(img->PaletteEntry(i + 1), pal[i]) << i;
  for (int i = 11; i < 256; ++i) EXPECT_EQ(img->PaletteEntry(i), pal[i]) << i;
  EXPECT_EQ(img->RawPixel(5, 0), 0u);    // under the mask
  EXPECT_EQ(img->RawPixel(4, 0), 5u);    // below the freed index: up by one
  EXPECT_EQ(img->RawPixel(10, 0), 20u);  // merged into its twin
  EXPECT_EQ(img->RawPixel(12, 0), 12u);
  EXPECT_EQ(img->RawPixel(255, 0), 255u);
  for (int x = 0; x < 257; ++x) {
    if (x == 5) continue;
    EXPECT_EQ(img->PixelColor(x, 0), pal[x == 256 ? 11 : (x == 11 || x == 10 ? 20 : x)]) << x;
  }
}

TEST(MaskAlphaTest, MakeTransparentIndex8MergesTheClosestPairByUsage) {
  // A grey ramp (neighbours 3 apart) with entries 1 and 2 one step of red apart: the closest pair.
  std::vector<TColor> pal(256);
  for (int i = 0; i < 256; ++i) {
    const uint8_t v = static_cast<uint8_t>(i);
    pal[i] = RGB(v, v, v);
  }
  pal[1] = RGB(200, 10, 10);
  pal[2] = RGB(201, 10, 10);
  auto img = AllIndices(pal);
  img->SetSize(259, 1);
  for (int x = 256; x < 259; ++x) img->SetRawPixel(x, 0, 2);  // entry 2 used 4 times, entry 1 once
  auto mask = MaskFrom(Grid(1, std::vector<uint32_t>(259, 0)));
  int index = -1;
  bmpMakeTransparentIndex8(*img, *mask, index, clNone);
  EXPECT_EQ(index, 0);
  // Entry 1 dropped; entry 2 kept as the weighted mean: red (1 x 200 + 4 x 201) div 5 = 200.
  // The free colour: 0 is in the palette (entry 0 and the freed entry), 1 is not.
  EXPECT_EQ(img->PaletteEntry(0), 1u);
  EXPECT_EQ(img->PaletteEntry(1), 0u);  // old entry 0 moved up
  EXPECT_EQ(img->PaletteEntry(2), RGB(200, 10, 10));
  EXPECT_EQ(img->PaletteEntry(3), RGB(3, 3, 3));
  EXPECT_EQ(img->RawPixel(0, 0), 1u);
  EXPECT_EQ(img->RawPixel(1, 0), 2u);
  EXPECT_EQ(img->RawPixel(2, 0), 2u);
  EXPECT_EQ(img->RawPixel(3, 0), 3u);
  EXPECT_EQ(img->RawPixel(258, 0), 2u);
}

TEST(MaskAlphaTest, MakeTransparentIndex8UsesAFreeIndex) {
  // Four entries on an 8-bit image: entry 4 is the first unused one. The palette holds the
  // colours 0, 1 and 2 (1 and 2 as entries, 0 as the empty ones) but not 3.
  auto img = std::make_unique<TBitmap>(4, 1, pf8bit);
  img->SetPalette({RGB(1, 0, 0), RGB(2, 0, 0), clRed, clWhite});
  for (int x = 0; x < 4; ++x) img->SetRawPixel(x, 0, static_cast<uint32_t>(x));
  int index = -1;
  bmpMakeTransparentIndex8(*img, *MaskFrom({{0, 0, 1, 0}}), index, clNone);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(img->PaletteEntry(0), 3u);
  EXPECT_EQ(img->PaletteEntry(1), RGB(1, 0, 0));
  EXPECT_EQ(img->PaletteEntry(3), clRed);
  EXPECT_EQ(img->PaletteEntry(4), clWhite);
  EXPECT_EQ(ToGrid(*img), (Grid{{1, 2, 0, 4}}));

  bmpMakeTransparentIndex8(*img, *MaskFrom({{0, 0, 0, 0}}), index, clFuchsia);
  EXPECT_EQ(img->PaletteEntry(0), clFuchsia);
  EXPECT_EQ(ToGrid(*img), (Grid{{2, 3, 1, 4}}));

  // Not 8-bit: nothing happens.
  TBitmap b24(2, 1, pf24bit);
  index = 7;
  bmpMakeTransparentIndex8(b24, *MaskFrom({{1, 1}}), index, clRed);
  EXPECT_EQ(index, 7);
}

TEST(MaskAlphaTest, PutMaskColorIndex8FindsOrMakesTheEntry) {
  auto mask = MaskFrom({{1, 0, 0, 0}});
  // Present: its index.
  auto img = std::make_unique<TBitmap>(4, 1, pf8bit);
  img->SetPalette({clRed, clLime, clBlue, clWhite});
  for (int x = 0; x < 4; ++x) img->SetRawPixel(x, 0, static_cast<uint32_t>(x % 3));
  bmpPutMaskColorIndex8(*img, *mask, clBlue);
  EXPECT_EQ(ToGrid(*img), (Grid{{2, 1, 2, 0}}));

  // Absent: the first unused entry, skipping the only white one (index 3).
  bmpPutMaskColorIndex8(*img, *mask, clYellow);
  EXPECT_EQ(img->PaletteEntry(3), clWhite);
  EXPECT_EQ(img->PaletteEntry(4), clYellow);
  EXPECT_EQ(img->RawPixel(0, 0), 4u);

  // With two white entries an unused white one may be taken.
  auto twice = std::make_unique<TBitmap>(2, 1, pf8bit);
  std::vector<TColor> pal(256, clWhite);
  for (int i = 0; i < 254; ++i) pal[i] = RGB(static_cast<uint8_t>(i), 7, 9);
  twice->SetPalette(pal);
  // Every entry but 254 used.
  twice->SetSize(255, 1);
  for (int x = 0; x < 255; ++x) twice->SetRawPixel(x, 0, static_cast<uint32_t>(x == 254 ? 255 : x));
  Grid m(1, std::vector<uint32_t>(255, 0));
  m[0][0] = 1;
  bmpPutMaskColorIndex8(*twice, *MaskFrom(m), clAqua);
  EXPECT_EQ(twice->PaletteEntry(254), clAqua);
  EXPECT_EQ(twice->RawPixel(0, 0), 254u);
}

TEST(MaskAlphaTest, MaskToIndex8) {
  auto img = std::make_unique<TBitmap>(3, 1, pf8bit);
  img->SetPalette({clRed, clLime, clBlue});
  for (int x = 0; x < 3; ++x) img->SetRawPixel(x, 0, 1);
  bmpMaskToIndex8(*img, *MaskFrom({{1, 0, 1}}), clBlue);
  EXPECT_EQ(ToGrid(*img), (Grid{{2, 1, 2}}));
  bmpMaskToIndex8(*img, *MaskFrom({{1, 0, 1}}), clYellow);  // absent: index 0
  EXPECT_EQ(ToGrid(*img), (Grid{{0, 1, 0}}));
}

// ---- 32-bit helpers ----

TEST(MaskAlphaTest, SplitAndJoinColorAndAlpha) {
  auto src = FromGrid(pf32bit, {{0x00FFFFFF, 0x80102030}, {0xFF405060, 0x00000000}});
  TBitmap color;
  bool inverted = false;
  bmpSplitColor24(*src, color, inverted);
  EXPECT_TRUE(inverted);
  EXPECT_EQ(ToGrid(color), (Grid{{0xFFFFFF, 0x102030}, {0x405060, 0}}));

  TBitmap alpha;
  bool nonZero = false, notOpaque = false;
  bmpSplitColorAlpha(*src, color, alpha, nonZero, notOpaque);
  EXPECT_TRUE(nonZero);
  EXPECT_TRUE(notOpaque);
  EXPECT_EQ(ToGrid(alpha), (Grid{{0, 0x808080}, {0xFFFFFF, 0}}));

  TBitmap joined;
  bmpJoinColorAlpha(joined, color, &alpha);
  EXPECT_EQ(ToGrid(joined), ToGrid(*src));
  bmpJoinColorAlpha(joined, color, nullptr);
  EXPECT_EQ(ToGrid(joined), (Grid{{0xFFFFFFFF, 0xFF102030}, {0xFF405060, 0xFF000000}}));

  auto opaque = FromGrid(pf32bit, {{0xFF000000}});
  bmpSplitColorAlpha(*opaque, color, alpha, nonZero, notOpaque);
  EXPECT_TRUE(nonZero);
  EXPECT_FALSE(notOpaque);
  bmpSplitColor24(*opaque, color, inverted);
  EXPECT_FALSE(inverted);
}

TEST(MaskAlphaTest, InvertedPixelsSurviveThroughGreyImages) {
  auto src = FromGrid(pf32bit, {{0x00FFFFFF, 0x80FFFFFF, 0x00000000}});
  TBitmap grey;
  bool any = false;
  bmpInvertedPixelsMask(*src, grey, any);
  EXPECT_TRUE(any);
  EXPECT_EQ(ToGrid(grey), (Grid{{0xFFFFFF, 0, 0}}));

  TBitmap alphaGrey;
  bmpAlphaToGray24(*src, alphaGrey);
  EXPECT_EQ(alphaGrey.PixelFormat(), pf24bit);
  EXPECT_EQ(alphaGrey.ScanLine(0)[3], 0x80);

  // B + G + R above 3 x threshold: 3 x 100 = 300.
  auto dest = FromGrid(pf32bit, {{0xFF111111, 0xFF222222, 0xFF333333}});
  auto g = FromGrid(pf24bit, {{0x646464, 0x646465, 0xFFFFFF}});
  bmpRestoreInvertedPixels(*g, *dest, 100);
  EXPECT_EQ(ToGrid(*dest), (Grid{{0xFF111111, 0x00FFFFFF, 0x00FFFFFF}}));
  // The grey image is brought to the destination's format and size.
  auto small = FromGrid(pf8bit, {{0}});
  bmpRestoreInvertedPixels(*small, *dest, 100);
  EXPECT_EQ(small->PixelFormat(), pf24bit);
  EXPECT_EQ(small->Width(), 3);
}

TEST(MaskAlphaTest, SetChannelAndAlphaCleanups) {
  auto img = FromGrid(pf32bit, {{0x00FFFFFF, 0x00102030, 0xFFFFFFFF}});
  auto grey = FromGrid(pf8bit, {{0, 0x40}});  // one column short: brought to size
  bmpSetChannel(*img, *grey, ChannelAlpha);
  EXPECT_EQ(grey->Width(), 3);
  const uint32_t third = static_cast<uint32_t>(grey->RawPixel(2, 0)) << 24;
  EXPECT_EQ(ToGrid(*img), (Grid{{0, 0x40102030, third == 0 ? 0 : third | 0xFFFFFF}}));

  auto none = FromGrid(pf32bit, {{0x00102030, 0x00FFFFFF}});
  bmpOpaqueIfNoAlpha(*none);
  EXPECT_EQ(ToGrid(*none), (Grid{{0xFF102030, 0xFFFFFFFF}}));
  auto some = FromGrid(pf32bit, {{0x00102030, 0x01FFFFFF}});
  bmpOpaqueIfNoAlpha(*some);
  EXPECT_EQ(ToGrid(*some), (Grid{{0x00102030, 0x01FFFFFF}}));

  auto t = FromGrid(pf32bit, {{0x00102030, 0x00FFFFFF, 0x01FFFFFF}});
  ClearWhiteTransparent32(*t);
  EXPECT_EQ(ToGrid(*t), (Grid{{0x00102030, 0, 0x01FFFFFF}}));
  bmpClearTransparent32(*t);
  EXPECT_EQ(ToGrid(*t), (Grid{{0, 0, 0x01FFFFFF}}));
}

// ---- Transparency from colours and renderings ----

TEST(MaskAlphaTest, ColorToTransparentAcrossFormats) {
  // 32-bit: alpha ignored when matching.
  auto img = FromGrid(pf32bit, {{0x800000FF, 0xFF0001FF, 0x000000FF}});
  auto mask = MaskFrom({{0, 0, 0}});
  bmpColorToTransparent(clBlue, *img, *mask);
  EXPECT_EQ(ToGrid(*img), (Grid{{0, 0xFF0001FF, 0}}));
  EXPECT_EQ(MaskBits(*mask), (Grid{{1, 0, 1}}));

  auto img2 = FromGrid(pf32bit, {{0xFF0000FF, 0xFF00FF00}});
  bmpColorToTransparent32(*img2, clLime);
  EXPECT_EQ(ToGrid(*img2), (Grid{{0xFF0000FF, 0}}));
  bmpColorToTransparent32(*img2, clNone);
  EXPECT_EQ(ToGrid(*img2), (Grid{{0xFF0000FF, 0}}));

  for (TPixelFormat format : {pf24bit, pf8bit}) {
    auto c = FromGrid(pf24bit, {{0xFF0000, 0x00FF00, 0xFF0000}});
    c->SetPixelFormat(format);
    auto m = MaskFrom({{0, 0, 0}});
    bmpColorToTransparent(clRed, *c, *m);
    EXPECT_EQ(c->PixelColor(0, 0), clBlack) << format;
    EXPECT_EQ(c->PixelColor(1, 0), clLime) << format;
    EXPECT_EQ(c->PixelColor(2, 0), clBlack) << format;
    EXPECT_EQ(MaskBits(*m), (Grid{{1, 0, 1}})) << format;
    bmpColorToTransparent(clNone, *c, *m);
    EXPECT_EQ(c->PixelColor(1, 0), clLime) << format;
  }
}

TEST(MaskAlphaTest, DifferenceOfTwoRenderings) {
  auto onBlack = FromGrid(pf24bit, {{0x000000, 0x123456, 0x123456}});
  auto onWhite = FromGrid(pf24bit, {{0xFFFFFF, 0x123456, 0x123556}});  // green differs
  auto mask = NewMonochromeBitmap();
  bmpMaskFromDifference(*onBlack, *onWhite, *mask);
  EXPECT_EQ(MaskBits(*mask), (Grid{{1, 0, 1}}));
  EXPECT_EQ(ToGrid(*onBlack), (Grid{{0, 0x123456, 0}}));

  auto a = FromGrid(pf32bit, {{0x00123456, 0x00FFFFFF}});
  auto b = FromGrid(pf32bit, {{0x00123456, 0x00FFFFFF}});
  TBitmap merged;
  bool allEqual = false;
  bmpMergeEqual32(*a, *b, merged, allEqual);
  EXPECT_TRUE(allEqual);
  EXPECT_EQ(ToGrid(merged), (Grid{{0xFF123456, 0xFFFFFFFF}}));
  b->SetRawPixel(1, 0, 0);
  bmpMergeEqual32(*a, *b, *b, allEqual);  // into b itself
  EXPECT_FALSE(allEqual);
  EXPECT_EQ(ToGrid(*b), (Grid{{0xFF123456, 0}}));
}

// ---- Vector pictures ----

namespace {

// A picture of a given size that fills a part of itself (in its own pixels) with one colour
// wherever it is drawn, scaled to the target rectangle.
class FakePicture : public TGraphic {
public:
  FakePicture(int width, int height, TRect part, TColor color)
      : width_(width), height_(height), part_(part), color_(color) {}
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  void SetWidth(int w) override { width_ = w; }
  void SetHeight(int h) override { height_ = h; }
  void Draw(TCanvas& canvas, const TRect& r) override {
    ++draws;
    const int64_t w = r.Width(), h = r.Height();
    canvas.Brush.Color = color_;
    canvas.FillRect(Rect(static_cast<int>(r.Left + w * part_.Left / width_),
                         static_cast<int>(r.Top + h * part_.Top / height_),
                         static_cast<int>(r.Left + w * part_.Right / width_),
                         static_cast<int>(r.Top + h * part_.Bottom / height_)));
  }
  void LoadFromStream(TStream&) override {}
  void SaveToStream(TStream&) override {}
  int draws = 0;

private:
  int width_, height_;
  TRect part_;
  TColor color_;
};

}  // namespace

TEST(MaskAlphaTest, RenderMetafileCoverageBecomesAlpha) {
  // Full cover at the picture's own size.
  FakePicture full(3, 2, Rect(0, 0, 3, 2), RGB(10, 200, 30));
  TBitmap dest;
  RenderMetafile32(full, dest, 0, 0);
  ASSERT_EQ(dest.PixelFormat(), pf32bit);
  ASSERT_EQ(dest.Width(), 3);
  ASSERT_EQ(dest.Height(), 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(dest.RawPixel(x, y), 0xFF0AC81Eu);

  // A picture covering its left half drawn into one pixel: 32 of 64 samples, alpha 128.
  FakePicture half(2, 2, Rect(0, 0, 1, 2), clBlue);
  RenderMetafile32(half, dest, 1, 1);
  EXPECT_EQ(dest.RawPixel(0, 0), 0x800000FFu);

  // Nothing drawn: transparent black.
  FakePicture nothing(2, 2, Rect(0, 0, 0, 0), clRed);
  RenderMetafile32(nothing, dest, 2, 2);
  EXPECT_EQ(ToGrid(dest), (Grid{{0, 0}, {0, 0}}));
}

TEST(MaskAlphaTest, RenderMetafileSmallPictureGoesThroughAnIntermediate) {
  // 4 x 4 picture at 64 x 64: 512 div 4 > 24, so k = (1024 div 8) div 12 = 10 and the picture is
  // drawn at 51 x 51 first. Its left half is 25 columns there, which the stretch to 512 columns
  // turns into columns 0 .. 250: pixel 31 keeps 3 of its 8 sample columns.
  FakePicture pic(4, 4, Rect(0, 0, 2, 4), clWhite);
  TBitmap dest;
  RenderMetafile32(pic, dest, 64, 64);
  EXPECT_EQ(pic.draws, 2);
  EXPECT_EQ(dest.RawPixel(30, 10), 0xFFFFFFFFu);
  EXPECT_EQ(dest.RawPixel(31, 10), 0x60FFFFFFu);  // 24 samples: alpha 96
  EXPECT_EQ(dest.RawPixel(32, 10), 0u);
}

TEST(MaskAlphaTest, RenderMetafileLargeTargetsAreDrawnInBands) {
  // 1000 x 300 needs 8000 x 2400 samples: more than one band of work rows. The filled part
  // crosses the band border; every row must come out the same as in a single pass.
  FakePicture pic(1000, 300, Rect(0, 1, 500, 299), RGB(1, 2, 3));
  TBitmap dest;
  RenderMetafile32(pic, dest, 1000, 300);
  EXPECT_GT(pic.draws, 2);
  for (int y : {0, 1, 100, 261, 262, 263, 298, 299}) {
    const uint32_t inside = y == 0 || y == 299 ? 0u : 0xFF010203u;
    EXPECT_EQ(dest.RawPixel(0, y), inside) << y;
    EXPECT_EQ(dest.RawPixel(499, y), inside) << y;
    EXPECT_EQ(dest.RawPixel(500, y), 0u) << y;
  }
}
