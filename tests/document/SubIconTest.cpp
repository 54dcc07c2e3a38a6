/*
 * Checks TSubIcon from the outside: bytes are built by hand or taken from a small picture, turned
 * into an image, and then read back through its fields, its record or GetBitmaps. Images come in
 * by several routes that differ in strictness: creating one from an entry validates the header and
 * unpacks PNG data, while loading a record keeps the bytes as they are. The helpers below feed
 * these routes, so each test states just the bytes or pixels that matter to it. Expected values
 * follow the icon form of a DIB, where the header height covers colour rows plus AND rows and rows
 * run bottom up, padded to four bytes.
 */
#include "document/subIcon.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document/AdvancedIcon.h"
#include "document/IconFromBitmap.h"
#include "platform/Canvas.h"
#include "platform/Colors.h"
#include "platform/Exceptions.h"
#include "platform/Graphics.h"
#include "platform/PngImage.h"
#include "platform/Streams.h"
#include "raster/BitmapAccess.h"
#include "tests/common/ByteTestSupport.h"

namespace {

using testsupport::Le16;
using testsupport::Le32;

// A 40-byte DIB header; height is the DIB height (twice the picture's).
std::vector<uint8_t> DibHeader(int32_t width, int32_t height, uint16_t bits,
                               uint16_t planes = 1) {
  std::vector<uint8_t> h;
  Le32(h, 40);
  Le32(h, static_cast<uint32_t>(width));
  Le32(h, static_cast<uint32_t>(height));
  Le16(h, planes);
  Le16(h, bits);
  // Six zero fields bring the header to 4 + 4 + 4 + 2 + 2 + 24 = 40 bytes. Zero compression means
  // plain rows, and a zero count of used colours means the full palette for the bit depth, which
  // is why tests with 1, 4 or 8 bits append 2, 16 or 256 entries.
  for (int i = 0; i < 6; ++i) Le32(h, 0);
  return h;
}

// Fills in nothing but the byte count, so the width, height and depth that a test later finds in
// the entry must have been worked out from the data.
TIconEntry EntryFor(const std::vector<uint8_t>& data) {
  TIconEntry e;
  e.BytesInRes = static_cast<uint32_t>(data.size());
  return e;
}

// The stream lives only until this returns, while callers go on using the image. Data that is
// refused throws Exception from here, and the tests of invalid input rely on that.
std::unique_ptr<TSubIcon> FromData(const std::vector<uint8_t>& data) {
  THCustomMemoryStream stream(data.data(), static_cast<int64_t>(data.size()));
  return TSubIcon::CreateFromEntry(stream, EntryFor(data));
}

std::string RecordOf(const TSubIcon& image) {
  TMemoryStream stream;
  image.SaveToStream(stream);
  // The length is passed explicitly because a record contains zero bytes; a string built from the
  // pointer alone would stop at the first one.
  return std::string(reinterpret_cast<const char*>(stream.Memory()),
                     static_cast<size_t>(stream.Size()));
}

// An image of a bitmap and a mask through the bitmap route.
std::unique_ptr<TSubIcon> ImageOf(TBitmap& colour, TBitmap* mask) {
  // The icon is destroyed on return, so the image is taken out of its list and ownership passes to
  // the caller.
  TAdvancedIcon icon;
  AddFromBitmap(icon.Images, &colour, mask, 0);
  return icon.Images.DeleteAt(0, false);
}

// A small 32-bit picture: alpha 0 on the left column, 255 elsewhere.
std::unique_ptr<TBitmap> Picture32(int w, int h) {
  auto b = std::make_unique<TBitmap>();
  b->SetPixelFormat(pf32bit);
  b->SetSize(w, h);
  // Pixel (2, 1) becomes 0xFF000000 | 80 << 16 | 50 = 0xFF500032. From x = 7 on, x * 40 exceeds
  // 255 and spills into the alpha byte, which is harmless as those bits are already set; this lets
  // the 300 pixel wide picture use the same formula.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      b->SetRawPixel(x, y, x == 0 ? 0u : 0xFF000000u | uint32_t(x * 40) << 16 | uint32_t(y * 50));
  return b;
}

std::vector<uint8_t> PngBytesOf(TBitmap& bitmap) {
  TPNGImage png;
  png.Assign(&bitmap);
  TMemoryStream stream;
  png.SaveToStream(stream);
  return stream.Bytes();
}

}  // namespace

TEST(SubIconRecord, EmptyImageWritesOneZeroByteAndReadsBackEmpty) {
  TSubIcon empty;
  EXPECT_EQ(RecordOf(empty), std::string(1, '\0'));
  EXPECT_EQ(empty.GetWidth(), 0);
  EXPECT_EQ(empty.GetHeight(), 0);
  EXPECT_EQ(empty.GetBitsPerPixel(), 0);

  // Starts with data in place, so the test shows that a zero byte clears what the image held
  // before and does not merely leave a new image empty.
  TSubIcon image;
  image.Data = {1, 2, 3};
  image.Entry.BytesInRes = 3;
  TMemoryStream stream;
  stream.WriteU8(0);
  stream.SetPosition(0);
  image.LoadFromStream(stream);
  EXPECT_FALSE(image.HasData());
  EXPECT_EQ(image.Entry.BytesInRes, 0u);
}

TEST(SubIconRecord, DibRecordRoundTripsByteForByte) {
  auto picture = Picture32(3, 2);
  auto image = ImageOf(*picture, nullptr);
  const std::string record = RecordOf(*image);
  // The 13 bytes are one byte with the value 12, eight bytes of entry fields, and a 32-bit data
  // length. The leading 12 counts the entry part, 8 + 4, and not itself.
  ASSERT_EQ(record.size(), 13 + image->Data.size());
  EXPECT_EQ(uint8_t(record[0]), 12);

  TMemoryStream stream;
  stream.WriteBytes(record);
  stream.SetPosition(0);
  TSubIcon back;
  back.LoadFromStream(stream);
  EXPECT_EQ(back.Entry, image->Entry);
  EXPECT_EQ(back.Data, image->Data);
  EXPECT_FALSE(back.Packed);
  EXPECT_EQ(RecordOf(back), record);
}

TEST(SubIconRecord, PngRecordStaysPngAndACopyIsPackedDib) {
  auto picture = Picture32(5, 4);
  const std::vector<uint8_t> png = PngBytesOf(*picture);
  // Size byte 12, then width 5, height 4, colour count 0, a reserved 0, planes 1 and bit count 32
  // as little-endian words; the data length appended next completes the entry.
  std::vector<uint8_t> record = {12, 5, 4, 0, 0, 1, 0, 32, 0};
  Le32(record, static_cast<uint32_t>(png.size()));
  record.insert(record.end(), png.begin(), png.end());

  THCustomMemoryStream stream(record.data(), static_cast<int64_t>(record.size()));
  TSubIcon image;
  image.LoadFromStream(stream);
  EXPECT_TRUE(image.IsPNG());
  EXPECT_TRUE(image.Packed);
  EXPECT_EQ(image.Data, png);
  EXPECT_EQ(image.GetWidth(), 5);
  EXPECT_EQ(image.GetHeight(), 4);

  // Copying is where the PNG gets unpacked: the copy holds a DIB but keeps Packed set, and that
  // flag makes SaveToStream write PNG again.
  auto copy = TSubIcon::CreateCopy(image);
  EXPECT_FALSE(copy->IsPNG());
  EXPECT_TRUE(copy->Packed);
  EXPECT_EQ(copy->GetBitsPerPixel(), 32);
  const std::string copyRecord = RecordOf(*copy);
  // 21 is the 13-byte record head plus the 8-byte PNG signature, so there must be content after
  // the signature. It also makes the four-byte comparison at offset 13 stay within the string.
  ASSERT_GT(copyRecord.size(), 21u);
  EXPECT_EQ(std::memcmp(copyRecord.data() + 13, "\x89PNG", 4), 0);
  EXPECT_FALSE(copy->IsPNG());  // writing packs a copy, not the image
}

// The first case claims 60 bytes with 20 present. The second claims 0xFFFFFFF0, which would be -16
// if taken as a signed 32-bit number, so a signed comparison with the bytes left would let it
// through.
TEST(SubIconRecord, BadDataLengthsLeaveTheImageEmpty) {
  struct Case {
    const char* name;
    uint32_t length;
    size_t present;
  } cases[] = {{"truncated", 60, 20}, {"huge", 0xFFFFFFF0u, 8}};
  for (const Case& c : cases) {
    std::vector<uint8_t> record = {12, 1, 1, 0, 0, 1, 0, 32, 0};
    Le32(record, c.length);
    record.resize(record.size() + c.present, 0xAB);
    THCustomMemoryStream stream(record.data(), static_cast<int64_t>(record.size()));
    TSubIcon image;
    image.Packed = true;
    image.LoadFromStream(stream);
    EXPECT_FALSE(image.HasData()) << c.name;
    EXPECT_EQ(image.Entry.BytesInRes, 0u) << c.name;
    // The entry in the record says width 1, so a zero here shows that an image without data does
    // not report the size it was announced with.
    EXPECT_EQ(image.GetWidth(), 0) << c.name;
  }
}

TEST(SubIconRecord, HugePlanesAndBitCountGiveALargeDepthWithoutOverflow) {
  // A record is read as it stands; its depth is planes x bit count of the header.
  std::vector<uint8_t> record = {12, 1, 1, 0, 0, 1, 0, 32, 0};
  Le32(record, 40);
  std::vector<uint8_t> header(40, 0);
  header[0] = 40;
  header[4] = 1;
  header[8] = 2;
  // Offsets 12 and 14 hold planes and bit count, both 65535 here. Their product is 4294836225,
  // above INT32_MAX (2147483647), so the depth is expected to stop at that limit instead of
  // wrapping. Creating from an entry would refuse such a header, hence the record route.
  header[12] = header[13] = header[14] = header[15] = 0xFF;
  record.insert(record.end(), header.begin(), header.end());
  THCustomMemoryStream stream(record.data(), static_cast<int64_t>(record.size()));
  TSubIcon image;
  image.LoadFromStream(stream);
  ASSERT_TRUE(image.HasData());
  EXPECT_EQ(image.GetBitsPerPixel(), INT32_MAX);
}

TEST(SubIconRecord, SkipMovesPastOneRecord) {
  auto picture = Picture32(2, 2);
  auto image = ImageOf(*picture, nullptr);
  TMemoryStream stream;
  image->SaveToStream(stream);
  // An empty record is a single byte with no entry or length after it, so skipping must handle
  // both forms. The marker byte behind them is read correctly only if both skips consumed exactly
  // their own record.
  TSubIcon().SaveToStream(stream);
  stream.WriteU8(0x5A);
  stream.SetPosition(0);
  TSubIcon::SkipSubIconRecord(stream);
  TSubIcon::SkipSubIconRecord(stream);
  EXPECT_EQ(stream.ReadU8(), 0x5A);
}

TEST(SubIconUpdate, EntryAndLimitsFollowTheHeader) {
  // Heights are given doubled, as in the header. Sides up to 5999 and at most 32 bits per pixel,
  // planes included, pass. An entry byte holds 0 for a side of 256 or more, and the colour count
  // is 0 from 8 bits up because 256 does not fit. When one side is zero the entry borrows the
  // other: 0 x 32 gives 16 x 16, yet GetWidth still reports the header's 0.
  struct Case {
    int32_t width, height;
    uint16_t bits, planes;
    bool valid;
    uint8_t entryW, entryH, colours;
    int getWidth;
  } cases[] = {
      {5999, 2 * 5999, 32, 1, true, 0, 0, 0, 5999},
      {6000, 2, 32, 1, false, 0, 0, 0, 0},
      {4, 2 * 6000, 24, 1, false, 0, 0, 0, 0},
      {16, 32, 33, 1, false, 0, 0, 0, 0},
      {16, 32, 32, 2, false, 0, 0, 0, 0},  // 64 bits per pixel
      {256, 512, 32, 1, true, 0, 0, 0, 256},
      {255, 2 * 255, 24, 1, true, 255, 255, 0, 255},
      {0, 32, 24, 1, true, 16, 16, 0, 0},  // width from the height
      {20, 0, 24, 1, true, 20, 20, 0, 20},  // height from the width
      {-3, 8, 24, 1, false, 0, 0, 0, 0},
      {16, 32, 1, 1, true, 16, 16, 2, 16},
      {16, 32, 4, 1, true, 16, 16, 16, 16},
      {16, 32, 8, 1, true, 16, 16, 0, 16},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> data = DibHeader(c.width, c.height, c.bits, c.planes);
    // Adds the palette, 4 bytes per colour: 8, 64 or 1024 bytes for 1, 4 or 8 bits. Without it the
    // data would be refused as too short. No pixel rows follow, and the valid cases still pass, so
    // creation does not demand them.
    if (c.bits <= 8 && c.planes == 1) data.resize(data.size() + (4u << c.bits), 0);
    const std::string name = std::to_string(c.width) + "x" + std::to_string(c.height) + "x" +
                             std::to_string(c.bits);
    if (!c.valid) {
      // Caught by hand instead of with EXPECT_THROW because the message is checked as well as the
      // type.
      try {
        FromData(data);
        ADD_FAILURE() << name;
      } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Invalid image") << name;
      }
      continue;
    }
    auto image = FromData(data);
    EXPECT_EQ(image->Entry.Width, c.entryW) << name;
    EXPECT_EQ(image->Entry.Height, c.entryH) << name;
    EXPECT_EQ(image->Entry.ColorCount, c.colours) << name;
    EXPECT_EQ(image->Entry.BitCount, c.bits) << name;
    EXPECT_EQ(image->GetWidth(), c.getWidth) << name;
    EXPECT_EQ(image->GetBitsPerPixel(), c.bits) << name;
  }
}

TEST(SubIconUpdate, DataShorterThanItsHeaderAndTableIsInvalid) {
  // 12 bytes cut the header itself, 40 leave a header without its palette, and 103 are one byte
  // short of the 40 + 16 * 4 = 104 that a 4-bit image needs.
  for (size_t size : {size_t(12), size_t(40), size_t(40 + 4 * 16 - 1)}) {
    std::vector<uint8_t> data = DibHeader(4, 8, 4);
    data.resize(size, 0);
    EXPECT_THROW(FromData(data), Exception) << size;
  }
}

TEST(SubIconUpdate, PngDataIsUnpackedAndMarkedPacked) {
  auto picture = Picture32(7, 3);
  const std::vector<uint8_t> png = PngBytesOf(*picture);
  // The same kind of bytes stay PNG when they arrive in a record; creating from an entry decodes
  // them at once and remembers their origin in Packed.
  auto image = FromData(png);
  EXPECT_FALSE(image->IsPNG());
  EXPECT_TRUE(image->Packed);
  EXPECT_EQ(image->GetWidth(), 7);
  EXPECT_EQ(image->GetHeight(), 3);
  EXPECT_EQ(image->Entry.Width, 7);
  EXPECT_EQ(image->Entry.BitCount, 32);
  TBitmap colour;
  // A null pointer leaves out that bitmap, so a caller can ask for the colour part alone.
  image->GetBitmaps(nullptr, &colour, nullptr, 0);
  ASSERT_EQ(colour.PixelFormat(), pf32bit);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 7; ++x) EXPECT_EQ(colour.RawPixel(x, y), picture->RawPixel(x, y));
}

TEST(SubIconUpdate, OversizedPngIsRefusedBeforeDecoding) {
  // A PNG header claiming 6000 x 1: refused by its header alone.
  const uint8_t png[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H',
                         'D', 'R', 0, 0, 0x17, 0x70, 0, 0, 0, 1, 8, 6, 0, 0, 0, 0, 0, 0, 0};
  // 0x1770 is 6000, one past the largest accepted side. The 33 bytes are the 8-byte signature and
  // one 25-byte IHDR chunk, with no pixel data behind it.
  std::vector<uint8_t> data(png, png + sizeof png);
  try {
    FromData(data);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Invalid image");
  }
}

TEST(SubIconBitmaps, OneBitPreviewShowsTransparentAndInvertedPixels) {
  // 4 x 1: opaque black, opaque white, transparent, inverted.
  std::vector<uint8_t> data = DibHeader(4, 2, 1);
  Le32(data, 0x000000);
  Le32(data, 0xFFFFFF);
  data.insert(data.end(), {0x50, 0, 0, 0});  // colour row: pixels 1 and 3 white
  data.insert(data.end(), {0x30, 0, 0, 0});  // AND row: pixels 2 and 3 masked
  auto image = FromData(data);

  // The preview has just black and white here. On red, the transparent pixel 2 turns out white and
  // the inverted pixel 3 black; on a black background the two swap. The opaque pixels 0 and 1 do
  // not depend on the background.
  struct Case {
    TColor background;
    TColor expected[4];
  } cases[] = {{0x0000FF, {clBlack, clWhite, clWhite, clBlack}},
               {clBlack, {clBlack, clWhite, clBlack, clWhite}}};
  for (const Case& c : cases) {
    TBitmap preview, colour, mask;
    image->GetBitmaps(&preview, &colour, &mask, c.background);
    ASSERT_EQ(preview.Width(), 4);
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(preview.PixelColor(x, 0) & 0xFFFFFF, c.expected[x]) << c.background << " " << x;
    EXPECT_EQ(colour.PixelFormat(), pf1bit);
    EXPECT_EQ(mask.PixelFormat(), pf1bit);
    const TColor maskExpected[4] = {clBlack, clBlack, clWhite, clWhite};
    for (int x = 0; x < 4; ++x) EXPECT_EQ(mask.PixelColor(x, 0) & 0xFFFFFF, maskExpected[x]);
  }
}

TEST(SubIconBitmaps, MaskedPixelsPastWholeOpaqueBytesShowInThePreview) {
  // 20 x 1 red at 24 bits; AND bits at x = 9 (red) and x = 19 (white), none in the first byte.
  std::vector<uint8_t> data = DibHeader(20, 2, 24);
  for (int x = 0; x < 20; ++x) {
    const uint8_t v = x == 19 ? 0xFF : 0x00;
    data.insert(data.end(), {v, v, 0xFF});
  }
  // The AND row has one bit per pixel, highest bit first: 0x40 in byte 1 is x = 8 + 1 = 9, and
  // 0x10 in byte 2 is x = 16 + 3 = 19. The fourth byte is padding; the colour row needs none, as
  // 20 * 3 = 60 is a multiple of four.
  data.insert(data.end(), {0x00, 0x40, 0x10, 0});
  auto image = FromData(data);
  TBitmap preview;
  image->GetBitmaps(&preview, nullptr, nullptr, 0x00FF00);
  ASSERT_EQ(preview.Width(), 20);
  for (int x = 0; x < 20; ++x) {
    // Masked white inverts the background, so green 0x00FF00 becomes 0xFF00FF. Masked red shows
    // the plain background; a bare XOR would have given 0x00FFFF at x = 9.
    const TColor expected = x == 9 ? 0x00FF00 : x == 19 ? 0xFF00FF : 0x0000FF;
    EXPECT_EQ(preview.PixelColor(x, 0) & 0xFFFFFF, expected) << x;
  }
}

TEST(SubIconBitmaps, ThirtyTwoBitColourKeepsAlphaAndMaskComesFromAndRows) {
  // 3 x 2, bottom row first; AND rows mark (0, 0) and (2, 1).
  std::vector<uint8_t> data = DibHeader(3, 4, 32);
  // The first three values are row y = 1 and the last three row y = 0, so 0x11223344 ends up at
  // (0, 1) and 0x7F102030 at (2, 0). The pixel at (2, 1) has alpha 0x80 but is masked, which shows
  // that the mask follows the AND bits.
  const uint32_t pixels[6] = {0x11223344, 0xFF000000, 0x80808080, 0x00000000, 0xFFFFFFFF,
                              0x7F102030};
  for (uint32_t p : pixels) Le32(data, p);
  data.insert(data.end(), {0x20, 0, 0, 0});  // bottom row: x = 2
  data.insert(data.end(), {0x80, 0, 0, 0});  // top row: x = 0
  auto image = FromData(data);
  TBitmap colour, mask, preview;
  image->GetBitmaps(&preview, &colour, &mask, clWhite);
  ASSERT_EQ(colour.PixelFormat(), pf32bit);
  EXPECT_EQ(colour.RawPixel(0, 1), 0x11223344u);
  EXPECT_EQ(colour.RawPixel(2, 0), 0x7F102030u);
  EXPECT_EQ(mask.PixelColor(0, 0) & 0xFFFFFF, clWhite);
  EXPECT_EQ(mask.PixelColor(2, 1) & 0xFFFFFF, clWhite);
  EXPECT_EQ(mask.PixelColor(1, 0) & 0xFFFFFF, clBlack);
  // The preview is flattened: a fully transparent pixel shows the background.
  EXPECT_EQ(preview.RawPixel(0, 0) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(preview.RawPixel(1, 0) >> 24, 0xFFu);
}

TEST(SubIconBitmaps, UndecodableRowsGiveBackgroundFilledBitmaps) {
  std::vector<uint8_t> data = DibHeader(4, 8, 24);
  data.resize(data.size() + 10, 0);  // far fewer bytes than 4 rows of 12
  // Creation succeeds because header and size are acceptable. The shortage of row data matters
  // only in GetBitmaps, which then falls back to bitmaps of the header's size, 4 x 4, filled with
  // the background.
  auto image = FromData(data);
  TBitmap preview, colour, mask;
  image->GetBitmaps(&preview, &colour, &mask, 0x00FF00);
  EXPECT_EQ(colour.Width(), 4);
  EXPECT_EQ(colour.Height(), 4);
  EXPECT_EQ(colour.PixelColor(3, 3) & 0xFFFFFF, 0x00FF00u);
  EXPECT_EQ(preview.PixelColor(0, 0) & 0xFFFFFF, 0x00FF00u);
  EXPECT_EQ(mask.Width(), 4);
  EXPECT_EQ(mask.PixelFormat(), pf1bit);
}

TEST(SubIconBitmaps, ZeroWidthHeaderGivesEmptyBitmaps) {
  // The entry would say 16 x 16 for this header, but the bitmaps follow the header's own zero
  // width. Their pixel formats are still set, so callers can depend on them even for an empty
  // result.
  auto image = FromData(DibHeader(0, 32, 24));
  TBitmap preview, colour, mask;
  image->GetBitmaps(&preview, &colour, &mask, 0);
  EXPECT_EQ(colour.Width(), 0);
  EXPECT_EQ(colour.PixelFormat(), pf24bit);
  EXPECT_EQ(mask.PixelFormat(), pf1bit);
  EXPECT_EQ(preview.Height(), 0);
}

TEST(SubIconPng, PackAndUnpackKeepPixelsAndTransparencyAtEveryDepth) {
  for (TPixelFormat format : {pf1bit, pf4bit, pf8bit, pf24bit, pf32bit}) {
    const int w = 9, h = 5;
    TBitmap colour;
    // The 32-bit case is first drawn at 24 bits and gets its alpha further down, where
    // transparency is passed in the alpha channel and not through a separate mask.
    colour.SetPixelFormat(format == pf32bit ? pf24bit : format);
    colour.SetSize(w, h);
    auto mask = NewMonochromeBitmap();
    mask->SetSize(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const bool masked = (x + y) % 3 == 0;
        const TColor c = format == pf1bit ? ((x + y) % 2 ? clWhite : clBlack)
                         : format == pf4bit ? (x % 2 ? 0x0000FF : 0x00FF00)
                                            : RGB(uint8_t(x * 25), uint8_t(y * 40), 77);
        // Masked pixels are drawn black because black under a set mask bit is transparent, while
        // white there would mean inverted, which PNG cannot express.
        colour.Canvas()->SetPixel(x, y, masked ? clBlack : c);
        mask->Canvas()->SetPixel(x, y, masked ? clWhite : clBlack);
      }
    std::unique_ptr<TSubIcon> image;
    if (format == pf32bit) {
      TBitmap withAlpha;
      withAlpha.Assign(&colour);
      withAlpha.SetPixelFormat(pf32bit);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          withAlpha.SetRawPixel(x, y, withAlpha.RawPixel(x, y) |
                                          ((x + y) % 3 == 0 ? 0u : 0xFF000000u));
      image = ImageOf(withAlpha, nullptr);
    } else {
      image = ImageOf(colour, mask.get());
    }
    TBitmap before, beforeMask;
    // The reference is read from the finished image, not from the source bitmap, so colour changes
    // made while building the image do not count as packing errors.
    image->GetBitmaps(nullptr, &before, &beforeMask, 0);
    const int depth = image->GetBitsPerPixel();

    // Source and target are the same object here, so the image must be read completely before its
    // data is replaced.
    image->PackToPNG(*image);
    ASSERT_TRUE(image->IsPNG()) << format;
    EXPECT_TRUE(image->Packed);
    EXPECT_EQ(image->GetWidth(), w);
    TSubIcon unpacked;
    image->UnpackPNG(unpacked);
    EXPECT_FALSE(unpacked.IsPNG());
    // A PNG with transparency comes back as 32 bits unless the entry asks for a palette.
    EXPECT_EQ(unpacked.GetBitsPerPixel(), depth == 24 ? 32 : depth) << format;
    TBitmap after, afterMask;
    unpacked.GetBitmaps(nullptr, &after, &afterMask, 0);
    ASSERT_EQ(after.Width(), w);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        EXPECT_EQ(afterMask.PixelColor(x, y), beforeMask.PixelColor(x, y))
            << format << " " << x << "," << y;
        // Raw values are compared, alpha included, for 32 bits only. At 24 bits the unpacked image
        // has become 32-bit, so raw values would differ in form and just the colour is compared.
        if (format == pf32bit)
          EXPECT_EQ(after.RawPixel(x, y), before.RawPixel(x, y)) << x << "," << y;
        else
          // Masked pixels stay transparent: black, not white (which would invert).
          EXPECT_EQ(after.PixelColor(x, y) & 0xFFFFFF, before.PixelColor(x, y) & 0xFFFFFF)
              << format << " " << x << "," << y;
      }
  }
}

TEST(SubIconPng, PngCursorsKeepTheirHotSpotAndDepth) {
  // The hot-spot words of a cursor entry are no depth: a Y of 4 must not make a 4-bit image.
  struct Case {
    TPixelFormat format;
    uint8_t hotX, hotY;
    int depth;
  } cases[] = {{pf32bit, 3, 4, 32}, {pf24bit, 5, 1, 24}};
  // Each pass builds a whole cursor file: a 6-byte header with type 2 and count 1, one 16-byte
  // entry, then the PNG at offset 6 + 16 = 22.
  for (const Case& c : cases) {
    auto picture = Picture32(4, 4);
    picture->SetPixelFormat(c.format);
    const std::vector<uint8_t> png = PngBytesOf(*picture);
    std::vector<uint8_t> file;
    Le16(file, 0);
    Le16(file, 2);
    Le16(file, 1);
    // Bytes 4 to 7 carry the hot spot in a cursor, the place where an icon entry has planes and
    // bit count. Read as an icon, the second case would claim 1 bit.
    const uint8_t entry[8] = {4, 4, 0, 0, c.hotX, 0, c.hotY, 0};
    file.insert(file.end(), entry, entry + 8);
    Le32(file, static_cast<uint32_t>(png.size()));
    Le32(file, 22);
    file.insert(file.end(), png.begin(), png.end());
    THCustomMemoryStream stream(file.data(), static_cast<int64_t>(file.size()));
    TIconDir dir;
    dir.Type = 2;
    dir.Count = 1;
    // The directory header is handed over in dir, so reading starts at the entry behind it.
    stream.SetPosition(6);
    auto cursor = TSubIcon::CreateCursorFromStream<TFileCursorImage>(stream, dir);
    EXPECT_EQ(cursor->HotSpotX, c.hotX);
    EXPECT_EQ(cursor->HotSpotY, c.hotY);
    EXPECT_TRUE(cursor->Packed);
    EXPECT_EQ(cursor->GetBitsPerPixel(), c.depth);
    // The position ends right after the entry and not after the image data, so the next entry of a
    // directory could be read from there.
    EXPECT_EQ(stream.Position(), 22);
    EXPECT_STREQ(cursor->ClassName(), "TFileCursorImage");
  }
}

TEST(SubIconBitmap32, WideImagesStoreZeroInTheEntryAndReportThirtyTwoBits) {
  // Held 8-bit data first, so that a stale depth would show.
  std::vector<uint8_t> data = DibHeader(2, 4, 8);
  // 1024 bytes of palette, then 16 bytes of rows: two colour rows and two AND rows, each padded to
  // 4 bytes.
  data.resize(data.size() + 1024 + 16, 0);
  auto image = FromData(data);
  ASSERT_EQ(image->GetBitsPerPixel(), 8);

  auto picture = Picture32(300, 3);
  image->AssignBitmap32(*picture);
  EXPECT_EQ(image->Entry.Width, 0);  // 300 does not fit the byte
  EXPECT_EQ(image->Entry.Height, 3);
  EXPECT_EQ(image->GetWidth(), 300);
  EXPECT_EQ(image->GetBitsPerPixel(), 32);
  // 3600 bytes of pixels, 40 of header, and three AND rows: 300 bits need 38 bytes, padded to 40
  // each. The total is 3760.
  EXPECT_EQ(image->Data.size(), size_t(300 * 3 * 4 + 3 * 40 + 40));
  TBitmap colour, mask;
  image->GetBitmaps(nullptr, &colour, &mask, 0);
  EXPECT_EQ(colour.RawPixel(299, 2), picture->RawPixel(299, 2));
  EXPECT_EQ(mask.PixelColor(0, 1) & 0xFFFFFF, clWhite);  // alpha 0
  EXPECT_EQ(mask.PixelColor(1, 1) & 0xFFFFFF, clBlack);
}

TEST(SubIconText, ShortTextAndDescription) {
  TBitmap b24;
  b24.SetPixelFormat(pf24bit);
  b24.SetSize(48, 48);
  auto image24 = ImageOf(b24, nullptr);
  EXPECT_EQ(image24->GetShortText(), "48x48x16M");
  EXPECT_EQ(image24->GetDescription(), "48x48, True Color");

  auto picture = Picture32(32, 32);
  auto image32 = ImageOf(*picture, nullptr);
  // The flag is set by hand on an image that still holds a DIB, so the word "packed" in the
  // description depends on the flag and not on the form of the data.
  image32->Packed = true;
  EXPECT_EQ(image32->GetDescription(), "32x32, 32 bpp, packed");
  std::string size, depth;
  image32->GetSizeTexts(size, depth);
  EXPECT_EQ(size, "32x32");
  EXPECT_EQ(depth, "32bpp");

  struct Case {
    TPixelFormat format;
    const char* shortText;
    const char* description;
  } cases[] = {{pf1bit, "2x2x2", "2x2, 2 colors"},
               {pf4bit, "2x2x16", "2x2, 16 colors"},
               {pf8bit, "2x2x256", "2x2, 256 colors"}};
  for (const Case& c : cases) {
    TBitmap b;
    b.SetPixelFormat(c.format);
    b.SetSize(2, 2);
    auto image = ImageOf(b, nullptr);
    EXPECT_EQ(image->GetShortText(), c.shortText);
    EXPECT_EQ(image->GetDescription(), c.description);
  }
}

TEST(SubIconMoves, AssignToAndMoveDataTo) {
  auto picture = Picture32(3, 3);
  auto image = ImageOf(*picture, nullptr);
  image->HotSpotX = 2;
  image->HotSpotY = 1;
  image->Packed = true;

  TSubIcon copy;
  copy.Assign(image.get());
  EXPECT_EQ(copy.Data, image->Data);
  EXPECT_EQ(copy.HotSpotX, 2);
  EXPECT_TRUE(copy.Packed);

  TSubIcon moved;
  // Copied before the move, since MoveDataTo leaves the source empty and there would be nothing to
  // compare with. Unlike Assign, it carries over data and hot spot but not Packed.
  const std::vector<uint8_t> bytes = image->Data;
  image->MoveDataTo(moved);
  EXPECT_EQ(moved.Data, bytes);
  EXPECT_EQ(moved.HotSpotY, 1);
  EXPECT_FALSE(moved.Packed);  // not moved
  EXPECT_FALSE(image->HasData());
  EXPECT_EQ(image->GetWidth(), 0);

  TStringList notAnImage;
  EXPECT_THROW(moved.AssignTo(&notAnImage), Exception);
}

TEST(SubIconMoves, AssignToABitmapDrawsTheImage) {
  TBitmap colour;
  colour.SetPixelFormat(pf24bit);
  colour.SetSize(4, 3);
  bmpFill(colour, 0x00336699);
  colour.Canvas()->SetPixel(1, 2, 0x000000FF);
  auto image = ImageOf(colour, nullptr);
  TBitmap out;
  image->AssignTo(&out);
  EXPECT_EQ(out.PixelFormat(), pf24bit);
  ASSERT_EQ(out.Width(), 4);
  ASSERT_EQ(out.Height(), 3);
  EXPECT_EQ(out.PixelColor(0, 0), 0x00336699u);
  EXPECT_EQ(out.PixelColor(1, 2), 0x000000FFu);
  // Drawing creates a handle that stays with the image afterwards; FreeHandle releases it and
  // resets the field to 0.
  EXPECT_NE(image->Handle, 0);
  image->FreeHandle();
  EXPECT_EQ(image->Handle, 0);
}

TEST(SubIconLoaders, ResourceDataAndSingleImageFile) {
  auto picture = Picture32(2, 2);
  auto source = ImageOf(*picture, nullptr);

  // A cursor resource: the hot spot words, then the image.
  std::vector<uint8_t> resource;
  Le16(resource, 7);
  Le16(resource, 9);
  resource.insert(resource.end(), source->Data.begin(), source->Data.end());
  THCustomMemoryStream rs(resource.data(), static_cast<int64_t>(resource.size()));
  TSubIcon cursor;
  // Resource data has no directory entry, so the entry's width must come from the image header.
  // The four hot-spot bytes are taken off first and do not become part of Data.
  cursor.LoadFromResourceData(rs, true);
  EXPECT_EQ(cursor.HotSpotX, 7);
  EXPECT_EQ(cursor.HotSpotY, 9);
  EXPECT_EQ(cursor.Data, source->Data);
  EXPECT_EQ(cursor.Entry.Width, 2);

  // The single-image file: length at 10, data at 18.
  std::vector<uint8_t> file(18, 0);
  file[0] = 1;
  PutLE32(file.data() + 10, static_cast<uint32_t>(source->Data.size()));
  file.insert(file.end(), source->Data.begin(), source->Data.end());
  THCustomMemoryStream fs(file.data(), static_cast<int64_t>(file.size()));
  TSubIcon single;
  single.LoadFromBitmapFile(fs);
  EXPECT_EQ(single.Data, source->Data);
  EXPECT_EQ(single.GetBitsPerPixel(), 32);

  // A length past the end leaves the image empty.
  PutLE32(file.data() + 10, 100000);
  // The same object is loaded again while it still holds the earlier image, so the check also
  // proves that a failed load discards the old data.
  THCustomMemoryStream bad(file.data(), static_cast<int64_t>(file.size()));
  single.LoadFromBitmapFile(bad);
  EXPECT_FALSE(single.HasData());
}
