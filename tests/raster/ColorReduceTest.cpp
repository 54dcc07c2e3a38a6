/*
 * Checks the reduction of bitmaps to fewer colours and the conversions built around it. Small
 * bitmaps with known pixels go through ConvertImage in many combinations of depth, size, mode and
 * filter, then through the palette builders, the grey and 16-colour converters and
 * DrawScaledWithMask. Transparency travels either in a one-bit mask or in the alpha of 32-bit
 * pixels, and the helpers at the top build the same picture in both forms. The last test runs a
 * separate command-line program and checks its exit codes and output files.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/Lists.h"
#include "platform/Colors.h"
#include "platform/Graphics.h"
#include "platform/PaletteTables.h"
#include "platform/System.h"
#include "raster/ColorReduce.h"
#include "tests/common/TestSupport.h"

namespace {

// The casts keep only the low eight bits, so callers must pass 0 to 255.
inline TColor Rgb(int r, int g, int b) { return RGB(uint8_t(r), uint8_t(g), uint8_t(b)); }
// The table holds RGB-ordered values, so they are turned into TColor first. The tests below lean
// on 9 red, 10 lime, 11 yellow and 12 blue.
inline TColor Std(int i) { return RgbToColor(kStandard16PaletteRgb[i]); }
// White under alpha 0 stands for a pixel that inverts what lies beneath it; in the mask form this
// is a white colour under a white mask bit. A plain transparent pixel is black there, or 0 in 32
// bits.
constexpr uint32_t kInverted = 0x00FFFFFF;

// 32-bit raw value 0xAARRGGBB of a colour and an alpha.
uint32_t Argb(TColor c, uint8_t alpha) {
  // For example, Argb(RGB(1, 2, 3), 255) is 0xFF010203: red and blue trade places against TColor.
  return (uint32_t(alpha) << 24) | (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) |
         GetBValue(c);
}

std::unique_ptr<TBitmap> Blank(TPixelFormat format, int w, int h) {
  auto b = std::make_unique<TBitmap>();
  b->SetPixelFormat(format);
  b->SetSize(w, h);
  return b;
}

// A one-bit mask with white at the listed pixels.
std::unique_ptr<TBitmap> MaskWith(int w, int h, const std::vector<TPoint>& white) {
  auto m = Blank(pf1bit, w, h);
  // Every pixel is written, so the mask does not depend on what a new bitmap contains.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) m->SetRawPixel(x, y, 0);
  for (const TPoint& p : white) m->SetRawPixel(p.X, p.Y, 1);
  return m;
}

bool MaskWhite(const TBitmap& m, int x, int y) { return m.PixelColor(x, y) == clWhite; }

bool IsGrey(TColor c) { return GetRValue(c) == GetGValue(c) && GetGValue(c) == GetBValue(c); }

TColor GreyOf(TColor c) {
  // The integer division cuts off: (200 + 40 + 10) / 3 gives 83.
  const int v = (GetRValue(c) + GetGValue(c) + GetBValue(c)) / 3;
  return Rgb(v, v, v);
}

int Distance(TColor a, TColor b) {
  // This is the squared distance, which is enough for comparing. Its largest value, 3 * 255 * 255
  // = 195075, fits an int easily.
  const int dr = GetRValue(a) - GetRValue(b), dg = GetGValue(a) - GetGValue(b),
            db = GetBValue(a) - GetBValue(b);
  return dr * dr + dg * dg + db * db;
}

std::vector<TColor> PaletteOf(const TBitmap& b) { return b.Palette(); }

void FillList(TListLongint& list, const std::vector<TColor>& colors) {
  list.Clear();
  for (TColor c : colors) list.Add(int32_t(c));
}

// ---- ConvertImage over sources, targets and modes ----

// The picture of the table: standard colours on a 7 x 5 image (odd width) with a transparent
// pixel at (1, 0) and (6, 4) and an inverted one at (3, 2).
constexpr int kW = 7, kH = 5;
const TPoint kTransparent[] = {{1, 0}, {6, 4}};
const TPoint kInvertedAt = {3, 2};

TColor PictureColor(int x, int y) {
  static const int order[] = {0, 15, 9, 10, 12, 4, 7, 8, 11, 3, 1, 13, 14, 2, 5, 6};
  // x + 3 * y runs from 0 to 18 over the picture, so all 16 standard colours occur and neighbours
  // in a row differ.
  return Std(order[(x + 3 * y) % 16]);
}

bool IsTransparentAt(int x, int y) {
  for (const TPoint& p : kTransparent)
    if (p.X == x && p.Y == y) return true;
  return false;
}
bool IsInvertedAt(int x, int y) { return x == kInvertedAt.X && y == kInvertedAt.Y; }

// Colour and mask form in 24, 8 or 4 bits.
std::unique_ptr<TBitmap> PictureWithMask(TPixelFormat format, std::unique_ptr<TBitmap>& mask) {
  auto b = Blank(format, kW, kH);
  std::vector<TPoint> white(std::begin(kTransparent), std::end(kTransparent));
  white.push_back(kInvertedAt);
  mask = MaskWith(kW, kH, white);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      TColor c = PictureColor(x, y);
      // The colour under the mask matters: black with a white mask bit is transparent, white with
      // a white mask bit is inverted. Both replace the picture's own colour at that place.
      if (IsTransparentAt(x, y)) c = clBlack;
      if (IsInvertedAt(x, y)) c = clWhite;
      b->SetRawPixel(x, y, b->ColorToRaw(c));
    }
  return b;
}

// 32-bit form: transparent pixels hold a colour under alpha 0 or 50, one pixel has alpha 100.
std::unique_ptr<TBitmap> Picture32() {
  auto b = Blank(pf32bit, kW, kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) b->SetRawPixel(x, y, Argb(PictureColor(x, y), 255));
  // These writes must follow the opaque fill. With the threshold of 80 used below, alpha 0 and 50
  // count as transparent and 100 as visible, so (2, 1) must not turn up in the mask.
  b->SetRawPixel(1, 0, Argb(Std(9), 0));
  b->SetRawPixel(6, 4, Argb(Std(12), 50));
  b->SetRawPixel(2, 1, Argb(PictureColor(2, 1), 100));
  b->SetRawPixel(kInvertedAt.X, kInvertedAt.Y, kInverted);
  return b;
}

// How closely a result can be predicted. ExpectedKind picks one of these for each combination, and
// the big conversion test turns it into a check on each pixel.
enum Expect {
  Exact,        // the source's colours
  GreyExact,    // (R + G + B) div 3
  Grey,         // some grey
  MonoNearest,  // the nearer of black and white
  Mono,         // black or white
};

// The first two tests must come before the switch because they override it: a 4-bit image copied
// to 4 bits keeps its colours even in grey mode. The comparison with pf8bit relies on the pixel
// formats being declared in order of depth.
Expect ExpectedKind(TPixelFormat source, TPixelFormat target, int mode) {
  // Palette sources made grey in 8 bits take the nearest of the 256 greys, not the truncated
  // average; a 4-bit image at its own size and depth is copied.
  if (source <= pf8bit && target == pf8bit && mode == ConvertModeGray) return Grey;
  if (source == pf4bit && target == pf4bit) return Exact;
  switch (target) {
    case pf1bit:
      // Dithering carries errors over to neighbouring pixels, so a single pixel may turn out
      // either way.
      return mode == ConvertModeDither ? Mono : MonoNearest;
    case pf4bit:
      // Which greys a 4-bit palette offers is left open, so only greyness is checked. In the other
      // modes the picture's 16 standard colours fit exactly.
      return mode == ConvertModeGray ? Grey : Exact;
    default:
      return mode == ConvertModeGray ? GreyExact : Exact;
  }
}

// Runs 4 sources x 5 targets x 3 modes, 60 conversions in all, and checks each pixel's colour,
// mask bit and, for 32-bit targets, its alpha.
TEST(ColorReduceTest, ConvertImageModesAndDepthsAtTheSameSize) {
  const TPixelFormat sources[] = {pf24bit, pf8bit, pf4bit, pf32bit};
  const TPixelFormat targets[] = {pf1bit, pf4bit, pf8bit, pf24bit, pf32bit};
  for (TPixelFormat sf : sources)
    for (TPixelFormat tf : targets)
      for (int mode : {ConvertModeGray, ConvertModeNearest, ConvertModeDither}) {
        SCOPED_TRACE(testing::Message() << "source " << sf << " target " << tf << " mode " << mode);
        std::unique_ptr<TBitmap> sourceMask;
        // For a 32-bit source sourceMask stays null, so the resulting mask has to come from alpha.
        std::unique_ptr<TBitmap> source =
            sf == pf32bit ? Picture32() : PictureWithMask(sf, sourceMask);
        TBitmap dest, mask;
        // Here 80 is the alpha threshold, the false after it stretches instead of keeping
        // proportions, and filter 0 means no filter.
        ConvertImage(*source, sourceMask.get(), dest, &mask, tf, kW, kH, mode, 80, false, 0,
                     nullptr, true);
        ASSERT_EQ(dest.PixelFormat(), tf);
        ASSERT_EQ(dest.Width(), kW);
        ASSERT_EQ(dest.Height(), kH);
        ASSERT_EQ(mask.PixelFormat(), pf1bit);
        ASSERT_EQ(mask.Width(), kW);
        ASSERT_EQ(mask.Height(), kH);
        const Expect kind = ExpectedKind(sf, tf, mode);
        // Both 32 bits: a copy, its alpha kept, and an opaque mask.
        const bool raw32 = sf == pf32bit && tf == pf32bit;
        for (int y = 0; y < kH; ++y)
          for (int x = 0; x < kW; ++x) {
            SCOPED_TRACE(testing::Message() << "pixel " << x << "," << y);
            const bool hidden = IsTransparentAt(x, y) || IsInvertedAt(x, y);
            EXPECT_EQ(MaskWhite(mask, x, y), hidden && !raw32);
            TColor want = source->PixelColor(x, y);
            // Hidden pixels lose the colour stored under them: (1, 0) of the 32-bit picture holds
            // red under alpha 0 and must come out black. Only the 32-to-32-bit copy keeps it.
            if (hidden && !raw32) want = IsInvertedAt(x, y) ? clWhite : clBlack;
            const TColor got = dest.PixelColor(x, y);
            switch (kind) {
              case Exact:
                EXPECT_EQ(got, want);
                break;
              case GreyExact:
                EXPECT_EQ(got, GreyOf(want));
                break;
              case Grey:
                EXPECT_TRUE(IsGrey(got)) << std::hex << got;
                break;
              case MonoNearest:
                // A tie goes to black. Red is 65025 from black and 130050 from white, so it turns
                // black; yellow has these distances the other way round and turns white.
                EXPECT_EQ(got,
                          Distance(want, clBlack) <= Distance(want, clWhite) ? clBlack : clWhite);
                break;
              case Mono:
                EXPECT_TRUE(got == clBlack || got == clWhite);
                break;
            }
            // A target that gains an alpha channel must have it filled in: 255 for visible pixels,
            // 0 for hidden ones, with white kept under the inverted pixel.
            if (tf == pf32bit) {
              const uint32_t raw = dest.RawPixel(x, y);
              if (raw32)
                EXPECT_EQ(raw >> 24, source->RawPixel(x, y) >> 24);
              else if (IsInvertedAt(x, y))
                EXPECT_EQ(raw, kInverted);
              else if (IsTransparentAt(x, y))
                EXPECT_EQ(raw, 0u);
              else
                EXPECT_EQ(raw >> 24, 255u);
            }
          }
        // A source of more than 8 bits gets a new palette here, with black and white in its first
        // two places.
        if (tf == pf8bit && sf > pf8bit && mode != ConvertModeGray) {
          EXPECT_EQ(dest.PaletteEntry(0), clBlack);
          EXPECT_EQ(dest.PaletteEntry(1), clWhite);
        }
      }
}

TEST(ColorReduceTest, ConvertImageFitsProportionsIntoTheTarget) {
  // A 40 x 20 32-bit picture into 8 bits at 32 x 32: a 32 x 16 picture centred vertically.
  TBitmap source(40, 20, pf32bit);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x) source.SetRawPixel(x, y, Argb(x < 20 ? Std(9) : Std(12), 255));
  // Both ways of scaling are tried, without a filter and with one, as the placing of the picture
  // must not depend on it.
  for (int filter : {0, 5}) {
    for (bool withMask : {true, false}) {
      SCOPED_TRACE(testing::Message() << "filter " << filter << " mask " << withMask);
      TBitmap dest, mask;
      ConvertImage(source, nullptr, dest, withMask ? &mask : nullptr, pf8bit, 32, 32,
                   ConvertModeNearest, 80, true, filter, nullptr, true);
      ASSERT_EQ(dest.PixelFormat(), pf8bit);
      ASSERT_EQ(dest.Width(), 32);
      ASSERT_EQ(dest.Height(), 32);
      for (int y = 0; y < 32; ++y) {
        // The scale is the smaller of 32 / 40 and 32 / 20, so 0.8 gives 32 x 16. The 16 spare rows
        // are split evenly, which puts the picture in rows 8 to 23.
        const bool inside = y >= 8 && y < 24;
        if (withMask) {
          EXPECT_EQ(MaskWhite(mask, 0, y), !inside) << y;
          EXPECT_EQ(MaskWhite(mask, 31, y), !inside) << y;
        }
        // Columns 2 and 29 lie far from the seam at column 16, so a filter does not mix the two
        // halves there. The bands above and below are black even when no mask is asked for.
        EXPECT_EQ(dest.PixelColor(2, y), inside ? Std(9) : clBlack) << y;
        EXPECT_EQ(dest.PixelColor(29, y), inside ? Std(12) : clBlack) << y;
      }
    }
  }
}

TEST(ColorReduceTest, ConvertImageGreyModeGivesGreyPictures) {
  // A 16-bit source into 8 bits and a 24-bit source into 24 bits at another size.
  TBitmap source16(6, 3, pf16bit);
  const TColor colors[] = {Rgb(248, 0, 0), Rgb(0, 252, 0), Rgb(0, 0, 248), Rgb(120, 60, 200)};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 6; ++x)
      source16.SetRawPixel(x, y, source16.ColorToRaw(colors[(x + y) % 4]));
  TBitmap dest8;
  ConvertImage(source16, nullptr, dest8, nullptr, pf8bit, 6, 3, ConvertModeGray, 80, false, 0,
               nullptr, false);
  ASSERT_EQ(dest8.PixelFormat(), pf8bit);
  // The expected grey is taken from what the source reads back, not from the colours written,
  // because 16 bits cannot hold each 24-bit colour exactly.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 6; ++x)
      EXPECT_EQ(dest8.PixelColor(x, y), GreyOf(source16.PixelColor(x, y)));

  TBitmap source24(4, 4, pf24bit);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) source24.SetRawPixel(x, y, source24.ColorToRaw(Rgb(200, 40, 10)));
  for (int filter : {0, 1}) {
    TBitmap dest24;
    ConvertImage(source24, nullptr, dest24, nullptr, pf24bit, 9, 7, ConvertModeGray, 80, false,
                 filter, nullptr, false);
    ASSERT_EQ(dest24.PixelFormat(), pf24bit);
    // The source has one colour throughout, so no filter can change it, and the far corner shows
    // that the whole target was filled.
    EXPECT_EQ(dest24.PixelColor(8, 6), Rgb(83, 83, 83)) << filter;
  }
}

TEST(ColorReduceTest, ConvertImageResizesEveryFormatKeepingColoursAndMask) {
  // A 4 x 4 picture in red and blue halves with a transparent top-right corner, doubled; the
  // checked pixels lie on source pixel centres, where no filter mixes colours.
  struct Case {
    TPixelFormat format;
    int filter;
    int mode = ConvertModeNearest;
  } cases[] = {{pf1bit, 0},  {pf4bit, 0},  {pf4bit, 2},
               {pf8bit, 0},  {pf8bit, 1},  {pf8bit, 5, ConvertModeDither},
               {pf16bit, 1}, {pf24bit, 0}, {pf24bit, 5},
               {pf32bit, 0}, {pf32bit, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "format " << c.format << " filter " << c.filter << " mode " << c.mode);
    auto source = Blank(c.format, 4, 4);
    // A one-bit image has only black and white to stand in for the two halves.
    const TColor red = c.format == pf1bit ? clBlack : Std(9);
    const TColor blue = c.format == pf1bit ? clWhite : Std(12);
    std::unique_ptr<TBitmap> mask = MaskWith(4, 4, {{3, 0}});
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) {
        const bool hidden = x == 3 && y == 0;
        // The 32-bit source carries its hidden corner as alpha 0 and is passed without a mask; the
        // other formats use black under a white mask bit.
        if (c.format == pf32bit)
          source->SetRawPixel(x, y, hidden ? 0 : Argb(x < 2 ? red : blue, 255));
        else
          source->SetRawPixel(x, y, source->ColorToRaw(hidden ? clBlack : x < 2 ? red : blue));
      }
    TBitmap dest, destMask;
    ConvertImage(*source, c.format == pf32bit ? nullptr : mask.get(), dest, &destMask, c.format, 8,
                 8, c.mode, 80, false, c.filter, nullptr, true);
    ASSERT_EQ(dest.PixelFormat(), c.format);
    ASSERT_EQ(dest.Width(), 8);
    ASSERT_EQ(dest.Height(), 8);
    // At twice the size target rows 7 and 4 come from source rows 3 and 2, and columns likewise.
    EXPECT_EQ(dest.PixelColor(0, 7), source->PixelColor(0, 3));
    EXPECT_EQ(dest.PixelColor(0, 4), source->PixelColor(0, 2));
    EXPECT_EQ(dest.PixelColor(7, 7), source->PixelColor(3, 3));
    EXPECT_EQ(dest.PixelColor(7, 4), source->PixelColor(3, 2));
    EXPECT_TRUE(MaskWhite(destMask, 7, 0));
    EXPECT_FALSE(MaskWhite(destMask, 0, 0));
    EXPECT_FALSE(MaskWhite(destMask, 7, 7));
    // The hidden corner must stay black, with no blue from its neighbours mixed in.
    EXPECT_EQ(dest.PixelColor(7, 0), clBlack);
  }
}

TEST(ColorReduceTest, ConvertImageResizeKeepsAFourBitImagesOwnPalette) {
  TBitmap source(2, 2, pf4bit);
  // Entries 3 and 5 hold colours that are not standard ones, so a conversion through the standard
  // 16 colours would change them.
  std::vector<TColor> palette(16, clBlack);
  palette[3] = Rgb(10, 200, 30);
  palette[5] = Rgb(250, 120, 0);
  source.SetPalette(palette);
  source.SetRawPixel(0, 0, 3), source.SetRawPixel(1, 0, 5);
  source.SetRawPixel(0, 1, 5), source.SetRawPixel(1, 1, 3);
  TBitmap dest, mask;
  ConvertImage(source, nullptr, dest, &mask, pf4bit, 4, 4, ConvertModeNearest, 80, false, 0,
               nullptr, false);
  EXPECT_EQ(dest.PixelColor(0, 0), palette[3]);
  // Column 3 of the enlarged image comes from source column 1, so this pixel has entry 5.
  EXPECT_EQ(dest.PixelColor(3, 0), palette[5]);
  EXPECT_EQ(dest.PixelColor(3, 3), palette[3]);
}

TEST(ColorReduceTest, ConvertImageInBothOrdersOfSizeAndFormat) {
  // Size first (24 to 8 bits, filter), format first (4 to 32 bits, filter; 1 to 24 bits
  // enlarged without a filter) and format first without a filter (24 to 32 bits, smaller).
  struct Case {
    TPixelFormat from, to;
    int size, filter;
  } cases[] = {{pf24bit, pf8bit, 10, 5},
               {pf4bit, pf32bit, 10, 1},
               {pf1bit, pf24bit, 12, 0},
               {pf24bit, pf32bit, 3, 0},
               {pf32bit, pf4bit, 9, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " to " << c.to);
    auto source = Blank(c.from, 6, 6);
    // A single colour fills the image, so whichever step runs first, each target pixel must have
    // exactly this colour and filters have nothing to mix.
    const TColor color = c.from == pf1bit ? clWhite : Std(10);
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 6; ++x)
        source->SetRawPixel(x, y, c.from == pf32bit ? Argb(color, 255) : source->ColorToRaw(color));
    TBitmap dest, mask;
    ConvertImage(*source, nullptr, dest, &mask, c.to, c.size, c.size, ConvertModeNearest, 80, false,
                 c.filter, nullptr, true);
    ASSERT_EQ(dest.PixelFormat(), c.to);
    ASSERT_EQ(dest.Width(), c.size);
    for (int y = 0; y < c.size; ++y)
      for (int x = 0; x < c.size; ++x) {
        ASSERT_EQ(dest.PixelColor(x, y), color) << x << "," << y;
        ASSERT_FALSE(MaskWhite(mask, x, y));
      }
    if (c.to == pf32bit) {
      // The source had no alpha, so it must come out opaque.
      EXPECT_EQ(dest.RawPixel(1, 1) >> 24, 255u);
    }
  }
}

TEST(ColorReduceTest, ConvertImageEdgeInputs) {
  // Converting a bitmap into itself; an empty source gives an empty result.
  TBitmap image(3, 2, pf24bit);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) image.SetRawPixel(x, y, image.ColorToRaw(Std(x + 9)));
  // Source and target are the same object, so the pixels must be read before the target is given
  // its new size and format. Column 5 of the widened image comes from source column 2, which is
  // Std(11).
  ConvertImage(image, nullptr, image, nullptr, pf8bit, 6, 4, ConvertModeNearest, 80, false, 0,
               nullptr, false);
  ASSERT_EQ(image.PixelFormat(), pf8bit);
  ASSERT_EQ(image.Width(), 6);
  EXPECT_EQ(image.PixelColor(5, 3), Std(11));

  TBitmap empty, dest, mask;
  empty.SetPixelFormat(pf24bit);
  // Proportions are requested although a source of no width and height gives no ratio to work
  // with. The target stays empty instead of growing to 16 x 16, but still takes the new format.
  ConvertImage(empty, nullptr, dest, &mask, pf8bit, 16, 16, ConvertModeDither, 80, true, 5, nullptr,
               true);
  EXPECT_TRUE(dest.Empty());
  EXPECT_EQ(dest.PixelFormat(), pf8bit);
}

TEST(ColorReduceTest, ConvertImageWithAPaletteUsesItsColours) {
  auto source = Blank(pf24bit, 4, 1);
  const TColor pixels[] = {Rgb(250, 10, 10), Rgb(10, 240, 20), Rgb(20, 20, 20), Rgb(230, 230, 230)};
  for (int x = 0; x < 4; ++x) source->SetRawPixel(x, 0, source->ColorToRaw(pixels[x]));
  TListLongint palette;
  FillList(palette, {Std(9), Std(10)});
  // Nearest colours: the palette's colours first, at most its count (2) entries.
  TBitmap dest;
  // The palette's count of 2 caps the number of colours. The near-red and near-lime pixels must
  // land on its entries; the dark and light ones are left unchecked.
  ConvertImage(*source, nullptr, dest, nullptr, pf8bit, 4, 1, ConvertModeNearest, 80, false, 0,
               &palette, false);
  ASSERT_LE(dest.PaletteCount(), 2);
  EXPECT_EQ(dest.PixelColor(0, 0), Std(9));
  EXPECT_EQ(dest.PixelColor(1, 0), Std(10));
  // An 8-bit source with a palette dithers into exactly that palette.
  auto source8 = Blank(pf8bit, 4, 1);
  for (int x = 0; x < 4; ++x) source8->SetRawPixel(x, 0, source8->ColorToRaw(pixels[x]));
  TBitmap dest8;
  ConvertImage(*source8, nullptr, dest8, nullptr, pf8bit, 4, 1, ConvertModeDither, 80, false, 0,
               &palette, false);
  EXPECT_EQ(PaletteOf(dest8), (std::vector<TColor>{Std(9), Std(10)}));
}

// ---- ReduceColors ----

TEST(ColorReduceTest, ReduceColorsKeepsFewColoursAfterTheStartColours) {
  auto source = Blank(pf24bit, 25, 8);  // 200 distinct colours
  std::vector<TColor> colors;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 25; ++x) {
      // Red takes 25 steps up to 240 and green 8 steps up to 210, so no two pixels share a colour.
      const TColor c = Rgb(x * 10, y * 30, 7);
      colors.push_back(c);
      source->SetRawPixel(x, y, source->ColorToRaw(c));
    }
  TListLongint start;
  FillList(start, {Rgb(1, 2, 3), Rgb(4, 5, 6)});
  TBitmap dest;
  // The arguments after the target are: reserve black and white, a second flag, the start colours,
  // the fixed order, the largest and smallest palette size and the alpha threshold. 2 start
  // colours and 200 from the image make 202.
  ReduceColors(*source, dest, false, false, &start, nullptr, 256, 0, 80);
  const std::vector<TColor> palette = PaletteOf(dest);
  ASSERT_EQ(palette.size(), 202u);
  EXPECT_EQ(palette[0], Rgb(1, 2, 3));
  EXPECT_EQ(palette[1], Rgb(4, 5, 6));
  // The order of the image's own colours is left open, so they are compared as sets.
  EXPECT_EQ(std::set<TColor>(palette.begin() + 2, palette.end()),
            std::set<TColor>(colors.begin(), colors.end()));
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 25; ++x) ASSERT_EQ(dest.PixelColor(x, y), source->PixelColor(x, y));
}

TEST(ColorReduceTest, ReduceColorsTakesMaskedValuesToppedUpWithExactColours) {
  // 250 even colours, 50 of them also with red + 1: 300 colours, 250 values under 0xFEFEFE.
  auto source = Blank(pf24bit, 30, 10);
  std::set<TColor> even, all;
  for (int i = 0; i < 300; ++i) {
    // The last 50 pixels reuse the first 50 colours, which are then changed by one step of red.
    const int n = i < 250 ? i : i - 250;
    TColor c = Rgb(2 * (n % 16) * 8, 2 * (n / 16) * 8, 64);
    // Red is the low byte of a TColor and is even here, at most 240, so adding 1 changes only red
    // and nothing carries over.
    if (i >= 250)
      c += 1;
    else
      even.insert(c);
    all.insert(c);
    source->SetRawPixel(i % 30, i / 30, source->ColorToRaw(c));
  }
  ASSERT_EQ(even.size(), 250u);
  ASSERT_EQ(all.size(), 300u);
  TBitmap dest;
  ReduceColors(*source, dest, false, false, nullptr, nullptr, 256, 0, 80);
  const std::vector<TColor> palette = PaletteOf(dest);
  ASSERT_EQ(palette.size(), 256u);
  const std::set<TColor> got(palette.begin(), palette.end());
  ASSERT_EQ(got.size(), 256u);
  // 300 colours do not fit into 256, but clearing each channel's lowest bit leaves 250 values that
  // do. These must all be present, and the 6 places left over go to exact colours.
  for (TColor c : even) EXPECT_TRUE(got.count(c)) << std::hex << c;
  // No entry may be a colour that the image does not contain.
  for (TColor c : got) EXPECT_TRUE(all.count(c)) << std::hex << c;
}

TEST(ColorReduceTest, ReduceColorsPopularityStartsWithCubeCornersAndMiddles) {
  // Two popular colours on cube grid points among thousands of scattered ones.
  auto source = Blank(pf24bit, 64, 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const int i = y * 64 + x;
      // In the scattered colours red is always one more than a multiple of 4, so none of them can
      // lie on the cube levels 0, 64, 128, 192 and 255 in all channels.
      TColor c = Rgb((x * 4 + 1) % 256, (y * 4 + 2) % 256, ((x ^ y) * 4 + 3) % 256);
      if (i < 300)
        c = Rgb(255, 0, 255);
      else if (i < 600)
        c = Rgb(64, 128, 192);
      source->SetRawPixel(x, y, source->ColorToRaw(c));
    }
  TBitmap dest;
  ReduceColors(*source, dest, false, false, nullptr, nullptr, 256, 0, 80);
  const std::vector<TColor> palette = PaletteOf(dest);
  ASSERT_EQ(palette.size(), 256u);
  // Both popular colours cover 300 pixels each and must take the first two places in this order.
  EXPECT_EQ(palette[0], Rgb(64, 128, 192));
  EXPECT_EQ(palette[1], Rgb(255, 0, 255));
  const std::set<int> levels = {0, 64, 128, 192, 255};
  // The next six entries must lie on the cube grid too. As no scattered colour does, they cannot
  // have been taken straight from the image.
  for (int i = 2; i < 8; ++i) {
    EXPECT_TRUE(levels.count(GetRValue(palette[size_t(i)])) &&
                levels.count(GetGValue(palette[size_t(i)])) &&
                levels.count(GetBValue(palette[size_t(i)])))
        << std::hex << palette[size_t(i)];
  }

  // Reserving black and white puts them in front.
  TBitmap reserved;
  ReduceColors(*source, reserved, true, false, nullptr, nullptr, 256, 0, 80);
  EXPECT_EQ(reserved.PaletteEntry(0), clBlack);
  EXPECT_EQ(reserved.PaletteEntry(1), clWhite);
  // Nearest mapping holds whatever the palette.
  for (int y = 0; y < 64; y += 7)
    for (int x = 0; x < 64; x += 5) {
      const TColor c = source->PixelColor(x, y);
      int best = 1 << 30;
      // Distances are compared instead of palette indexes, because two entries may be equally near
      // and either is then right.
      for (TColor p : PaletteOf(reserved)) best = std::min(best, Distance(p, c));
      ASSERT_EQ(Distance(reserved.PixelColor(x, y), c), best);
    }
}

TEST(ColorReduceTest, ReduceColorsOrderMinimumAndTransparentPixels) {
  auto source = Blank(pf32bit, 4, 1);
  source->SetRawPixel(0, 0, Argb(Std(9), 255));
  source->SetRawPixel(1, 0, Argb(Std(10), 80));  // at the threshold: counts
  source->SetRawPixel(2, 0, Argb(Std(12), 79));  // below: maps to black, not counted
  source->SetRawPixel(3, 0, Argb(clWhite, 255));
  TListLongint order;
  // Std(14) does not occur in the image but must still get its place, because the order list fixes
  // entries whether they are used or not.
  FillList(order, {Std(10), Std(14)});
  TBitmap dest;
  ReduceColors(*source, dest, false, false, nullptr, &order, 256, 8, 80);
  // The bottom-left colour first, the fixed colours at 0 and 1, padded with black to 8.
  EXPECT_EQ(PaletteOf(dest), (std::vector<TColor>{Std(10), Std(14), Std(9), clWhite, clBlack,
                                                  clBlack, clBlack, clBlack}));
  EXPECT_EQ(dest.RawPixel(0, 0), 2u);
  EXPECT_EQ(dest.RawPixel(1, 0), 0u);
  // Black is in this palette only as padding at 4 to 7, and the transparent pixel takes the first
  // of these.
  EXPECT_EQ(dest.RawPixel(2, 0), 4u);
  EXPECT_EQ(dest.RawPixel(3, 0), 3u);

  // At most 2 colours: the scan stops at lime, where the coarsest values already number 3, with
  // the exact colours still fitting. Without black in the palette the transparent pixel gets
  // index 0; white is as far from red as from lime and takes the first.
  TBitmap two;
  // The cap of 2 is below the three visible colours, so white has to share an entry.
  ReduceColors(*source, two, false, false, nullptr, nullptr, 2, 0, 80);
  EXPECT_EQ(PaletteOf(two), (std::vector<TColor>{Std(9), Std(10)}));
  EXPECT_EQ(two.RawPixel(1, 0), 1u);
  EXPECT_EQ(two.RawPixel(2, 0), 0u);
  EXPECT_EQ(two.RawPixel(3, 0), 0u);

  // A fully transparent 32-bit image gets black.
  auto clear = Blank(pf32bit, 2, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) clear->SetRawPixel(x, y, Argb(Std(9), 0));
  TBitmap black;
  ReduceColors(*clear, black, false, false, nullptr, nullptr, 256, 0, 80);
  // No pixel counts towards the palette, and with a minimum of 0 nothing is padded, so black is
  // the only entry.
  EXPECT_EQ(PaletteOf(black), std::vector<TColor>{clBlack});
}

// ---- 256 colours, grey, 16-colour checker ----

TEST(ColorReduceTest, ConvertTo256ColorsReservesBlackAndWhiteAtTheEnd) {
  auto source = Blank(pf24bit, 40, 30);  // 1200 colours
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x)
      source->SetRawPixel(x, y, source->ColorToRaw(Rgb(x * 6, y * 8, 100)));
  TBitmap dest;
  // 1200 colours must be squeezed into the 254 places that remain beside the two reserved ones.
  ConvertTo256Colors(*source, dest, true, 0, 1);
  ASSERT_EQ(dest.PixelFormat(), pf8bit);
  ASSERT_EQ(dest.PaletteCount(), 256);
  EXPECT_EQ(dest.PaletteEntry(254), clBlack);
  EXPECT_EQ(dest.PaletteEntry(255), clWhite);
  // Pixels must keep clear of the reserved entries 254 and 255.
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) ASSERT_LT(dest.RawPixel(x, y), 254u);

  // Few colours with the flag set: the exact palette, black and white first when reserved.
  auto few = Blank(pf24bit, 3, 1);
  few->SetRawPixel(0, 0, few->ColorToRaw(Std(3)));
  few->SetRawPixel(1, 0, few->ColorToRaw(Std(5)));
  few->SetRawPixel(2, 0, few->ColorToRaw(Std(3)));
  TBitmap exact;
  // With 2 as the last argument the two distinct colours are kept as they are and follow black and
  // white, so Std(3) gets index 2 and Std(5) index 3.
  ConvertTo256Colors(*few, exact, true, 0, 2);
  EXPECT_EQ(exact.PaletteEntry(0), clBlack);
  EXPECT_EQ(exact.PaletteEntry(1), clWhite);
  EXPECT_EQ(exact.RawPixel(0, 0), 2u);
  EXPECT_EQ(exact.RawPixel(1, 0), 3u);

  TBitmap q255;
  QuantizeTo255Colors(*source, q255, 1);
  EXPECT_EQ(q255.PixelFormat(), pf8bit);
  // One index of the 8-bit range stays free.
  EXPECT_LE(q255.PaletteCount(), 255);
}

TEST(ColorReduceTest, ConvertToGrayscale8AveragesAndClearsTransparentPixels) {
  auto source = Blank(pf32bit, 3, 1);
  source->SetRawPixel(0, 0, Argb(Rgb(10, 20, 31), 255));
  source->SetRawPixel(1, 0, Argb(Rgb(200, 200, 200), 79));
  source->SetRawPixel(2, 0, Argb(Rgb(255, 255, 254), 80));
  TBitmap dest;
  ConvertToGrayscale8(*source, dest, 80);
  ASSERT_EQ(dest.PaletteCount(), 256);
  EXPECT_EQ(dest.PaletteEntry(77), Rgb(77, 77, 77));
  // A palette index equals its grey level, so raw values can be checked directly: 61 / 3 is cut to
  // 20, and 764 / 3 to 254.
  EXPECT_EQ(dest.RawPixel(0, 0), 20u);
  // Alpha 79 is just below the threshold of 80, so this pixel becomes 0 instead of 200; the next
  // one, at exactly 80, is converted.
  EXPECT_EQ(dest.RawPixel(1, 0), 0u);
  EXPECT_EQ(dest.RawPixel(2, 0), 254u);
}

TEST(ColorReduceTest, ConvertTo16ColorsPatternKeepsStandardColoursAndChecksMixes) {
  // Each row tests one thing: exact standard colours, colours slightly off, and a mix. Orange with
  // green 128 lies halfway between red with green 0 and yellow with green 255, which is why it
  // becomes a checkerboard of the two.
  auto source = Blank(pf24bit, 16, 3);
  for (int x = 0; x < 16; ++x) {
    source->SetRawPixel(x, 0, source->ColorToRaw(Std(x)));
    // Near white and near red (low bits set) still count as the colour itself.
    source->SetRawPixel(x, 1, source->ColorToRaw(x < 8 ? Rgb(254, 253, 255) : Rgb(253, 2, 1)));
    // Orange: half red, half yellow.
    source->SetRawPixel(x, 2, source->ColorToRaw(Rgb(255, 128, 0)));
  }
  TBitmap dest;
  ConvertTo16ColorsPattern(*source, dest);
  ASSERT_EQ(dest.PixelFormat(), pf4bit);
  for (int x = 0; x < 16; ++x) {
    EXPECT_EQ(dest.PixelColor(x, 0), Std(x)) << x;
    EXPECT_EQ(dest.PixelColor(x, 1), x < 8 ? clWhite : Std(9)) << x;
    // x + y odd: the pair's first colour (red), even: its second (yellow).
    EXPECT_EQ(dest.PixelColor(x, 2), (x + 2) % 2 ? Std(9) : Std(11)) << x;
  }
}

// ---- DrawScaledWithMask ----

TEST(ColorReduceTest, DrawScaledWithMaskCopiesOrConverts) {
  auto source = Blank(pf32bit, 2, 2);
  source->SetRawPixel(0, 0, Argb(Std(9), 255));
  source->SetRawPixel(1, 0, Argb(Std(10), 40));
  source->SetRawPixel(0, 1, Argb(Std(12), 200));
  source->SetRawPixel(1, 1, 0);
  // Mask and alpha disagree on purpose: (1, 0) has alpha 40, below the threshold, but is black in
  // the mask. The mask bit drawn there tells which of the two was used.
  std::unique_ptr<TBitmap> sourceMask = MaskWith(2, 2, {{1, 1}});
  for (int filter : {0, 7}) {
    for (int size : {2, 4}) {
      SCOPED_TRACE(testing::Message() << "filter " << filter << " size " << size);
      auto dest = Blank(pf32bit, 6, 6);
      // A fill value found nowhere in the source shows whether pixels outside the drawn area were
      // touched.
      for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) dest->SetRawPixel(x, y, 0x11223344);
      std::unique_ptr<TBitmap> destMask = MaskWith(6, 6, {});
      DrawScaledWithMask(*source, sourceMask.get(), *dest, destMask.get(), Bounds(1, 1, size, size),
                         ConvertModeNearest, 80, filter);
      // Each source pixel covers k target pixels each way, so 1 + k is where the second source
      // column or row starts.
      const int k = size / 2;
      EXPECT_EQ(dest->RawPixel(0, 0), 0x11223344u);
      // This is the first pixel to the right of the area, which spans columns 1 to size.
      EXPECT_EQ(dest->RawPixel(1 + size, 1), 0x11223344u);
      EXPECT_EQ(dest->RawPixel(1, 1), Argb(Std(9), 255));
      EXPECT_EQ(dest->RawPixel(1, 1 + k), Argb(Std(12), 200));
      if (size == 2) {
        // A raw copy, the source mask drawn as it is.
        EXPECT_EQ(dest->RawPixel(2, 1), Argb(Std(10), 40));
        EXPECT_FALSE(MaskWhite(*destMask, 2, 1));
        EXPECT_TRUE(MaskWhite(*destMask, 2, 2));
      } else {
        // Scaled: the mask comes from alpha.
        EXPECT_TRUE(MaskWhite(*destMask, 1 + k, 1));
        EXPECT_FALSE(MaskWhite(*destMask, 1, 1 + k));
        // The last pixel of the area comes from source pixel (1, 1), whose alpha is 0.
        EXPECT_TRUE(MaskWhite(*destMask, size, size));
      }
      EXPECT_FALSE(MaskWhite(*destMask, 1, 1));
      EXPECT_FALSE(MaskWhite(*destMask, 0, 0));
    }
  }
}

// ---- The probe ----

std::string ProbePath() {
  // The probe is looked for in the folder of the running test program.
  return (std::filesystem::path(GetProgramPath()).parent_path() / "morvell-probe").string();
}

int RunProbe(const std::string& args, const std::string& errFile) {
  // The quotes let the paths contain spaces. The arguments are passed on as they are, so the
  // caller has to quote any path in them. Each run overwrites the error file.
  const std::string cmd = "'" + ProbePath() + "' " + args + " 2>'" + errFile + "'";
  const int status = std::system(cmd.c_str());
  // std::system returns a wait status, not the exit code. A run ended by a signal gives -1, which
  // matches none of the expected codes.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ColorReduceTest, ProbeConvertsAndReportsBadInput) {
  if (!std::filesystem::exists(ProbePath())) GTEST_SKIP() << "morvell-probe is not built";
  const std::string dir = testsupport::MakeScratchDir("probe");
  const std::string in = dir + "/in.bmp", err = dir + "/err.txt";
  TBitmap image(5, 3, pf24bit);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) image.SetRawPixel(x, y, image.ColorToRaw(Rgb(x * 50, y * 90, 30)));
  image.SaveToFile(in);
  // This starts with the letters of a bitmap file, but no valid header follows.
  testsupport::WriteFileBytes(dir + "/bad.bmp", "BM this is no bitmap");

  struct Case {
    std::string args;
    // 0 is success, 1 a file that cannot be read or written, and 2 wrong arguments. The cases show
    // the forms: resize takes width, height and filter, reduce takes bits and mode. Among the
    // refused values are size 0 and 6000, filter 9, 16 bits and mode 3.
    int exitCode;
    int width, height, bits;  // of the output when it succeeds
  } cases[] = {
      {"resize in.bmp out.bmp 11 7 5", 0, 11, 7, 24},
      {"resize in.bmp out.bmp 3 2 0", 0, 3, 2, 24},
      {"reduce in.bmp out.bmp 1 2", 0, 5, 3, 1},
      {"reduce in.bmp out.bmp 4 1", 0, 5, 3, 4},
      {"reduce in.bmp out.bmp 8 2", 0, 5, 3, 8},
      {"reduce in.bmp out.bmp 32 0", 0, 5, 3, 32},
      {"", 2, 0, 0, 0},
      {"shrink in.bmp out.bmp 8 8 1", 2, 0, 0, 0},
      {"resize in.bmp out.bmp 8 8", 2, 0, 0, 0},
      {"resize in.bmp out.bmp 0 8 1", 2, 0, 0, 0},
      {"resize in.bmp out.bmp 8 6000 1", 2, 0, 0, 0},
      {"resize in.bmp out.bmp 8 8 9", 2, 0, 0, 0},
      {"resize in.bmp out.bmp eight 8 1", 2, 0, 0, 0},
      {"reduce in.bmp out.bmp 16 1", 2, 0, 0, 0},
      {"reduce in.bmp out.bmp 8 3", 2, 0, 0, 0},
      {"reduce missing.bmp out.bmp 8 1", 1, 0, 0, 0},
      {"reduce bad.bmp out.bmp 8 1", 1, 0, 0, 0},
      {"resize in.bmp nofolder/out.bmp 8 8 1", 1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    // Without this a case could pass on the output of an earlier one.
    std::filesystem::remove(dir + "/out.bmp");
    std::string args;
    // Paths in the arguments are relative to the scratch folder.
    for (size_t start = 0; start < c.args.size();) {
      size_t end = c.args.find(' ', start);
      if (end == std::string::npos) end = c.args.size();
      const std::string word = c.args.substr(start, end - start);
      // A word such as in.bmp becomes the quoted full path in the scratch folder, while numbers
      // and commands stay bare. An empty argument string skips the loop, so the probe runs with no
      // arguments.
      args += (word.find(".bmp") != std::string::npos ? "'" + dir + "/" + word + "'" : word) + " ";
      start = end + 1;
    }
    // A wrong exit code ends the test at once, since the checks on the message and output below
    // depend on it.
    ASSERT_EQ(RunProbe(args, err), c.exitCode);
    const std::string message = testsupport::ReadFileBytes(err);
    if (c.exitCode == 2) {
      EXPECT_NE(message.find("usage:"), std::string::npos);
    } else if (c.exitCode == 1) {
      EXPECT_FALSE(message.empty());
    }
    if (c.args.find("bad.bmp") != std::string::npos) {
      EXPECT_NE(message.find("Bitmap image is not valid"), std::string::npos) << message;
    }
    // A failed run has no output to load.
    if (c.exitCode != 0) continue;
    TBitmap out;
    out.LoadFromFile(dir + "/out.bmp");
    EXPECT_EQ(out.Width(), c.width);
    EXPECT_EQ(out.Height(), c.height);
    // Resizing keeps the input's 24 bits; reducing must give the depth asked for.
    EXPECT_EQ(out.BitsPerPixel(), c.bits);
  }
}

}  // namespace
