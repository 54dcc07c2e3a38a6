/*
 * Checks how pictures become icon images and how they travel over the clipboard and into a drawn
 * picture. Bitmaps and hand-built DIB bytes go through AddFromBitmap and AddFromDIB, and the
 * results are read back as colour and mask bitmaps or, through AndBit, straight from the stored
 * mask bits. The clipboard tests put items into the shared memory backend and paste them, so the
 * fixture empties it before and after each test. The last test compares AssignIconToPicture for
 * masked images of two sizes and for an image with alpha.
 */
#include "document/IconFromBitmap.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document/AdvancedIcon.h"
#include "document/subIcon.h"
#include "platform/BmpCodec.h"
#include "platform/Canvas.h"
#include "platform/Clipboard.h"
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

// The AND bit of pixel (x, y) of a DIB image (y = 0 the top row).
bool AndBit(const TSubIcon& image, int x, int y) {
  // The AND mask lies behind the colour rows, and both are stored bottom row first with the
  // leftmost pixel in the high bit. For a 7 x 3 image at 32 bits the colour takes 28 * 3 = 84
  // bytes, so pixel (6, 0) is in the byte at 84 + 2 * 4 = 92, shifted right by 1.
  const int w = image.GetWidth(), h = image.GetHeight();
  const int bits = image.GetBitsPerPixel();
  const int64_t colourSize = DibRowStride(w, bits) * h;
  const int64_t row = DibRowStride(w, 1);
  const uint8_t* base = image.GetPixelBits() + colourSize + (h - 1 - y) * row;
  return (base[x >> 3] >> (7 - (x & 7))) & 1;
}

// Gives each pixel a predictable alpha and colour: (6, 2) has alpha (360 + 40) % 256 = 144 and
// colour 0x102030 * 7 = 0x70E150. Widths must stay at 15 or less, because 0x102030 * 16 =
// 0x1020300 would spill into the alpha byte.
std::unique_ptr<TBitmap> Alpha32(int w, int h) {
  auto b = std::make_unique<TBitmap>();
  b->SetPixelFormat(pf32bit);
  b->SetSize(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      b->SetRawPixel(x, y, uint32_t((x * 60 + y * 20) % 256) << 24 | 0x00102030u * (x + 1));
  return b;
}

// Runs AddFromBitmap on an empty icon and expects exactly one new image. The image is taken out of
// the list before the local icon is destroyed, so the caller owns it.
std::unique_ptr<TSubIcon> Added(TGraphic* graphic, TBitmap* mask, int fill) {
  TAdvancedIcon icon;
  AddFromBitmap(icon.Images, graphic, mask, fill);
  EXPECT_EQ(icon.Images.Count(), 1);
  return icon.Images.DeleteAt(0, false);
}

// An exception from AddFromDIB leaves this function before DeleteAt is reached, which is what the
// tests of refused headers rely on.
std::unique_ptr<TSubIcon> FromDib(const std::string& dib, TStream* mask = nullptr,
                                  uint8_t fill = 0) {
  TAdvancedIcon icon;
  THCustomMemoryStream stream(dib.data(), static_cast<int64_t>(dib.size()));
  AddFromDIB(icon.Images, stream, mask, fill, static_cast<int64_t>(dib.size()));
  return icon.Images.DeleteAt(0, false);
}

// A 40-byte header DIB.
std::string InfoHeader(int32_t w, int32_t h, uint16_t bits, uint32_t compression = 0,
                       uint16_t planes = 1, uint32_t size = 40) {
  std::string s;
  Le32(s, size);
  Le32(s, static_cast<uint32_t>(w));
  Le32(s, static_cast<uint32_t>(h));
  Le16(s, planes);
  Le16(s, bits);
  Le32(s, compression);
  for (int i = 0; i < 5; ++i) Le32(s, 0);
  // The fields above make exactly 40 bytes. The resize makes the length agree with the stated
  // size: 124 adds zeros, and 20 cuts the header right after the compression field.
  s.resize(size, '\0');
  return s;
}

class ClipboardTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Has to come before the items are set, so that the clipboard functions under test read what
    // the tests place in MemoryClipboardBackend().
    SetClipboardBackend(nullptr);
    MemoryClipboardBackend().SetItems({});
  }
  void TearDown() override { MemoryClipboardBackend().SetItems({}); }
};

std::string PngOf(TBitmap& bitmap) {
  TPNGImage png;
  png.Assign(&bitmap);
  TMemoryStream stream;
  png.SaveToStream(stream);
  return std::string(reinterpret_cast<const char*>(stream.Memory()),
                     static_cast<size_t>(stream.Size()));
}

}  // namespace

// ---- Images from bitmaps ----

TEST(AddFromBitmap, ThirtyTwoBitsWithoutMaskTakeTheMaskFromAlpha) {
  auto picture = Alpha32(7, 3);
  // For a 32-bit picture without a mask, fill is an alpha threshold and the limit itself counts as
  // transparent. With fill 100, pixel (1, 2) has alpha 60 + 40 = 100 and is masked, while (2, 0)
  // with 120 is not.
  for (int fill : {0, 100}) {
    auto image = Added(picture.get(), nullptr, fill);
    EXPECT_EQ(image->GetBitsPerPixel(), 32);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 7; ++x)
        EXPECT_EQ(AndBit(*image, x, y), int(picture->RawPixel(x, y) >> 24) <= fill)
            << fill << " " << x << "," << y;
    TBitmap colour;
    image->GetBitmaps(nullptr, &colour, nullptr, 0);
    EXPECT_EQ(colour.RawPixel(6, 2), picture->RawPixel(6, 2));
  }
  // A mask given with the 32-bit picture is used as it is.
  auto mask = NewMonochromeBitmap();
  mask->SetSize(7, 3);
  bmpFill(*mask, clBlack);
  auto masked = Added(picture.get(), mask.get(), 0);
  // Pixel (0, 0) has alpha 0, so a mask taken from alpha would have its bit set; a clear bit
  // proves that the black mask was used.
  EXPECT_FALSE(AndBit(*masked, 0, 0));
}

TEST(AddFromBitmap, FormatsAndMasks) {
  // Depths of 1, 4 and 8 bits are kept, while 15-bit, 16-bit and device bitmaps are stored as 24
  // bits.
  struct Case {
    TPixelFormat format;
    int storedBits;
  } cases[] = {{pf1bit, 1}, {pf4bit, 4}, {pf8bit, 8}, {pf15bit, 24},
               {pf16bit, 24}, {pf24bit, 24}, {pfDevice, 24}};
  for (const Case& c : cases) {
    TBitmap b;
    b.SetPixelFormat(c.format);
    b.SetSize(5, 4);
    bmpFill(b, clWhite);
    b.Canvas()->SetPixel(2, 1, clBlack);
    auto mask = NewMonochromeBitmap();
    mask->SetSize(5, 4);
    bmpFill(*mask, clBlack);
    mask->Canvas()->SetPixel(4, 3, clWhite);
    auto image = Added(&b, mask.get(), 0);
    EXPECT_EQ(image->GetBitsPerPixel(), c.storedBits) << c.format;
    // The entry's colour count is one byte, so the 256 colours of an 8-bit image cannot be written
    // there and are given as 0, as are the depths without a palette.
    EXPECT_EQ(image->Entry.ColorCount, c.storedBits == 1 ? 2 : c.storedBits == 4 ? 16 : 0);
    EXPECT_TRUE(AndBit(*image, 4, 3)) << c.format;
    EXPECT_FALSE(AndBit(*image, 2, 1)) << c.format;
    TBitmap colour;
    image->GetBitmaps(nullptr, &colour, nullptr, 0);
    EXPECT_EQ(colour.PixelColor(2, 1) & 0xFFFFFF, clBlack) << c.format;
    EXPECT_EQ(colour.PixelColor(0, 0) & 0xFFFFFF, clWhite) << c.format;

    // Without a mask the AND bytes take the fill.
    auto opaque = Added(&b, nullptr, 0);
    // Here fill is the byte value written into the mask and not an alpha threshold: 0 leaves each
    // pixel opaque, and 0xFF sets every mask bit.
    EXPECT_FALSE(AndBit(*opaque, 4, 3));
    auto filled = Added(&b, nullptr, 0xFF);
    EXPECT_TRUE(AndBit(*filled, 1, 1));
  }
}

TEST(AddFromBitmap, EntryBytesOfLargeAndEmptyPictures) {
  TBitmap wide;
  wide.SetPixelFormat(pf24bit);
  wide.SetSize(300, 2);
  auto image = Added(&wide, nullptr, 0);
  EXPECT_EQ(image->Entry.Width, 0);  // 300 is stored as 0, not as its low byte
  EXPECT_EQ(image->Entry.Height, 2);
  // The true width survives although the entry byte says 0, so GetWidth cannot rely on the entry
  // alone.
  EXPECT_EQ(image->GetWidth(), 300);

  TBitmap empty;
  // An empty bitmap still yields an image, of 1 x 1 pixel at 24 bits, and not an image without
  // pixels or an empty list.
  auto one = Added(&empty, nullptr, 0);
  EXPECT_EQ(one->GetWidth(), 1);
  EXPECT_EQ(one->GetHeight(), 1);
  EXPECT_EQ(one->GetBitsPerPixel(), 24);
}

TEST(AddFromDIB, CoreHeaderGivesTheSamePixelsAsAnInfoHeader) {
  // 2 x 2, 1 bit: palette red, blue; rows bottom-up.
  std::string core;
  // The 12-byte header has 16-bit width and height, and its palette entries are three bytes (B, G,
  // R) without the fourth byte that the 40-byte header uses. AddFromDIB has to even out both
  // differences for the Data comparison below to hold.
  Le32(core, 12);
  Le16(core, 2);
  Le16(core, 2);
  Le16(core, 1);
  Le16(core, 1);
  core += std::string("\x00\x00\xFF", 3) + std::string("\xFF\x00\x00", 3);
  std::string info = InfoHeader(2, 2, 1);
  Le32(info, 0x00FF0000);  // red as B, G, R, 0
  Le32(info, 0x000000FF);
  // The first stored row is the bottom one: 0x40 is binary 01, so red then blue. The second, 0x80,
  // is binary 10, so blue then red on top. The explicit length is needed because the literal
  // contains zero bytes.
  const std::string rows = std::string("\x40\0\0\0\x80\0\0\0", 8);
  auto a = FromDib(core + rows);
  auto b = FromDib(info + rows);
  EXPECT_EQ(a->Data, b->Data);
  EXPECT_EQ(a->Entry, b->Entry);
  TBitmap colour;
  a->GetBitmaps(nullptr, &colour, nullptr, 0);
  // TColor keeps red in the low byte, so 0x00FF0000 is blue here.
  EXPECT_EQ(colour.PixelColor(0, 0) & 0xFFFFFF, 0x00FF0000u);  // top row: pixel 0 index 1
  EXPECT_EQ(colour.PixelColor(0, 1) & 0xFFFFFF, 0x000000FFu);
  EXPECT_EQ(colour.PixelColor(1, 1) & 0xFFFFFF, 0x00FF0000u);
}

TEST(AddFromDIB, InvalidHeadersAreRefused) {
  // The bodies are long enough that the header itself is the reason for refusal: the case with two
  // planes has all 16 pixel bytes of two 8-byte rows. The exception is the header of 124 stated
  // bytes, of which just 60 are present.
  struct Case {
    const char* name;
    std::string dib;
  } cases[] = {
      {"two planes", InfoHeader(2, 2, 24, 0, 2) + std::string(16, '\0')},
      {"header size 20", InfoHeader(2, 2, 24, 0, 1, 20) + std::string(40, '\0')},
      {"header past the data", InfoHeader(2, 2, 24, 0, 1, 124).substr(0, 60)},
      {"top-down", InfoHeader(2, -2, 24) + std::string(16, '\0')},
      {"run-length", InfoHeader(2, 2, 8, 1) + std::string(1024 + 8, '\0')},
      {"huge colour table", [] {
         std::string s = InfoHeader(2, 2, 8);
         // Offset 32 is the number of palette colours. At four bytes each, 0x40000000 entries make
         // 2^32 bytes, which wraps to 0 in 32-bit arithmetic, so a size check must be done in a
         // wider type.
         PutLE32(reinterpret_cast<uint8_t*>(s.data()) + 32, 0x40000000);
         return s + std::string(64, '\0');
       }()},
  };
  for (const Case& c : cases) {
    try {
      FromDib(c.dib);
      ADD_FAILURE() << c.name;
    } catch (const EInvalidGraphic& e) {
      EXPECT_STREQ(e.what(), "Bitmap image is not valid") << c.name;
    }
  }
}

TEST(AddFromDIB, BitFieldMasksAreKeptAndShortRowsPadded) {
  // 32-bit BI_BITFIELDS with the standard masks after a 40-byte header.
  std::string dib = InfoHeader(2, 1, 32, 3);
  // The three channel masks stand between the header and the pixels, so the pixel data starts at
  // 40 + 12 = 52. Reading it from 40 would take the masks for pixels.
  Le32(dib, 0x00FF0000);
  Le32(dib, 0x0000FF00);
  Le32(dib, 0x000000FF);
  Le32(dib, 0x80112233);
  Le32(dib, 0xFF445566);
  auto image = FromDib(dib);
  TBitmap colour;
  image->GetBitmaps(nullptr, &colour, nullptr, 0);
  ASSERT_EQ(colour.Width(), 2);
  EXPECT_EQ(colour.RawPixel(0, 0) & 0xFFFFFF, 0x112233u);
  EXPECT_EQ(colour.RawPixel(1, 0) & 0xFFFFFF, 0x445566u);

  // Rows missing at the end are zero: the data still holds its stated length.
  std::string shortDib = InfoHeader(4, 2, 24) + std::string(12, '\x7F');
  auto padded = FromDib(shortDib);
  EXPECT_EQ(padded->DataSize(), padded->Entry.BytesInRes);
  // A row of four 24-bit pixels takes 12 bytes and a mask row 4, which gives 72 bytes in all,
  // although the input held only the header and one row.
  EXPECT_EQ(padded->DataSize(), 40u + 2 * 12 + 2 * 4);
  TBitmap c2, m2;
  padded->GetBitmaps(nullptr, &c2, &m2, 0);
  EXPECT_EQ(c2.PixelColor(0, 1) & 0xFFFFFF, 0x7F7F7Fu);  // bottom row present
  EXPECT_EQ(c2.PixelColor(0, 0) & 0xFFFFFF, 0u);
  EXPECT_EQ(m2.PixelColor(3, 0) & 0xFFFFFF, clBlack);
}

// ---- The clipboard ----

TEST_F(ClipboardTest, CopiedImagePastesBackByteForByte) {
  // The later checks mean nothing without a registered format, so the test stops here if there is
  // none.
  ASSERT_NE(IconClipboardFormat, 0u);
  auto picture = Alpha32(6, 5);
  TAdvancedIcon source;
  AddFromBitmap(source.Images, picture.get(), nullptr, 0);
  TBitmap preview;
  preview.SetPixelFormat(pf8bit);
  preview.SetSize(6, 5);
  // The preview differs from the picture in depth and content, so the comparisons below show that
  // the pasted image comes from the 32-bit picture with its alpha.
  CopyBitmapsToClipboard(&preview, picture.get(), nullptr);
  EXPECT_TRUE(IsClipboardFormatAvailable(IconClipboardFormat));
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_BITMAP));
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_PALETTE));

  TAdvancedIcon pasted;
  pasted.PasteFromClipboard();
  ASSERT_EQ(pasted.Images.Count(), 1);
  EXPECT_EQ(pasted.Images.Get(0)->Data, source.Images.Get(0)->Data);
  EXPECT_EQ(pasted.Images.Get(0)->Entry, source.Images.Get(0)->Entry);

  int w, h, bpp;
  EXPECT_TRUE(GetClipboardImageSize(w, h, bpp));
  EXPECT_EQ(w, 6);
  EXPECT_EQ(h, 5);
  EXPECT_EQ(bpp, 32);

  TBitmap p, c, m;
  EXPECT_TRUE(PasteClipboardToBitmaps(&p, &c, &m, clWhite));
  EXPECT_EQ(c.RawPixel(5, 4), picture->RawPixel(5, 4));
}

TEST_F(ClipboardTest, PastePrefersPngThenBitmap) {
  // The PNG is 3 pixels wide and the bitmap 8, so the pasted width tells which of the two was
  // used.
  auto picture = Alpha32(3, 2);
  picture->SetRawPixel(0, 0, 0x00000000);
  TBitmap plain;
  plain.SetPixelFormat(pf24bit);
  plain.SetSize(8, 4);
  bmpFill(plain, clBlue);
  const std::string dib = [&] {
    const std::vector<uint8_t> d = plain.SaveToDIB();
    return std::string(d.begin(), d.end());
  }();

  // The first case lists the bitmap before the PNG, so the preference cannot come from item order.
  // The PNG under another name has to be found by its content, and the broken one has a valid
  // signature, so it fails only when decoded.
  struct Case {
    const char* name;
    TClipboardItems items;
    int width;  // 0: nothing to paste
    int bpp;
  } cases[] = {
      {"png and bitmap", {{"image/bmp", dib}, {"image/png", PngOf(*picture)}}, 3, 32},
      {"png under another name", {{"application/x-other", PngOf(*picture)}}, 3, 32},
      {"bitmap", {{"image/bmp", dib}}, 8, 24},
      {"text", {{"text/plain", "hello"}}, 0, 0},
      {"broken png falls to the bitmap",
       {{"image/png", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(20, 'x')},
        {"image/bmp", dib}},
       8, 24},
  };
  for (const Case& c : cases) {
    MemoryClipboardBackend().SetItems(c.items);
    EXPECT_EQ(CanPasteIconImage(), c.width != 0) << c.name;
    TAdvancedIcon icon;
    // This empty image makes both outcomes visible with a count of 1: a successful paste replaces
    // it, and a paste with nothing usable leaves it, with width and depth 0.
    icon.Images.Add(std::make_unique<TSubIcon>());
    icon.PasteFromClipboard();
    ASSERT_EQ(icon.Images.Count(), 1) << c.name;
    EXPECT_EQ(icon.Images.Get(0)->GetWidth(), c.width) << c.name;  // unchanged: empty image
    EXPECT_EQ(icon.Images.Get(0)->GetBitsPerPixel(), c.bpp) << c.name;
    int w, h, bpp;
    EXPECT_EQ(GetClipboardImageSize(w, h, bpp), c.width != 0) << c.name;
    // The width is checked for the text case too: the function must set it to 0 even when it
    // returns false.
    EXPECT_EQ(w, c.width) << c.name;

    TBitmap preview, colour, mask;
    EXPECT_EQ(PasteClipboardToBitmaps(&preview, &colour, &mask, clRed), c.width != 0)
        << c.name;
    if (c.width != 0) {
      EXPECT_EQ(colour.Width(), c.width) << c.name;
      EXPECT_EQ(mask.Width(), c.width) << c.name;
      EXPECT_EQ(preview.Width(), c.width) << c.name;
    }
  }
}

TEST_F(ClipboardTest, PngTransparencyAndOpaqueBitmaps) {
  auto picture = Alpha32(3, 2);
  picture->SetRawPixel(0, 0, 0x00000000);
  picture->SetRawPixel(1, 0, 0xFF00FF00);
  MemoryClipboardBackend().SetItems({{"image/png", PngOf(*picture)}});
  TAdvancedIcon icon;
  icon.PasteFromClipboard();
  ASSERT_EQ(icon.Images.Count(), 1);
  EXPECT_TRUE(AndBit(*icon.Images.Get(0), 0, 0));
  EXPECT_FALSE(AndBit(*icon.Images.Get(0), 1, 0));
  TBitmap preview, colour, mask;
  ASSERT_TRUE(PasteClipboardToBitmaps(&preview, &colour, &mask, clRed));
  EXPECT_EQ(mask.PixelColor(0, 0) & 0xFFFFFF, clWhite);
  EXPECT_EQ(preview.PixelFormat(), pf24bit);
  // The preview has no alpha: the transparent pixel shows the background colour passed in, here
  // red, while the opaque green one hides it.
  EXPECT_EQ(preview.PixelColor(0, 0) & 0xFFFFFF, clRed);
  EXPECT_EQ(preview.PixelColor(1, 0) & 0xFFFFFF, 0x0000FF00u);

  // A 32-bit bitmap whose alpha is all 0 pastes opaque.
  TBitmap noAlpha;
  noAlpha.SetPixelFormat(pf32bit);
  noAlpha.SetSize(2, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) noAlpha.SetRawPixel(x, y, 0x00123456);
  ClipboardSetBitmap(noAlpha);
  TAdvancedIcon fromBitmap;
  fromBitmap.PasteFromClipboard();
  ASSERT_EQ(fromBitmap.Images.Count(), 1);
  // By the alpha rule a value of 0 would set the mask bit and hide the whole picture. Alpha that
  // is 0 everywhere is therefore treated as no alpha at all.
  EXPECT_FALSE(AndBit(*fromBitmap.Images.Get(0), 1, 1));
  TBitmap c2, m2;
  ASSERT_TRUE(PasteClipboardToBitmaps(nullptr, &c2, &m2, 0));
  EXPECT_EQ(m2.PixelColor(1, 1) & 0xFFFFFF, clBlack);
}

// ---- Pictures ----

TEST(AssignIconToPicture, SmallAndLargeImagesLookTheSame) {
  for (int side : {126, 127}) {
    TBitmap colour;
    colour.SetPixelFormat(pf4bit);
    colour.SetSize(side, side);
    bmpFill(colour, clRed);
    colour.Canvas()->SetPixel(5, 6, clBlue);
    colour.Canvas()->SetPixel(7, 7, clWhite);
    auto mask = NewMonochromeBitmap();
    mask->SetSize(side, side);
    bmpFill(*mask, clBlack);
    mask->Canvas()->SetPixel(0, 0, clWhite);  // transparent (black under the mask)
    // Where the mask is white, the colour is XORed with the background, so it has to be black to
    // leave the background as it is. The red of the fill would turn lime into yellow.
    colour.Canvas()->SetPixel(0, 0, clBlack);
    mask->Canvas()->SetPixel(7, 7, clWhite);  // inverted
    TAdvancedIcon icon;
    AddFromBitmap(icon.Images, &colour, mask.get(), 0);
    TBitmap picture;
    AssignIconToPicture(picture, icon, 32, 32, 0, clLime);
    // The picture takes the size of the image and not the 32 x 32 passed in, so the coordinates
    // below need no scaling.
    ASSERT_EQ(picture.Width(), side);
    EXPECT_EQ(picture.PixelColor(3, 3) & 0xFFFFFF, clRed) << side;
    EXPECT_EQ(picture.PixelColor(5, 6) & 0xFFFFFF, clBlue) << side;
    EXPECT_EQ(picture.PixelColor(0, 0) & 0xFFFFFF, clLime) << side;
    // White under a white mask inverts the background: lime 0x00FF00 becomes 0xFF00FF.
    EXPECT_EQ(picture.PixelColor(7, 7) & 0xFFFFFF, clLime ^ 0xFFFFFFu) << side;
  }
  // 32-bit images are laid over the background.
  auto picture32 = Alpha32(4, 4);
  picture32->SetRawPixel(1, 1, 0x00000000);
  picture32->SetRawPixel(2, 1, 0xFF0000FF);
  TAdvancedIcon icon;
  AddFromBitmap(icon.Images, picture32.get(), nullptr, 0);
  TBitmap out;
  AssignIconToPicture(out, icon, 0, 0, 0, clLime);
  EXPECT_EQ(out.PixelColor(1, 1) & 0xFFFFFF, clLime);
  EXPECT_EQ(out.PixelColor(2, 1) & 0xFFFFFF, 0x00FF0000u);  // blue as TColor
}
