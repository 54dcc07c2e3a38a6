/*
 * Checks the routines that work on bitmap memory: format tables, row sizes, pixel access,
 * creation, fills, copies, comparison, patterns, palettes and colour lists. Most tests build a
 * small bitmap with Make or Numbered32, run a routine and compare the whole image through Raw or
 * Colors. Raw returns stored values, with red above blue in direct formats, while Colors returns
 * TColor values, with blue above red. Expected values therefore have to be written in the order of
 * the helper that reads them.
 */
#include "raster/BitmapAccess.h"

#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/Lists.h"
#include "platform/Canvas.h"
#include "platform/Colors.h"
#include "platform/Exceptions.h"
#include "platform/Graphics.h"
#include "platform/PaletteTables.h"

namespace {

// The brush is set before the size because new pixels take the brush colour when the bitmap grows;
// in the other order the picture would not come out in the colour asked for.
std::unique_ptr<TBitmap> Make(TPixelFormat format, int w, int h, TColor brush = clWhite) {
  auto b = std::make_unique<TBitmap>();
  b->SetPixelFormat(format);
  b->Canvas()->Brush.Color = brush;
  b->SetSize(w, h);
  return b;
}

// A 32-bit bitmap whose pixel (x, y) is base + y * 16 + x.
std::unique_ptr<TBitmap> Numbered32(int w, int h, uint32_t base = 0xFF000000) {
  auto b = Make(pf32bit, w, h);
  // In hexadecimal the last two digits read as row and column: pixel (2, 1) ends in 12. This holds
  // as long as x stays below 16.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) bmpSetPixel32(*b, x, y, base + uint32_t(y * 16 + x));
  return b;
}

// The pixel colours of a bitmap, row by row, for comparing whole images.
std::vector<TColor> Colors(const TBitmap& b) {
  std::vector<TColor> out;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) out.push_back(b.PixelColor(x, y));
  return out;
}

// For palette formats these are indices, so two pictures that look alike can differ here; Colors
// is the one to use across formats.
std::vector<uint32_t> Raw(const TBitmap& b) {
  std::vector<uint32_t> out;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) out.push_back(b.RawPixel(x, y));
  return out;
}

// The raw 24-bit value 0x00RRGGBB of a colour.
uint32_t Raw24(TColor c) { return (uint32_t(GetRValue(c)) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

// Copies the list into a vector so that a whole list can be compared at once. The items are
// signed, which is why colours are cast to int32_t when added.
std::vector<int32_t> Items(const TListLongint& list) {
  return std::vector<int32_t>(list.Items(), list.Items() + list.Count());
}

}  // namespace

TEST(BitmapFormatTables, BitsColoursAndNames) {
  // A 15-bit pixel occupies 16 bits but has 32768 colours, and a 32-bit one counts no more colours
  // than a 24-bit one, since alpha adds none. Codes outside the enumeration, 9 and -1, give zeros
  // and an empty name, while 128 added to pf24bit changes nothing.
  struct Case {
    int code;
    int bits;
    int colors;
    const char* name;
  } cases[] = {
      {pfDevice, 0, 0, "Dev"},       {pf1bit, 1, 2, "2"},           {pf4bit, 4, 16, "16"},
      {pf8bit, 8, 256, "256"},       {pf15bit, 16, 32768, "15b"},   {pf16bit, 16, 65536, "65k"},
      {pf24bit, 24, 16777216, "16M"}, {pf32bit, 32, 16777216, "32b"}, {pfCustom, 0, 0, "Custom"},
      {128 + pf24bit, 24, 16777216, "16M"}, {9, 0, 0, ""},            {-1, 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(PixelFormatBits(c.code), c.bits);
    EXPECT_EQ(PixelFormatColors(c.code), c.colors);
    EXPECT_EQ(PixelFormatShortName(c.code), c.name);
  }
  // Bit counts without a format of their own, such as 2 and 48, map to pfDevice.
  const std::pair<int, TPixelFormat> counts[] = {
      {1, pf1bit},   {4, pf4bit},   {8, pf8bit},    {15, pf15bit}, {16, pf16bit},
      {24, pf24bit}, {32, pf32bit}, {0, pfDevice},  {2, pfDevice},  {48, pfDevice}};
  for (const auto& [bits, format] : counts) EXPECT_EQ(BitCountToPixelFormat(bits), format) << bits;
}

TEST(BitmapRowSizes, StridesAlignedBytesAndHeaderSizes) {
  // Rows are padded to whole 32-bit units. Three 24-bit pixels take 9 bytes, which become 12, or
  // 10 with 16-bit alignment; 33 one-bit pixels take 5 bytes, which become 8 or 6. The last row
  // needs 2^32 bytes, so the arithmetic has to be 64-bit throughout.
  struct Case {
    int64_t width;
    int bits;
    int64_t stride;
    int64_t bytes16;  // AlignedRowBytes with 16-bit alignment
  } cases[] = {
      {1, 1, 4, 2},    {9, 1, 4, 2},     {33, 1, 8, 6},   {3, 4, 4, 2},     {7, 8, 8, 8},
      {3, 16, 8, 6},   {1, 24, 4, 4},    {3, 24, 12, 10}, {31, 32, 124, 124},
      {int64_t{1} << 30, 32, int64_t{1} << 32, int64_t{1} << 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width * 100 + c.bits);
    EXPECT_EQ(DibRowStride(c.width, c.bits), c.stride);
    EXPECT_EQ(AlignedRowBytes(c.width, c.bits, 32), c.stride);
    EXPECT_EQ(AlignedRowBytes(c.width, c.bits, 16), c.bytes16);
  }
  // Three 15-bit pixels take two bytes each, 6 in all, padded to 8.
  EXPECT_EQ(bmpRowBytes(*Make(pf15bit, 3, 1)), 8);
  EXPECT_EQ(bmpRowBytes(*Make(pf4bit, 9, 1)), 8);

  // The size is 40 bytes plus 4 for each palette entry. A count of zero means the full palette, so
  // 8 bits give 40 + 4 * 256 = 1064, while 4 bits with 5 used give 60. Compression 3 at 32 bits
  // adds 12 bytes for three colour masks. The largest count must not wrap, so the result is
  // 64-bit.
  struct HeaderCase {
    uint16_t bits;
    uint32_t compression;
    uint32_t used;
    int64_t size;
  } headers[] = {
      {8, 0, 0, 1064}, {4, 0, 5, 60},  {1, 0, 0, 48},  {32, 3, 0, 52}, {24, 0, 0, 40},
      {16, 1, 0, 52},  {32, 6, 0, 52}, {32, 4, 0, 40}, {8, 0, 0xFFFFFFFFu, 40 + 4 * int64_t{0xFFFFFFFFu}},
  };
  for (const HeaderCase& h : headers) {
    BITMAPINFOHEADER header;
    header.biBitCount = h.bits;
    header.biCompression = h.compression;
    header.biClrUsed = h.used;
    EXPECT_EQ(GetDibHeaderSize(header), h.size) << h.bits << "/" << h.compression;
  }
}

TEST(BitmapPixelAccess, Raw32PixelsInsideAndOutside) {
  auto b = Numbered32(3, 2);
  // Pixel (x, y) is item (Height - 1 - y) * Width + x from the buffer start.
  uint32_t item;
  // The buffer begins with the bottom row. Pixel (2, 0) of this 3 by 2 bitmap is item (2 - 1 - 0)
  // * 3 + 2 = 5, the last of six.
  std::memcpy(&item, b->Bits() + 4 * ((2 - 1 - 0) * 3 + 2), 4);
  EXPECT_EQ(item, 0xFF000002u);
  EXPECT_EQ(bmpGetPixel32(*b, 1, 1), 0xFF000011u);
  // One step beyond each edge reads as 0. That is also a valid pixel value, so a caller can't use
  // it to detect a bad position.
  for (auto [x, y] : {std::pair{3, 0}, {0, -1}, {-1, 0}, {0, 2}}) EXPECT_EQ(bmpGetPixel32(*b, x, y), 0u);

  bmpSetPixel32(*b, 0, 0, 0x80112233);
  // Converting to TColor order swaps red and blue and keeps the alpha byte: 0x80112233 becomes
  // 0x80332211.
  EXPECT_EQ(bmpGetPixelColor32(*b, 0, 0), 0x80332211u);
  EXPECT_EQ(bmpGetPixelColor32(*b, 5, 0), 0u);

  const std::vector<uint32_t> before = Raw(*b);
  // By the formula above, both (3, 0) and (0, -1) would give item 6, just past the end of the
  // six-item buffer, so the bounds check is what prevents a stray write.
  bmpSetPixel32(*b, 3, 0, 1);
  bmpSetPixel32(*b, 0, -1, 1);
  EXPECT_EQ(Raw(*b), before);
  auto b24 = Make(pf24bit, 2, 2);
  // The pixel is white, yet the 32-bit reader returns 0 because the format doesn't match.
  EXPECT_EQ(bmpGetPixel32(*b24, 0, 0), 0u);
}

TEST(BitmapPixelAccess, NibblesAnd24BitBuffer) {
  // The even pixel sits in the high half of its byte. Writing one half must keep the other: pixel
  // 2 set to A turns 0x34 into 0xA4, and pixel 1 set to F turns 0x12 into 0x1F.
  uint8_t row[2] = {0x12, 0x34};
  EXPECT_EQ(GetNibblePixel(row, 0), 1);
  EXPECT_EQ(GetNibblePixel(row, 1), 2);
  EXPECT_EQ(GetNibblePixel(row, 3), 4);
  SetNibblePixel(row, 2, 0xA);
  SetNibblePixel(row, 1, 0xF);
  EXPECT_EQ(row[0], 0x1F);
  EXPECT_EQ(row[1], 0xA4);

  // Odd width: rows are padded, and lower rows lie at lower addresses.
  auto b = Make(pf24bit, 3, 3, clBlack);
  // The 24-bit routines get the address of the top row and the width, and find the other rows from
  // those. Three pixels take 9 bytes, padded to 12, so row 1 starts at top - 12 and its pixel 2 at
  // top - 12 + 6.
  uint8_t* top = b->ScanLine(0);
  SetPixel24(top, 3, 2, 1, 0x00332211);
  SetPixel24(top, 3, 0, 2, clRed);
  EXPECT_EQ(b->PixelColor(2, 1), 0x00332211u);
  EXPECT_EQ(b->PixelColor(0, 2), clRed);
  EXPECT_EQ(b->ScanLine(1)[6], 0x33);  // B, G, R
  EXPECT_EQ(GetPixel24(top, 3, 2, 1), 0x00332211u);
  EXPECT_EQ(GetPixel24(top, 3, 1, 1), clBlack);
}

TEST(BitmapCreation, MonochromeTemplate) {
  auto b = NewMonochromeBitmap();
  EXPECT_EQ(b->PixelFormat(), pf1bit);
  EXPECT_EQ(b->Width(), 1);
  EXPECT_EQ(b->Height(), 1);
  EXPECT_EQ(b->Palette(), (std::vector<TColor>{clBlack, clWhite}));
  // White is index 1 in this palette, so the single pixel holds a set bit.
  EXPECT_EQ(b->RawPixel(0, 0), 1u);

  // A 24-bit picture becomes the template; sizing keeps it one-bit, the template pixel white
  // at the top-left and the rest in the brush colour.
  auto c = Make(pf24bit, 5, 5, clBlack);
  bmpSetFormatAndSize(*c, 3, 2, pf1bit);
  EXPECT_EQ(c->PixelFormat(), pf1bit);
  EXPECT_EQ(c->Palette(), (std::vector<TColor>{clBlack, clWhite}));
  // The brush of this bitmap is black, hence the zeros; the earlier 5 by 5 picture leaves no
  // trace.
  EXPECT_EQ(Raw(*c), (std::vector<uint32_t>{1, 0, 0, 0, 0, 0}));
}

TEST(BitmapCreation, CreateBitmapByFormat) {
  // clNone stands for white here: index 15 with 8 bits, a set bit with 1 bit, and 0x00FFFFFF with
  // 32 bits. Any other 32-bit fill keeps its alpha. A 24-bit fill is a TColor, so 0x123456 is
  // stored as 0x563412, and clBtnFace is first resolved to its RGB value.
  struct Case {
    TPixelFormat format;
    uint32_t fill;
    TPixelFormat result;
    std::vector<uint32_t> raw;  // every pixel
  } cases[] = {
      {pf32bit, 0xFF00FF00, pf32bit, std::vector<uint32_t>(4, 0xFF00FF00)},
      {pf32bit, clNone, pf32bit, std::vector<uint32_t>(4, 0x00FFFFFF)},
      {pf1bit, clNone, pf1bit, std::vector<uint32_t>(4, 1)},
      {pf1bit, clBlack, pf1bit, std::vector<uint32_t>(4, 0)},
      {pf4bit, clRed, pf4bit, std::vector<uint32_t>(4, 9)},
      {pf8bit, clNone, pf8bit, std::vector<uint32_t>(4, 15)},
      {pf24bit, 0x00123456, pf24bit, std::vector<uint32_t>(4, 0x563412)},
      {pfDevice, clBlue, pfDevice, std::vector<uint32_t>(4, 0x0000FF)},
      {pf24bit, clBtnFace, pf24bit, std::vector<uint32_t>(4, Raw24(ColorToRGB(clBtnFace)))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format * 1000 + (c.fill & 0xFFF));
    auto b = CreateBitmap(c.format, 2, 2, c.fill);
    EXPECT_EQ(b->PixelFormat(), c.result);
    EXPECT_EQ(Raw(*b), c.raw);
  }
  auto big = CreateBitmap(pf1bit, 8, 8, clNone);
  EXPECT_EQ(Colors(*big), std::vector<TColor>(64, clWhite));
  EXPECT_EQ(Colors(*NewBitmap32(2, 3)), std::vector<TColor>(6, clWhite));
  EXPECT_EQ(NewBitmap32(2, 3)->RawPixel(1, 2), 0x00FFFFFFu);
}

TEST(BitmapCreation, SizeFillsAndCopyTo24) {
  auto b = Make(pf8bit, 1, 1);
  // The existing pixel is recoloured along with the added ones; growing alone would have kept it
  // white.
  bmpSetSizeFill(*b, 3, 2, clLime);
  EXPECT_EQ(Colors(*b), std::vector<TColor>(6, clLime));
  bmpSetFormatSizeFill(*b, 2, 2, clBlue, pf4bit);
  EXPECT_EQ(b->PixelFormat(), pf4bit);
  EXPECT_EQ(Colors(*b), std::vector<TColor>(4, clBlue));

  bmpSetSize32Fill(*b, 3, 1, 0x7F010203);
  EXPECT_EQ(b->PixelFormat(), pf32bit);
  // The 32-bit variant takes a raw value and stores its alpha as given, unlike the fills that take
  // a TColor.
  EXPECT_EQ(Raw(*b), std::vector<uint32_t>(3, 0x7F010203));
  bmpFill32(*b, 0x11223344);
  EXPECT_EQ(Raw(*b), std::vector<uint32_t>(3, 0x11223344));

  auto four = Make(pf4bit, 3, 2, clTeal);
  four->Canvas()->SetPixel(1, 1, clYellow);
  auto copy = bmpCopyTo24(*four);
  EXPECT_EQ(copy->PixelFormat(), pf24bit);
  // The source holds palette indices and the copy holds direct colours, so the two are compared as
  // colours and not as raw values.
  EXPECT_EQ(Colors(*copy), Colors(*four));
}

TEST(BitmapFills, BlackAndWhiteShortcut) {
  // 24-bit white sets every byte, the row padding included.
  auto b = Make(pf24bit, 3, 2, clRed);
  bmpFill(*b, clWhite);
  // Three pixels take 9 bytes, padded to 12, and two such rows make 24.
  ASSERT_EQ(b->BufferSize(), 24);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b->Bits()), 24), std::string(24, '\xFF'));

  auto mono = Make(pf1bit, 10, 2);
  bmpFill(*mono, clBlack);
  // Ten one-bit pixels take 2 bytes, padded to 4, so both rows fill 8 bytes.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(mono->Bits()), 8), std::string(8, '\0'));

  // A one-bit palette in the other order still gets the colour asked for.
  auto swapped = Make(pf1bit, 4, 1);
  // Index 1 is black in this palette, so setting every bit for white, as the usual order allows,
  // would paint the wrong colour.
  swapped->SetPalette({clWhite, clBlack});
  bmpFill(*swapped, clWhite);
  EXPECT_EQ(Colors(*swapped), std::vector<TColor>(4, clWhite));

  // Other formats go through the brush: no alpha on 32-bit.
  auto b32 = Make(pf32bit, 2, 1);
  bmpFill(*b32, clWhite);
  EXPECT_EQ(Raw(*b32), std::vector<uint32_t>(2, 0x00FFFFFF));
}

TEST(BitmapFills, FillRectClipsOnEveryFormat) {
  for (TPixelFormat f : {pf1bit, pf4bit, pf8bit, pf16bit, pf24bit, pf32bit}) {
    SCOPED_TRACE(f);
    auto b = Make(f, 4, 3, clBlack);
    // Clipped to the 4 by 3 bitmap, this leaves columns 2 and 3 of rows 0 and 1, since right and
    // bottom are exclusive.
    bmpFillRect(*b, clWhite, Rect(2, -5, 9, 2));
    const std::vector<TColor> want = {0, 0, clWhite, clWhite, 0, 0, clWhite, clWhite, 0, 0, 0, 0};
    EXPECT_EQ(Colors(*b), want);
    if (f == pf32bit) {
      EXPECT_EQ(b->RawPixel(3, 0), 0x00FFFFFFu);
    }
  }
  auto b = Make(pf24bit, 1, 1);
  bmpFillRect(*b, clWindowText, Rect(0, 0, 1, 1));
  EXPECT_EQ(b->PixelColor(0, 0), ColorToRGB(clWindowText));
}

TEST(BitmapFills, Raw32RectsAndAlpha) {
  auto b = Numbered32(4, 3);
  // The fill is clipped to x 0 to 1 in row 2. The alpha rectangle shrinks to the single pixel (3,
  // 0), where 0xFF000003 becomes 0x40000003: the colour bits stay.
  bmpFillRect32(*b, 0x12345678, Rect(-2, 2, 2, 10));
  bmpSetAlphaRect(*b, Rect(3, -1, 8, 1), 0x40);
  EXPECT_EQ(Raw(*b), (std::vector<uint32_t>{
                         0xFF000000, 0xFF000001, 0xFF000002, 0x40000003,  //
                         0xFF000010, 0xFF000011, 0xFF000012, 0xFF000013,  //
                         0x12345678, 0x12345678, 0xFF000022, 0xFF000023}));
  // Other formats and extreme rects are left alone.
  auto b24 = Make(pf24bit, 2, 2, clRed);
  bmpFillRect32(*b24, 0, Rect(0, 0, 2, 2));
  bmpSetAlphaRect(*b24, Rect(0, 0, 2, 2), 0);
  EXPECT_EQ(Colors(*b24), std::vector<TColor>(4, clRed));
  auto before = Raw(*b);
  // The height of this rectangle, INT_MAX - INT_MIN, does not fit in an int, so clipping must not
  // depend on computing it in 32 bits.
  bmpFillRect32(*b, 0, Rect(INT_MIN, INT_MIN, INT_MIN + 1, INT_MAX));
  EXPECT_EQ(Raw(*b), before);
}

TEST(BitmapCopies32, RectsAreClippedOnBothSides) {
  // The source is 4 by 3 and the target 3 by 2. Cutting the source at its left or top must shift
  // the target by the same amount: in the second row source pixel (0, 0) lands on (1, 1). Cutting
  // the target shifts the source in turn: with x -2 and y -1, source pixel (2, 1), numbered 0x12,
  // lands on (0, 0).
  struct Case {
    TRect rect;
    int x, y;
    std::vector<uint32_t> dest;  // 3 x 2, the low byte of each pixel; 0xEE untouched
  } cases[] = {
      {Rect(0, 0, 2, 1), 1, 1, {0xEE, 0xEE, 0xEE, 0xEE, 0x00, 0x01}},
      {Rect(-1, -1, 2, 2), 0, 0, {0xEE, 0xEE, 0xEE, 0xEE, 0x00, 0x01}},
      {Rect(0, 0, 4, 3), -2, -1, {0x12, 0x13, 0xEE, 0x22, 0x23, 0xEE}},
      {Rect(3, 0, 9, 9), 2, 0, {0xEE, 0xEE, 0x03, 0xEE, 0xEE, 0x13}},
      {Rect(0, 0, 4, 3), 3, 0, {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
      {Rect(INT_MIN, INT_MIN, INT_MAX, INT_MAX), INT_MAX, INT_MAX,
       {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
  };
  // Alpha 0x80 differs from the zero alpha of the targets, so the alpha copy can be told from no
  // copy.
  auto source = Numbered32(4, 3, 0x80000000);
  for (const Case& c : cases) {
    SCOPED_TRACE(int64_t{c.rect.Left} * 100 + c.x);
    auto whole = Make(pf32bit, 3, 2);
    auto alpha = Make(pf32bit, 3, 2);
    bmpFill32(*whole, 0x000000EE);
    bmpFill32(*alpha, 0x000000EE);
    bmpCopyRect32(*source, *whole, c.rect, c.x, c.y);
    bmpCopyAlphaRect(*source, *alpha, c.rect, c.x, c.y);
    std::vector<uint32_t> wantWhole, wantAlpha;
    // A full copy brings alpha and number together, while the alpha copy changes the top byte and
    // leaves the target's 0xEE below it.
    for (uint32_t v : c.dest) {
      wantWhole.push_back(v == 0xEE ? 0xEE : 0x80000000 | v);
      wantAlpha.push_back(v == 0xEE ? 0xEE : 0x800000EE);
    }
    EXPECT_EQ(Raw(*whole), wantWhole);
    EXPECT_EQ(Raw(*alpha), wantAlpha);
  }

  auto dest = Make(pf32bit, 3, 3);
  bmpFill32(*dest, 0);
  // Places the whole source with its top-left corner at (1, 1), alpha included.
  bmpPut32(*Numbered32(2, 2, 0x01000000), *dest, 1, 1);
  EXPECT_EQ(Raw(*dest), (std::vector<uint32_t>{0, 0, 0, 0, 0x01000000, 0x01000001, 0, 0x01000010,
                                               0x01000011}));
}

TEST(BitmapCopies32, OverlappingCopyWithinOneBitmap) {
  auto b = Numbered32(3, 3);
  // Pixel (1, 1) is both read and written. It must be read before 0x00 replaces it, or (2, 2)
  // would receive 0x00 instead of 0x11.
  bmpCopyRect32(*b, *b, Rect(0, 0, 2, 2), 1, 1);
  EXPECT_EQ(Raw(*b), (std::vector<uint32_t>{0xFF000000, 0xFF000001, 0xFF000002,  //
                                            0xFF000010, 0xFF000000, 0xFF000001,  //
                                            0xFF000020, 0xFF000010, 0xFF000011}));
  auto a = Numbered32(3, 3, 0x00000000);
  // Gives each pixel its running number 0 to 8 as alpha, so the result shows where each value came
  // from.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) bmpSetPixel32(*a, x, y, uint32_t(y * 3 + x) << 24);
  // Moves up and to the left, against the direction of the copy above. Alphas 4, 5, 7 and 8 go to
  // the top-left square, and a copy running from the far end would overwrite some of them before
  // reading them.
  bmpCopyAlphaRect(*a, *a, Rect(1, 1, 3, 3), 0, 0);
  std::vector<uint32_t> alphas;
  for (uint32_t v : Raw(*a)) alphas.push_back(v >> 24);
  EXPECT_EQ(alphas, (std::vector<uint32_t>{4, 5, 2, 7, 8, 5, 6, 7, 8}));
}

TEST(BitmapCompare, EqualsAndContainsAcrossFormats) {
  auto b24 = Make(pf24bit, 3, 2, clTeal);
  auto b32 = Make(pf32bit, 3, 2, clTeal);
  auto b4 = Make(pf4bit, 3, 2, clTeal);
  // Gives one picture a different alpha, which the comparison has to ignore.
  bmpSetAlphaRect(*b32, Rect(0, 0, 3, 2), 0x99);
  EXPECT_TRUE(bmpEquals(*b24, *b32));
  EXPECT_TRUE(bmpEquals(*b4, *b24));
  b4->Canvas()->SetPixel(2, 1, clRed);
  EXPECT_FALSE(bmpEquals(*b4, *b24));
  // Both hold six teal pixels, but 2 by 3 is not 3 by 2, so the sizes must be compared as well.
  EXPECT_FALSE(bmpEquals(*b24, *Make(pf24bit, 2, 3, clTeal)));
  // Two pictures without pixels are equal even though their formats differ.
  EXPECT_TRUE(bmpEquals(*Make(pf24bit, 0, 0), *Make(pf8bit, 0, 0)));

  for (TBitmap* b : {b24.get(), b32.get(), b4.get()}) {
    SCOPED_TRACE(b->PixelFormat());
    EXPECT_TRUE(bmpContainsColor(*b, clTeal));
    EXPECT_FALSE(bmpContainsColor(*b, clYellow));
  }
  EXPECT_TRUE(bmpContainsColor(*b4, clRed));
  // A width of 0 leaves no pixel to match, whatever the height and the brush colour.
  EXPECT_FALSE(bmpContainsColor(*Make(pf24bit, 0, 5), clWhite));
}

TEST(BitmapPatterns, MakeChecker) {
  auto b = Make(pf32bit, 9, 9, clBlack);
  // The bitmap is resized to the pattern from its former 9 by 9. The second colour goes to pixels
  // where x + y is even, so (0, 0) is blue.
  bmpMakeChecker(*b, 3, 2, clRed, clBlue);
  EXPECT_EQ(b->Width(), 3);
  EXPECT_EQ(b->Height(), 2);
  EXPECT_EQ(Colors(*b), (std::vector<TColor>{clBlue, clRed, clBlue, clRed, clBlue, clRed}));
  EXPECT_EQ(b->RawPixel(0, 0), 0x000000FFu);
  auto four = Make(pf4bit, 1, 1);
  bmpMakeChecker(*four, 2, 2, clWhite, clBlack);
  EXPECT_EQ(Colors(*four), (std::vector<TColor>{clBlack, clWhite, clWhite, clBlack}));
}

TEST(BitmapPatterns, CheckerboardStyles) {
  const TColor A = clRed, B = clBlue;
  // The probes tell both the cell size and the starting colour. In style 1 pixels 0 and 4 agree
  // and pixel 8 differs, so cells are 8 wide; in style 2 pixel 4 already differs and pixel 8
  // matches again, so they are 4 wide. Style 10 is style 1 with the colours exchanged.
  struct Case {
    int style;
    TColor at00, at80, at40, at88;  // pixels (0,0), (8,0), (4,0), (8,8)
  } cases[] = {
      {1, A, B, A, A},
      {2, B, B, A, B},
      {10, B, A, B, B},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    auto b = Make(pf32bit, 16, 16);
    bmpFillPattern(*b, Rect(0, 0, 16, 16), c.style, A, B, 0, 0);
    EXPECT_EQ(b->PixelColor(0, 0), c.at00);
    EXPECT_EQ(b->PixelColor(7, 7), c.style == 2 ? c.at88 : c.at00);
    EXPECT_EQ(b->PixelColor(8, 0), c.at80);
    EXPECT_EQ(b->PixelColor(4, 0), c.at40);
    EXPECT_EQ(b->PixelColor(8, 8), c.at88);
    // The checker styles write opaque pixels, whereas style 0 further down leaves alpha at zero.
    for (uint32_t v : Raw(*b)) ASSERT_EQ(v >> 24, 0xFFu);
  }
  auto b = Make(pf32bit, 16, 16);
  bmpFillPattern(*b, Rect(0, 0, 16, 16), 1, A, B, 0, 0);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      ASSERT_EQ(b->PixelColor(x, y), ((x < 8) == (y < 8)) ? A : B) << x << "," << y;

  // Styles without a drawing change nothing.
  const std::vector<uint32_t> before = Raw(*b);
  // Both colours are blue here, so any drawing would show by turning the red cells blue.
  for (int style : {7, 8, 9, 11, -1}) bmpFillPattern(*b, Rect(0, 0, 16, 16), style, B, B, 0, 0);
  EXPECT_EQ(Raw(*b), before);

  bmpFillPattern(*b, Rect(1, 1, 3, 2), 0, clLime, B, 0, 0);
  EXPECT_EQ(b->RawPixel(1, 1), 0x0000FF00u);
  // Pixel (3, 1) is just beyond the exclusive right edge and keeps the opaque red of the earlier
  // pattern.
  EXPECT_EQ(b->RawPixel(3, 1), 0xFFFF0000u);
}

TEST(BitmapPatterns, ChessCellsAroundANegativeOrigin) {
  // Origin 3 makes x - 3 negative for x < 3: quotients -0 and 0 give one doubled cell.
  auto b = Make(pf24bit, 10, 1);
  bmpFillChessEx(*b, 2, clWhite, clBlack, Rect(0, 0, 10, 1), 3, 0);
  std::string row;
  for (int x = 0; x < 10; ++x) row += b->PixelColor(x, 0) == clWhite ? 'W' : 'B';
  // x: 0 1 2 3 4 5 6 7 8 9 -> c = -1 -1 0 0 0 1 1 2 2 3
  EXPECT_EQ(row, "BBWWWBBWWB");

  // The rect's (clipped) left edge moves the pattern with it.
  auto c = Make(pf24bit, 6, 1);
  bmpFillChessEx(*c, 2, clWhite, clBlack, Rect(-4, 0, 6, 1), 0, 0);
  row.clear();
  for (int x = 0; x < 6; ++x) row += c->PixelColor(x, 0) == clWhite ? 'W' : 'B';
  EXPECT_EQ(row, "WWBBWW");
}

TEST(BitmapPatterns, ChessErrorsAndEmptyInputs) {
  auto b8 = Make(pf8bit, 4, 4);
  try {
    bmpFillChessEx(*b8, 8, clRed, clBlue, Rect(0, 0, 4, 4), 0, 0);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message, "not ready bmpFillChessEx");
  }
  // Style 2 fails on 8 bits as well.
  EXPECT_THROW(bmpFillPattern(*b8, Rect(0, 0, 4, 4), 2, clRed, clBlue, 0, 0), Exception);
  // With no rows there is nothing to draw, and the call returns without raising although the
  // format is the same unsupported one.
  EXPECT_NO_THROW(bmpFillChessEx(*Make(pf8bit, 4, 0), 8, clRed, clBlue, Rect(0, 0, 4, 4), 0, 0));

  auto b = Make(pf24bit, 4, 4);
  const std::vector<uint32_t> before = Raw(*b);
  // A cell size or stripe width of zero or less leaves the picture alone. The pattern divides by
  // it, so zero has to be caught before any division.
  bmpFillChessEx(*b, 0, clRed, clBlue, Rect(0, 0, 4, 4), 0, 0);
  bmpFillStripes(*b, 0, 0, clRed, clBlue);
  bmpFillStripesEx(*b, 1, -3, clRed, clBlue, Rect(0, 0, 4, 4));
  EXPECT_EQ(Raw(*b), before);
}

TEST(BitmapPatterns, DirectStripes) {
  // Even colour red: bytes B, G, R = 00 00 FF.
  auto b = Make(pf24bit, 5, 4);
  bmpFillStripes(*b, 0, 2, clRed, clBlue);
  EXPECT_EQ(b->ScanLine(0)[0], 0x00);
  EXPECT_EQ(b->ScanLine(0)[1], 0x00);
  EXPECT_EQ(b->ScanLine(0)[2], 0xFF);
  for (int dir : {0, 1}) {
    for (TPixelFormat f : {pf24bit, pf32bit}) {
      SCOPED_TRACE(dir * 100 + f);
      // Taller than two stripe widths: the rows below the first period repeat it.
      const int W = 7, H = 11, width = 3;
      auto s = Make(f, W, H);
      bmpFillStripes(*s, dir, width, clRed, clBlue);
      auto e = Make(f, W, H, clLime);
      // The rectangle limits what is painted but doesn't move the stripes: the same formula,
      // counted from the bitmap's corner, gives the expected colour for both pictures.
      bmpFillStripesEx(*e, dir, width, clRed, clBlue, Rect(2, 1, 5, 9));
      for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
          // Direction 0 has stripes of constant x + y: with width 3, pixel (2, 1) is in stripe 3 /
          // 3 = 1 and is blue. Direction 1 follows x - y; adding W + H keeps the sum positive, so
          // the division never rounds a negative number. Pixel (0, 0) gives 18 / 3 = 6, red.
          const int stripe = dir == 0 ? (x + y) / width : (x + W + H - y) / width;
          const TColor want = stripe & 1 ? clBlue : clRed;
          ASSERT_EQ(s->PixelColor(x, y), want) << x << "," << y;
          const bool inside = x >= 2 && x < 5 && y >= 1 && y < 9;
          ASSERT_EQ(e->PixelColor(x, y), inside ? want : clLime) << x << "," << y;
          if (f == pf32bit) {
            ASSERT_EQ(s->RawPixel(x, y) >> 24, 0xFFu);
          }
        }
      }
    }
  }
}

TEST(BitmapPatterns, PaletteFormatStripes) {
  // Pen lines of the odd colour over the even colour: direction 0 draws (-1, i)..(i, -1), so
  // pixel (x, y) lies on line i = x + y + 1.
  auto b = Make(pf4bit, 6, 4);
  bmpFillStripes(*b, 0, 2, clWhite, clNavy);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x)
      ASSERT_EQ(b->PixelColor(x, y), ((x + y + 1) / 2) & 1 ? clNavy : clWhite) << x << "," << y;
  // Direction 1 draws (b, 0)..(m, m - b) for odd (m + b) div width: x - y = b.
  auto d = Make(pf8bit, 6, 4);
  // The 6 is the bitmap's width. Pixel (0, 0) gives 6 / 2 = 3, an odd stripe, so this picture
  // starts with navy.
  bmpFillStripes(*d, 1, 2, clWhite, clNavy);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x)
      ASSERT_EQ(d->PixelColor(x, y), ((6 + x - y) / 2) & 1 ? clNavy : clWhite) << x << "," << y;

  // The tile copies stay inside the rect; the last copy is cut.
  auto e = Make(pf4bit, 7, 9, clLime);
  // The rectangle is 5 by 5 and the tile 5 wide and 4 high, two stripes of 2. The second copy
  // starts at y 5 and just one of its rows fits. Here the pattern counts from the rectangle's
  // corner, unlike the direct formats, where it counts from the bitmap's.
  bmpFillStripesEx(*e, 0, 2, clRed, clBlue, Rect(1, 1, 6, 6));
  for (int y = 0; y < 9; ++y) {
    for (int x = 0; x < 7; ++x) {
      const bool inside = x >= 1 && x < 6 && y >= 1 && y < 6;
      if (!inside) {
        ASSERT_EQ(e->PixelColor(x, y), clLime) << x << "," << y;
        continue;
      }
      // Tile pixel (x - 1, (y - 1) mod 4) of a 24-bit 5 x 4 stripe tile.
      const int tx = x - 1, ty = (y - 1) % 4;
      ASSERT_EQ(e->PixelColor(x, y), ((tx + ty) / 2) & 1 ? clBlue : clRed) << x << "," << y;
    }
  }
}

TEST(BitmapPatterns, HorizontalGradient) {
  auto b = Make(pf24bit, 4, 2);
  // Each channel changes by x / width of the difference, cut toward zero, so the end colour itself
  // is not reached. At x 1 blue changes by -255 * 1 / 4 = -63.75, cut to -63, which gives 192; at
  // x 3 red is 191 and not 255.
  bmpHorizontalGradient(*b, RGB(0, 100, 255), RGB(255, 0, 0));
  EXPECT_EQ(Colors(*b), (std::vector<TColor>{RGB(0, 100, 255), RGB(63, 75, 192), RGB(127, 50, 128),
                                             RGB(191, 25, 64), RGB(0, 100, 255), RGB(63, 75, 192),
                                             RGB(127, 50, 128), RGB(191, 25, 64)}));
  auto b32 = Make(pf32bit, 2, 2);
  // With equal ends a 32-bit bitmap is accepted and simply filled; different ends raise below and
  // leave that fill in place.
  bmpHorizontalGradient(*b32, clRed, clRed);
  EXPECT_EQ(Colors(*b32), std::vector<TColor>(4, clRed));
  try {
    bmpHorizontalGradient(*b32, clRed, clBlue);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message, "");
  }
  EXPECT_EQ(Colors(*b32), std::vector<TColor>(4, clRed));
}

TEST(BitmapPalettes, SettersKeepIndices) {
  auto b = Make(pf4bit, 2, 1, clBlack);
  // The index stays 7 through both palette changes and just the colour it stands for moves:
  // 0x070707 in the grey palette, clGray in the standard one.
  b->SetRawPixel(1, 0, 7);
  bmpSetGrayPalette(*b);
  EXPECT_EQ(b->PixelFormat(), pf4bit);
  EXPECT_EQ(b->PixelColor(1, 0), 0x070707u);
  bmpSet16ColorPalette(*b);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(b->PaletteEntry(i), RgbToColor(kStandard16PaletteRgb[i]));
  EXPECT_EQ(b->PixelColor(1, 0), clGray);

  auto g = Make(pf24bit, 3, 1, clRed);
  bmpSetGrayPalette8(*g);
  EXPECT_EQ(g->PixelFormat(), pf8bit);
  ASSERT_EQ(g->PaletteCount(), 256);
  // Entry i of the grey palette has i in all three channels, and 200 is 0xC8.
  EXPECT_EQ(g->PaletteEntry(200), 0xC8C8C8u);
  // Red became index 9 of the default palette before the greys were put on.
  EXPECT_EQ(g->RawPixel(0, 0), 9u);

  auto m = Make(pf1bit, 1, 1);
  m->SetPalette({clRed, clBlue});
  bmpSetMonoPalette(*m);
  EXPECT_EQ(m->Palette(), (std::vector<TColor>{clBlack, clWhite}));

  const TColor entries[3] = {clRed, clLime, 0x12345678};
  bmpSetPaletteEntries(*b, entries, 3);
  // Index 16 is one past the last entry of a 4-bit palette. Were it wrapped round to 0, the check
  // for red below would find blue.
  bmpSetPaletteEntry(*b, 16, clBlue);
  EXPECT_EQ(b->PaletteEntry(0), clRed);
  // The top byte of 0x12345678 is dropped when the entry is stored.
  EXPECT_EQ(b->PaletteEntry(2), 0x345678u);
  // Three entries were passed, so from index 3 on the old palette remains.
  EXPECT_EQ(b->PaletteEntry(3), RgbToColor(kStandard16PaletteRgb[3]));
  auto d = Make(pf24bit, 1, 1);
  bmpSetPaletteEntry(*d, 0, clRed);
  // A direct format has no palette, and setting an entry does not create one.
  EXPECT_EQ(d->PaletteCount(), 0);

  uint32_t items[2] = {0xAA112233, 0x00FF0000};
  // Exchanges the red and blue bytes in place and clears the top byte, so the 0xAA of the first
  // item is lost.
  SwapRedBlueArray(items, 2);
  EXPECT_EQ(items[0], 0x00332211u);
  EXPECT_EQ(items[1], 0x000000FFu);
}

TEST(BitmapCollectColors, ScanOrderAndLimits) {
  // Three colours; the 32-bit alpha is ignored.
  auto b = Make(pf32bit, 3, 2, clRed);
  // The rows now read red, red, lime and blue, red, red, so scanning from the top finds red, then
  // lime, then blue.
  bmpSetPixel32(*b, 2, 0, 0x7F00FF00);  // lime
  bmpSetPixel32(*b, 0, 1, 0x000000FF);  // blue
  for (TPixelFormat f : {pf32bit, pf24bit, pf8bit, pf4bit}) {
    SCOPED_TRACE(f);
    auto img = std::make_unique<TBitmap>();
    img->Assign(b.get());
    img->SetPixelFormat(f);
    TListLongint all;
    // Blue is in the list beforehand. It keeps its first place and is not added again when the
    // scan reaches it.
    all.Add(int32_t(clBlue));
    bmpCollectColors(*img, all);
    EXPECT_EQ(Items(all), (std::vector<int32_t>{int32_t(clBlue), int32_t(clRed), int32_t(clLime)}));

    TListLongint list;
    // Three colours with a limit of 3 just fit, so the result is true.
    EXPECT_TRUE(bmpCollectColorsMax(*img, list, 3));
    EXPECT_EQ(Items(list), (std::vector<int32_t>{int32_t(clRed), int32_t(clLime), int32_t(clBlue)}));
    TListLongint two;
    two.Add(int32_t(clWhite));
    // The limit counts what the list already holds: white and red make two, so lime is refused and
    // the scan ends with false.
    EXPECT_FALSE(bmpCollectColorsMax(*img, two, 2));
    // Back in TColor order on the early return as well.
    EXPECT_EQ(Items(two), (std::vector<int32_t>{int32_t(clWhite), int32_t(clRed)}));
  }
  TListLongint empty;
  // Without pixels even a limit of 0 is kept.
  EXPECT_TRUE(bmpCollectColorsMax(*Make(pf24bit, 0, 0), empty, 0));
  EXPECT_EQ(empty.Count(), 0);
}
