/*
 * Checks the reading and writing of BMP files and of DIBs, which are the same data without the
 * 14-byte file header. Save and Load send a bitmap through a memory stream; BmpBuilder makes files
 * from chosen header fields, and FillPattern gives reproducible pixels whose padding is zero, so
 * whole buffers can be compared. The tests go from round trips and saved headers through fixture
 * files and run-length data to malformed input, where a load has to raise EInvalidGraphic and
 * leave the bitmap as it was. Rows are stored bottom first unless the height is negative.
 */
#include "platform/BmpCodec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/Graphics.h"
#include "platform/Streams.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::string Fixture(const std::string& name) {
  return std::string(MORVELL_TEST_FIXTURES) + "/" + name;
}

std::unique_ptr<TBitmap> LoadFixture(const std::string& name) {
  auto bmp = std::make_unique<TBitmap>();
  bmp->LoadFromFile(Fixture(name));
  return bmp;
}

Bytes Save(TBitmap& bmp) {
  TMemoryStream stream;
  bmp.SaveToStream(stream);
  return stream.Bytes();
}

void Load(TBitmap& bmp, const Bytes& bytes) {
  TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  stream.SetPosition(0);
  bmp.LoadFromStream(stream);
}

Bytes PixelBytes(const TBitmap& bmp) {
  return Bytes(bmp.Bits(), bmp.Bits() + bmp.BufferSize());
}

// A BMP file built field by field; the rows are given bottom row first.
struct BmpBuilder {
  uint32_t HeaderSize = 40;
  int32_t Width = 1;
  int32_t Height = 1;
  uint16_t Bits = 24;
  uint32_t Compression = BI_RGB;
  uint32_t SizeImage = 0;
  uint32_t ColorsUsed = 0;
  std::vector<uint32_t> Masks;  // in the header (V4/V5) or after a 40-byte header
  std::vector<uint32_t> Table;  // 0x00RRGGBB quads
  Bytes Rows;
  int64_t OffBitsDelta = 0;     // added to the computed offset of the rows

  Bytes Build() const {
    Bytes extra;
    // Room for every field even when the stated size is too small for them.
    Bytes header(std::max<size_t>(HeaderSize, 56), 0);
    PutLE32(header.data(), HeaderSize);
    PutLE32(header.data() + 4, static_cast<uint32_t>(Width));
    PutLE32(header.data() + 8, static_cast<uint32_t>(Height));
    PutLE16(header.data() + 12, 1);
    PutLE16(header.data() + 14, Bits);
    PutLE32(header.data() + 16, Compression);
    PutLE32(header.data() + 20, SizeImage);
    PutLE32(header.data() + 32, ColorsUsed);
    // The masks start at byte 40 of the info header either way: inside a long header, or directly
    // behind a 40-byte one and in front of the colour table. Four of them end at byte 56, which
    // the buffer size above allows for.
    for (size_t i = 0; i < Masks.size(); ++i) {
      if (HeaderSize >= 52) {
        PutLE32(header.data() + 40 + 4 * i, Masks[i]);
      } else {
        extra.resize(extra.size() + 4);
        PutLE32(extra.data() + extra.size() - 4, Masks[i]);
      }
    }
    // Cut back to the stated size, so a header of 20 bytes really is that short and what follows
    // moves up.
    header.resize(HeaderSize);
    for (uint32_t c : Table) {
      extra.resize(extra.size() + 4);
      PutLE32(extra.data() + extra.size() - 4, c);
    }
    // The 14 bytes are the file header. With a 40-byte header and two colours the rows start at 14
    // + 40 + 8 = 62.
    const int64_t offBits = 14 + static_cast<int64_t>(header.size() + extra.size()) + OffBitsDelta;
    Bytes out = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    out.insert(out.end(), header.begin(), header.end());
    out.insert(out.end(), extra.begin(), extra.end());
    out.insert(out.end(), Rows.begin(), Rows.end());
    // Filled in last because the total size is known only now. A test that changes the length
    // afterwards has to patch it itself if it should still match.
    PutLE32(out.data() + 2, static_cast<uint32_t>(out.size()));
    PutLE32(out.data() + 10, static_cast<uint32_t>(offBits));
    return out;
  }
};

void FillPattern(TBitmap& bmp, uint32_t seed) {
  uint32_t v = seed;
  for (int64_t i = 0; i < bmp.BufferSize(); ++i) {
    v = v * 1103515245u + 12345u;
    // The low bits of such a number sequence repeat after a few steps, so a byte from higher up is
    // taken.
    bmp.Bits()[i] = static_cast<uint8_t>(v >> 16);
  }
  // Padding bytes are not part of the picture: clear them so that byte comparisons hold.
  const int64_t used = (static_cast<int64_t>(bmp.Width()) * bmp.BitsPerPixel() + 7) / 8;
  for (int y = 0; y < bmp.Height(); ++y)
    std::memset(bmp.ScanLine(y) + used, 0, static_cast<size_t>(bmp.Stride() - used));
  if (bmp.PixelFormat() == pf1bit || bmp.PixelFormat() == pf4bit) {
    // Bits past the last pixel of a row.
    const int64_t bitsUsed = static_cast<int64_t>(bmp.Width()) * bmp.BitsPerPixel();
    // Thirteen one-bit pixels end 5 bits into their last byte; 0xFF << 3 keeps those top five bits
    // and clears the other three. If the row ends on a byte boundary there is nothing to clear,
    // and the index could lie past the row.
    if (bitsUsed % 8)
      for (int y = 0; y < bmp.Height(); ++y)
        bmp.ScanLine(y)[bitsUsed / 8] &= static_cast<uint8_t>(0xFF << (8 - bitsUsed % 8));
  }
}

TEST(BmpCodecTest, EveryFormatRoundTripsThroughFileAndDib) {
  const struct {
    TPixelFormat Format;
    int Width;
    int Height;
    int PaletteCount;
    TPixelFormat Loaded;
  } cases[] = {
      {pf1bit, 13, 3, 2, pf1bit},     {pf4bit, 7, 2, 5, pf4bit},     {pf4bit, 3, 3, 16, pf4bit},
      {pf8bit, 5, 4, 256, pf8bit},    {pf8bit, 2, 1, 20, pf8bit},    {pf15bit, 3, 2, 0, pf15bit},
      {pf16bit, 5, 3, 0, pf16bit},    {pf24bit, 5, 3, 0, pf24bit},   {pf32bit, 3, 4, 0, pf32bit},
      {pfDevice, 3, 2, 0, pf24bit},   {pf32bit, 0, 0, 0, pf32bit},   {pf8bit, 3, 0, 256, pf8bit},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << c.Format << " " << c.Width << "x" << c.Height);
    TBitmap source(c.Width, c.Height, c.Format);
    if (c.PaletteCount) {
      std::vector<TColor> palette(static_cast<size_t>(c.PaletteCount));
      for (int i = 0; i < c.PaletteCount; ++i)
        palette[i] = static_cast<TColor>(i * 0x0A1B2C + 7) & 0xFFFFFF;
      source.SetPalette(palette);
    }
    FillPattern(source, static_cast<uint32_t>(c.Format * 31 + c.Width));

    TBitmap fromFile;
    Load(fromFile, Save(source));
    TBitmap fromDib;
    const Bytes dib = source.SaveToDIB();
    fromDib.LoadFromDIB(dib.data(), dib.size());
    for (const TBitmap* loaded : {&fromFile, &fromDib}) {
      EXPECT_EQ(loaded->Width(), c.Width);
      EXPECT_EQ(loaded->Height(), c.Height);
      // A file states a bit depth but has no notion of pfDevice, so that bitmap comes back as
      // pf24bit.
      EXPECT_EQ(loaded->PixelFormat(), c.Loaded);
      EXPECT_EQ(loaded->Palette(), source.Palette());
      if (c.Height > 0 && c.Width > 0) {
        EXPECT_EQ(PixelBytes(*loaded), PixelBytes(source));
      }
    }
  }
}

TEST(BmpCodecTest, SavedHeadersDescribeTheFormat) {
  // The row offsets are 14 + 40 = 54 bytes of headers plus four bytes a colour: two colours give
  // 62, sixteen 118 and 256 give 1078. The 5-6-5 format needs three masks, 12 bytes more, because
  // plain BI_RGB at 16 bits means 5-5-5, the layout of pf15bit.
  const struct {
    TPixelFormat Format;
    uint16_t Bits;
    uint32_t Compression;
    uint32_t ColorsUsed;
    uint32_t OffBits;
  } cases[] = {
      {pf1bit, 1, BI_RGB, 2, 62},       {pf4bit, 4, BI_RGB, 16, 118},
      {pf8bit, 8, BI_RGB, 256, 1078},   {pf15bit, 16, BI_RGB, 0, 54},
      {pf16bit, 16, BI_BITFIELDS, 0, 66}, {pf24bit, 24, BI_RGB, 0, 54},
      {pf32bit, 32, BI_RGB, 0, 54},     {pfCustom, 24, BI_RGB, 0, 54},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << c.Format);
    TBitmap bmp(3, 2, c.Format);
    const Bytes file = Save(bmp);
    ASSERT_GE(file.size(), 54u);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    // The offsets count from the start of the file: the file header takes 0 to 13 and the info
    // header begins at 14. Its image size, at 34, is filled in although BI_RGB would allow 0.
    EXPECT_EQ(GetLE32(&file[2]), file.size());
    EXPECT_EQ(GetLE32(&file[10]), c.OffBits);
    EXPECT_EQ(GetLE32(&file[14]), 40u);
    EXPECT_EQ(GetLE32(&file[18]), 3u);
    EXPECT_EQ(GetLE32(&file[22]), 2u);
    EXPECT_EQ(GetLE16(&file[28]), c.Bits);
    EXPECT_EQ(GetLE32(&file[30]), c.Compression);
    EXPECT_EQ(GetLE32(&file[34]), static_cast<uint32_t>(bmp.Stride() * 2));
    EXPECT_EQ(GetLE32(&file[46]), c.ColorsUsed);
    EXPECT_EQ(file.size(), c.OffBits + static_cast<size_t>(bmp.Stride()) * 2);
    if (c.Format == pf16bit) {
      EXPECT_EQ(GetLE32(&file[54]), 0xF800u);
      EXPECT_EQ(GetLE32(&file[58]), 0x07E0u);
      EXPECT_EQ(GetLE32(&file[62]), 0x001Fu);
    }
  }
}

TEST(BmpCodecTest, TheOneBitTemplateLoads) {
  // A 1 x 1 one-bit file with its pixel offset, image size and resolution filled in.
  const Bytes file = {'B', 'M', 66, 0, 0, 0, 0, 0, 0, 0, 62, 0, 0, 0,                   //
                      40, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0,      //
                      4, 0, 0, 0, 0xCE, 0x0E, 0, 0, 0xD8, 0x0E, 0, 0, 0, 0, 0, 0,       //
                      0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0x80, 0, 0, 0};
  TBitmap bmp;
  Load(bmp, file);
  EXPECT_EQ(bmp.PixelFormat(), pf1bit);
  EXPECT_EQ(bmp.Width(), 1);
  EXPECT_EQ(bmp.Height(), 1);
  EXPECT_EQ(bmp.Palette(), (std::vector<TColor>{clBlack, clWhite}));
  EXPECT_EQ(bmp.RawPixel(0, 0), 1u);
  // Growing keeps the format and palette that came from the file, and the new pixels take the
  // white of the default brush.
  bmp.SetSize(9, 2);
  EXPECT_EQ(bmp.PixelFormat(), pf1bit);
  EXPECT_EQ(bmp.Palette(), (std::vector<TColor>{clBlack, clWhite}));
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 9; ++x) EXPECT_EQ(bmp.PixelColor(x, y), clWhite);
}

TEST(BmpCodecTest, ThirtyTwoBitAlphaIsKeptAsStored) {
  TBitmap bmp(2, 1, pf32bit);
  // With BI_RGB the fourth byte has no stated meaning, but it is kept; an alpha of 0 is not turned
  // into an opaque one.
  bmp.SetRawPixel(0, 0, 0x00112233);
  bmp.SetRawPixel(1, 0, 0x80445566);
  TBitmap loaded;
  Load(loaded, Save(bmp));
  EXPECT_EQ(loaded.RawPixel(0, 0), 0x00112233u);
  EXPECT_EQ(loaded.RawPixel(1, 0), 0x80445566u);
}

TEST(BmpCodecTest, StreamLoadStopsAtTheEndOfEachBitmap) {
  TBitmap a(3, 1, pf8bit), b(2, 2, pf32bit);
  a.SetRawPixel(1, 0, 77);
  b.SetRawPixel(1, 1, 0x12345678);
  TMemoryStream stream;
  a.SaveToStream(stream);
  b.SaveToStream(stream);
  // A mark behind the two bitmaps: it reads back correctly only if both loads stop exactly at the
  // end of their own data.
  stream.WriteU32(0xDEADBEEF);
  stream.SetPosition(0);
  TBitmap ra, rb;
  ra.LoadFromStream(stream);
  rb.LoadFromStream(stream);
  EXPECT_EQ(ra.RawPixel(1, 0), 77u);
  EXPECT_EQ(rb.RawPixel(1, 1), 0x12345678u);
  EXPECT_EQ(stream.ReadU32(), 0xDEADBEEFu);

  // A stated file size that covers bytes after the rows is consumed as a whole.
  BmpBuilder builder;
  builder.Rows = {1, 2, 3, 0};
  Bytes file = builder.Build();
  file.insert(file.end(), {9, 9, 9, 9});
  // The stated size now covers the four 9s but not the 42, so the load has to move on to that size
  // and the next byte read is 42.
  PutLE32(&file[2], static_cast<uint32_t>(file.size()));
  file.push_back(42);
  TMemoryStream s2;
  s2.WriteBuffer(file.data(), static_cast<int64_t>(file.size()));
  s2.SetPosition(0);
  TBitmap c;
  c.LoadFromStream(s2);
  EXPECT_EQ(c.RawPixel(0, 0), 0x030201u);
  EXPECT_EQ(s2.ReadU8(), 42);
}

// ---- files written by ImageMagick ----

TEST(BmpCodecTest, ImageMagickReferenceFilesHoldTheDrawnPixels) {
  auto dots = LoadFixture("rgb24_5x3.bmp");
  ASSERT_EQ(dots->PixelFormat(), pf24bit);
  ASSERT_EQ(dots->Width(), 5);
  ASSERT_EQ(dots->Height(), 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) {
      // A white field with three coloured corners; the one at the bottom right stays white, so
      // swapped rows or columns would show up.
      TColor expected = clWhite;
      if (x == 0 && y == 0) expected = clRed;
      if (x == 4 && y == 0) expected = clBlue;
      if (x == 0 && y == 2) expected = clLime;
      EXPECT_EQ(dots->PixelColor(x, y), expected) << x << "," << y;
    }

  auto mono = LoadFixture("mono_7x2.bmp");
  ASSERT_EQ(mono->PixelFormat(), pf1bit);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 7; ++x)
      EXPECT_EQ(mono->PixelColor(x, y),
                (x == 0 && y == 0) || (x == 6 && y == 1) ? clBlack : clWhite);

  auto gradient = LoadFixture("rgb24_23x2.bmp");
  ASSERT_EQ(gradient->Width(), 23);
  EXPECT_EQ(gradient->PixelColor(0, 1), clBlue);
  EXPECT_EQ(gradient->PixelColor(22, 1), clRed);

  auto alpha = LoadFixture("argb32_3x2.bmp");
  ASSERT_EQ(alpha->PixelFormat(), pf32bit);
  EXPECT_EQ(alpha->RawPixel(0, 0), 0x7FFF0000u);
  EXPECT_EQ(alpha->RawPixel(1, 1), 0x7FFF0000u);
  EXPECT_EQ(alpha->RawPixel(2, 0), 0xFF0000FFu);
  EXPECT_EQ(alpha->RawPixel(0, 1), 0x0000FF00u);
}

TEST(BmpCodecTest, ImageMagickFilesOfEveryFormMatchTheirReference) {
  const struct {
    const char* File;
    const char* Reference;
    TPixelFormat Format;
  } cases[] = {
      {"pal4_5x3.bmp", "rgb24_5x3.bmp", pf4bit},     {"core4_5x3.bmp", "rgb24_5x3.bmp", pf4bit},
      {"core24_5x3.bmp", "rgb24_5x3.bmp", pf24bit},  {"rgb565_5x3.bmp", "rgb24_5x3.bmp", pf16bit},
      {"rgb555_5x3.bmp", "rgb24_5x3.bmp", pf15bit},  {"pal8_23x2.bmp", "rgb24_23x2.bmp", pf8bit},
      {"rle8_23x2.bmp", "rgb24_23x2.bmp", pf8bit},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    auto bmp = LoadFixture(c.File);
    auto ref = LoadFixture(c.Reference);
    EXPECT_EQ(bmp->PixelFormat(), c.Format);
    ASSERT_EQ(bmp->Width(), ref->Width());
    ASSERT_EQ(bmp->Height(), ref->Height());
    for (int y = 0; y < ref->Height(); ++y)
      for (int x = 0; x < ref->Width(); ++x)
        EXPECT_EQ(bmp->PixelColor(x, y), ref->PixelColor(x, y)) << x << "," << y;
  }
}

// ---- other header forms and codings ----

TEST(BmpCodecTest, TopDownRowsLoadAsTheSamePicture) {
  BmpBuilder bottomUp;
  bottomUp.Width = 2;
  bottomUp.Height = 2;
  bottomUp.Rows = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
  BmpBuilder topDown = bottomUp;
  // The same rows, top one first; the loader has to turn them over to get the bottom-up buffer,
  // and Height comes back positive.
  topDown.Height = -2;
  topDown.Rows = {7, 8, 9, 10, 11, 12, 0, 0, 1, 2, 3, 4, 5, 6, 0, 0};
  TBitmap a, b;
  Load(a, bottomUp.Build());
  Load(b, topDown.Build());
  EXPECT_EQ(b.Height(), 2);
  EXPECT_EQ(PixelBytes(a), PixelBytes(b));
  EXPECT_EQ(b.RawPixel(0, 0), 0x090807u);
  EXPECT_EQ(b.RawPixel(1, 1), 0x060504u);

  // Top-down 16-bit rows with unusual masks go through the bit-field decoder.
  BmpBuilder masks;
  masks.HeaderSize = 108;
  masks.Width = 1;
  masks.Height = -2;
  masks.Bits = 16;
  masks.Compression = BI_BITFIELDS;
  // Four bits a channel for red, green, blue and alpha. A 4-bit value is spread over 8 bits, so
  // 0x805F gives alpha 8 as 0x88, red 0, green 5 as 0x55 and blue F as 0xFF. With an alpha mask
  // present the result is pf32bit.
  masks.Masks = {0x0F00, 0x00F0, 0x000F, 0xF000};
  masks.Rows = {0x00, 0xFF, 0, 0, 0x5F, 0x80, 0, 0};  // top 0xFF00, bottom 0x805F
  TBitmap c;
  Load(c, masks.Build());
  EXPECT_EQ(c.PixelFormat(), pf32bit);
  EXPECT_EQ(c.RawPixel(0, 0), 0xFFFF0000u);
  EXPECT_EQ(c.RawPixel(0, 1), 0x880055FFu);
}

TEST(BmpCodecTest, ZeroWidthTopDownFileLoadsEmpty) {
  BmpBuilder b;
  b.Width = 0;
  b.Height = -3;
  b.Bits = 4;
  TBitmap bmp;
  // Both outcomes are accepted, an empty bitmap or EInvalidGraphic; another exception or a crash
  // fails the test.
  try {
    Load(bmp, b.Build());
    EXPECT_EQ(bmp.Width(), 0);
  } catch (const EInvalidGraphic&) {
  }
}

TEST(BmpCodecTest, BitFieldsOfOtherLayoutsAreDecoded) {
  // 32-bit R, G, B, A from the lowest byte up, masks after a 40-byte header.
  BmpBuilder rgba;
  rgba.Width = 2;
  rgba.Bits = 32;
  rgba.Compression = BI_BITFIELDS;
  // No alpha mask is given, so the result is pf24bit and the fourth byte of a pixel, 0x44 or 0x80,
  // is dropped.
  rgba.Masks = {0x000000FF, 0x0000FF00, 0x00FF0000};
  rgba.Rows = {0x11, 0x22, 0x33, 0x44, 0xFF, 0, 0, 0x80};
  TBitmap a;
  Load(a, rgba.Build());
  EXPECT_EQ(a.PixelFormat(), pf24bit);
  EXPECT_EQ(a.PixelColor(0, 0), RGB(0x11, 0x22, 0x33));
  EXPECT_EQ(a.PixelColor(1, 0), RGB(0xFF, 0, 0));

  // The usual 32-bit masks keep the rows (and the fourth byte) as stored.
  BmpBuilder argb = rgba;
  // The same row bytes under other masks, now inside a 124-byte header: 0x11 0x22 0x33 0x44 reads
  // as 0x44332211, lowest byte first.
  argb.HeaderSize = 124;
  argb.Masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
  TBitmap b;
  Load(b, argb.Build());
  EXPECT_EQ(b.PixelFormat(), pf32bit);
  EXPECT_EQ(b.RawPixel(0, 0), 0x44332211u);
  EXPECT_EQ(b.RawPixel(1, 0), 0x800000FFu);
}

TEST(BmpCodecTest, RunLengthCodingsDecode) {
  // RLE8, 5 x 3: row 2 (bottom) a run and an absolute run, row 1 skipped by a delta,
  // row 0 (top) one pixel after a delta to the right.
  BmpBuilder rle8;
  rle8.Width = 5;
  rle8.Height = 3;
  rle8.Bits = 8;
  rle8.Compression = BI_RLE8;
  rle8.Table = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
  // Step by step: 2 1 is two pixels of index 1; 0 3 is an absolute run of the three values 2 3 2,
  // with a 0 to make its length even; 0 0 ends the row. 0 2 3 1 then moves three right and one up,
  // to the top row, where 1 3 sets one pixel to 3, and 0 1 ends the picture.
  rle8.Rows = {2, 1, 0, 3, 2, 3, 2, 0, 0, 0, 0, 2, 3, 1, 1, 3, 0, 1};
  TBitmap a;
  Load(a, rle8.Build());
  EXPECT_EQ(a.PixelFormat(), pf8bit);
  // ColorsUsed is 0, yet the file has room for just four entries before its rows, so the palette
  // has 4 and not 256.
  EXPECT_EQ(a.PaletteCount(), 4);
  const uint32_t expected8[3][5] = {{0, 0, 0, 3, 0}, {0, 0, 0, 0, 0}, {1, 1, 2, 3, 2}};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(a.RawPixel(x, y), expected8[y][x]) << x << "," << y;

  // RLE4, 7 x 2: alternating nibbles in runs and an odd absolute run with its padding.
  BmpBuilder rle4;
  rle4.Width = 7;
  rle4.Height = 2;
  rle4.Bits = 4;
  rle4.Compression = BI_RLE4;
  rle4.ColorsUsed = 16;
  rle4.Table.assign(16, 0);
  // 5 0x12 writes five pixels by turns, 1 2 1 2 1. The absolute run of three takes the nibbles 4,
  // 5 and 6 and leaves the last nibble of 0x60 unused; 2 0x77 goes on behind it in the same row.
  rle4.Rows = {5, 0x12, 0, 0, 0, 3, 0x45, 0x60, 2, 0x77, 0, 1};
  TBitmap b;
  Load(b, rle4.Build());
  EXPECT_EQ(b.PixelFormat(), pf4bit);
  const uint32_t expected4[2][7] = {{4, 5, 6, 7, 7, 0, 0}, {1, 2, 1, 2, 1, 0, 0}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 7; ++x) EXPECT_EQ(b.RawPixel(x, y), expected4[y][x]) << x << "," << y;
}

// ---- bad data ----

TEST(BmpCodecTest, MalformedFilesRaiseTheBitmapMessage) {
  BmpBuilder good;
  good.Width = 3;
  good.Height = 2;
  good.Bits = 8;
  good.ColorsUsed = 2;
  good.Table = {0, 0xFFFFFF};
  good.Rows = Bytes(8, 1);
  // Runs of three fill the rows exactly. The cases below use runs of five, which do not fit even
  // the padded row of four bytes.
  BmpBuilder rle = good;
  rle.Compression = BI_RLE8;
  rle.Rows = {3, 1, 0, 0, 3, 1, 0, 1};

  // Each case edits the fields of a good file, or the bytes it builds.
  using Edit = std::function<void(BmpBuilder&)>;
  using Patch = std::function<void(Bytes&)>;
  // EditFields changes the builder before Build, so offsets and sizes follow along; EditBytes
  // changes the finished file, where they do not. A null entry is skipped.
  const struct {
    const char* Name;
    const BmpBuilder* Base;
    Edit EditFields;
    Patch EditBytes;
  } cases[] = {
      {"not BM", &good, nullptr, [](Bytes& b) { b[1] = 'A'; }},
      {"file header only", &good, nullptr, [](Bytes& b) { b.resize(14); }},
      {"cut inside the info header", &good, nullptr, [](Bytes& b) { b.resize(30); }},
      {"header size 20", &good, [](BmpBuilder& x) { x.HeaderSize = 20; }, nullptr},
      {"header size huge", &good, nullptr, [](Bytes& b) { PutLE32(&b[14], 0x7FFFFFFF); }},
      {"2 bits", &good, [](BmpBuilder& x) { x.Bits = 2; }, nullptr},
      {"0 bits", &good, [](BmpBuilder& x) { x.Bits = 0; }, nullptr},
      {"JPEG compression", &good, [](BmpBuilder& x) { x.Compression = 4; }, nullptr},
      {"RLE8 with 24 bits", &rle, [](BmpBuilder& x) { x.Bits = 24; }, nullptr},
      {"negative width", &good, [](BmpBuilder& x) { x.Width = -3; }, nullptr},
      {"width too large", &good, [](BmpBuilder& x) { x.Width = 100000; }, nullptr},
      {"height INT_MIN", &good, [](BmpBuilder& x) { x.Height = INT32_MIN; }, nullptr},
      {"huge size, tiny data", &good,
       [](BmpBuilder& x) {
         // The stated rows would take 14.4 billion bytes, against the 8 in the file.
         x.Width = 60000;
         x.Height = 60000;
         x.Bits = 32;
       },
       nullptr},
      {"300 colours", &good, [](BmpBuilder& x) { x.ColorsUsed = 300; }, nullptr},
      {"colour count 0xFFFFFFFF", &good, [](BmpBuilder& x) { x.ColorsUsed = 0xFFFFFFFF; }, nullptr},
      {"colour table past the end", &good,
       [](BmpBuilder& x) {
         // 200 entries need 800 bytes, and the file ends after two entries, 8 bytes.
         x.ColorsUsed = 200;
         x.Rows.clear();
       },
       [](Bytes& b) { PutLE32(&b[10], 0); }},
      {"rows cut short", &good, nullptr, [](Bytes& b) { b.pop_back(); }},
      {"rows offset past the end", &good, [](BmpBuilder& x) { x.OffBitsDelta = 100; }, nullptr},
      {"rows offset inside the header", &good, [](BmpBuilder& x) { x.OffBitsDelta = -30; },
       nullptr},
      {"bit fields without masks", &good,
       [](BmpBuilder& x) {
         x.Bits = 16;
         x.Compression = BI_BITFIELDS;
         x.Table.clear();
         x.Masks = {0, 0, 0};
         x.Rows = Bytes(16, 0);
       },
       nullptr},
      {"16-bit mask past 16 bits", &good,
       [](BmpBuilder& x) {
         x.Bits = 16;
         x.Compression = BI_BITFIELDS;
         x.Table.clear();
         // 0xF0000 covers bits 16 to 19, which a 16-bit pixel does not have.
         x.Masks = {0xF0000, 0xF0, 0xF};
         x.Rows = Bytes(16, 0);
       },
       nullptr},
      {"RLE run past the padded row", &rle, [](BmpBuilder& x) { x.Rows = {5, 1, 0, 1}; }, nullptr},
      {"RLE absolute run past the padded row", &rle,
       [](BmpBuilder& x) { x.Rows = {0, 5, 1, 1, 1, 1, 1, 0, 0, 1}; }, nullptr},
      {"RLE rows past the image", &rle,
       [](BmpBuilder& x) { x.Rows = {0, 0, 0, 0, 1, 1, 0, 1}; }, nullptr},
      {"RLE delta past the image", &rle, [](BmpBuilder& x) { x.Rows = {0, 2, 0, 3, 0, 1}; },
       nullptr},
      {"RLE without its end", &rle, [](BmpBuilder& x) { x.Rows = {3, 1, 0, 0}; }, nullptr},
      {"RLE top-down", &rle, [](BmpBuilder& x) { x.Height = -2; }, nullptr},
      {"RLE expanding beyond reason", &rle,
       [](BmpBuilder& x) {
         // The data is a proper end mark, but the size stands for more than 4 billion pixels.
         x.Width = 65535;
         x.Height = 65535;
         x.Rows = {0, 1};
       },
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Starts at 2 x 2, unlike the 3-pixel width of the good files, so a load that changes the
    // bitmap before failing shows.
    TBitmap bmp(2, 2, pf24bit);
    try {
      BmpBuilder builder = *c.Base;
      if (c.EditFields) c.EditFields(builder);
      Bytes file = builder.Build();
      if (c.EditBytes) c.EditBytes(file);
      Load(bmp, file);
      ADD_FAILURE() << "no exception";
    } catch (const EInvalidGraphic& e) {
      EXPECT_STREQ(e.what(), "Bitmap image is not valid");
    }
    EXPECT_EQ(bmp.Width(), 2) << "a failed load leaves the bitmap alone";
  }
  // The good forms of the mutated files load.
  TBitmap bmp;
  // If the unedited files did not load, the cases above could pass for a reason other than their
  // edit.
  EXPECT_NO_THROW(Load(bmp, good.Build()));
  EXPECT_NO_THROW(Load(bmp, rle.Build()));
}

TEST(BmpCodecTest, MalformedDibsRaiseTheBitmapMessage) {
  TBitmap source(3, 3, pf8bit);
  const Bytes dib = source.SaveToDIB();
  TBitmap bmp;
  // The first three sizes end before the 40-byte header is complete, 40 ends right behind it, and
  // the last lacks one byte of the rows.
  for (size_t size : {size_t(0), size_t(3), size_t(39), size_t(40), dib.size() - 1}) {
    SCOPED_TRACE(size);
    EXPECT_THROW(bmp.LoadFromDIB(dib.data(), size), EInvalidGraphic);
  }
  EXPECT_NO_THROW(bmp.LoadFromDIB(dib.data(), dib.size()));
}

TEST(BmpCodecTest, ReadsRowsAsIfTheHeaderStatedAnotherHeight) {
  for (TPixelFormat format : {pf4bit, pf8bit, pf24bit, pf32bit}) {
    SCOPED_TRACE(format);
    TBitmap source(5, 6, format);
    if (format == pf4bit || format == pf8bit) source.SetPalette({0x102030, 0x405060, 0x708090});
    FillPattern(source, 17);
    const Bytes dib = source.SaveToDIB();
    // The first three stored rows, read through a copy with the height written into it.
    Bytes patched = dib;
    const uint32_t rowsSize = static_cast<uint32_t>(source.Stride() * 3);
    // Height and image size lie 14 bytes lower than in a file, at 8 and 20, because a DIB begins
    // with the info header.
    PutLE32(patched.data() + 8, 3);
    PutLE32(patched.data() + 20, rowsSize);
    TBitmap expected, actual;
    expected.LoadFromDIB(patched.data(), patched.size());
    // The 3 and rowsSize stand in for the header's values, so dib itself stays as it was. Rows are
    // stored from the bottom up, so this reads the lower half of the picture.
    ReadDib(dib.data(), dib.size(), 0, actual, 3, rowsSize);
    EXPECT_EQ(actual.Height(), 3);
    EXPECT_EQ(actual.PixelFormat(), expected.PixelFormat());
    EXPECT_EQ(actual.Palette(), expected.Palette());
    EXPECT_EQ(PixelBytes(actual), PixelBytes(expected));
    // More rows than the data holds.
    EXPECT_THROW(ReadDib(dib.data(), dib.size(), 0, actual, 7, 0), EInvalidGraphic);
  }
}

}  // namespace
