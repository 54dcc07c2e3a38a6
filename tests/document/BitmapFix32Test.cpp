/*
 * Checks how 32-bit bitmaps with alpha are written and read back, and what happens with other
 * depths and damaged data. A BmpSpec describes a file, MakeBmp32 turns it into bytes, and Load
 * puts these into a stream owned by the test, which can then check where reading stopped. Pixels
 * are compared as 0xAARRGGBB values with the bottom row first, both in the spec and in what
 * Pixels32 returns. The last test changes the shared list of file formats, so it notes the state
 * beforehand and removes the class again if it was not there.
 */
#include "document/BitmapFix32.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Exceptions.h"
#include "platform/Picture.h"
#include "platform/Streams.h"
#include "tests/common/ByteTestSupport.h"
#include "tests/common/TestSupport.h"

namespace {

using testsupport::Le16;
using testsupport::Le32;

// The defaults describe a plain 2x2 file, so a test sets only the fields it is about. Nothing
// checks that the pixel count fits width and height, so the caller must keep them in step.
struct BmpSpec {
  int width = 2;
  int height = 2;
  uint32_t headerSize = 40;
  uint32_t compression = 0;
  int64_t sizeImage = -1;  // -1: the rows' size
  uint32_t fileSize = 0;   // 0: the bytes written
  std::vector<uint32_t> pixels;  // 0xAARRGGBB, bottom row first
  size_t trailing = 0;           // zero bytes after the rows
};

// A 32-bit BMP with a header of the given size (masks in the header from 56 bytes on, after a
// 40-byte header for BI_BITFIELDS).
std::vector<uint8_t> MakeBmp32(const BmpSpec& s) {
  // Rows of 32-bit pixels are always a multiple of four bytes, so no row padding is needed: 2x2
  // gives 16.
  const uint32_t rows = static_cast<uint32_t>(s.width * s.height * 4);
  const bool maskAfter = s.headerSize == 40 && s.compression == 3;
  // A plain file has its rows at 14 + 40 = 54. Masks after the header move them to 66, and a
  // 124-byte header puts them at 138.
  const uint32_t offBits = 14 + s.headerSize + (maskAfter ? 12 : 0);
  std::vector<uint8_t> out = {'B', 'M'};
  // The file size is not known yet; it is written over this zero at offset 2 once all bytes are in
  // place.
  Le32(out, 0);
  Le32(out, 0);
  Le32(out, offBits);
  Le32(out, s.headerSize);
  Le32(out, static_cast<uint32_t>(s.width));
  Le32(out, static_cast<uint32_t>(s.height));
  Le16(out, 1);
  Le16(out, 32);
  Le32(out, s.compression);
  Le32(out, s.sizeImage < 0 ? rows : static_cast<uint32_t>(s.sizeImage));
  Le32(out, 0);
  Le32(out, 0);
  Le32(out, 0);
  Le32(out, 0);
  if (s.headerSize > 40 || maskAfter) {
    Le32(out, 0x00FF0000);
    Le32(out, 0x0000FF00);
    Le32(out, 0x000000FF);
    // The alpha mask exists only as a field of the longer headers; the masks after a 40-byte
    // header are just red, green and blue.
    if (s.headerSize > 40) Le32(out, 0xFF000000);
  }
  // Fills the rest of a longer header with zeros, so that the pixels start exactly at the stated
  // offset.
  out.resize(offBits, 0);
  for (uint32_t p : s.pixels) Le32(out, p);
  out.resize(out.size() + s.trailing, 0);
  const uint32_t fileSize = s.fileSize ? s.fileSize : static_cast<uint32_t>(out.size());
  std::memcpy(out.data() + 2, &fileSize, 4);
  return out;
}

std::vector<uint32_t> Pixels32(const TBitmap& bitmap) {
  std::vector<uint32_t> out;
  // Row 0 of a bitmap is the top one, so counting down from the last row gives the stored order.
  for (int y = bitmap.Height() - 1; y >= 0; --y)
    for (int x = 0; x < bitmap.Width(); ++x) out.push_back(bitmap.RawPixel(x, y));
  return out;
}

void Load(TBitmapFix32& bitmap, const std::vector<uint8_t>& bytes, TMemoryStream& stream) {
  // The stream must be new and empty: the bytes go in at its current position, but reading starts
  // at 0.
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  stream.SetPosition(0);
  bitmap.LoadFromStream(stream);
}

// Two pixels have zero or nearly zero alpha with a visible colour. They must come back unchanged,
// because the opaque repair applies only when every alpha in the image is zero.
const std::vector<uint32_t> kAlphaPixels = {0x80112233, 0xFF445566, 0x00778899, 0x01AABBCC};

TEST(BitmapFix32Test, SavesThirtyTwoBitsWithAlphaAndReadsThemBack) {
  TBitmapFix32 bitmap(2, 2, pf32bit);
  // Bottom row first, as stored.
  bitmap.SetRawPixel(0, 1, kAlphaPixels[0]);
  bitmap.SetRawPixel(1, 1, kAlphaPixels[1]);
  bitmap.SetRawPixel(0, 0, kAlphaPixels[2]);
  bitmap.SetRawPixel(1, 0, kAlphaPixels[3]);
  TMemoryStream stream;
  bitmap.SaveToStream(stream);

  BmpSpec spec;
  spec.pixels = kAlphaPixels;
  // The saved file must match byte for byte: a 40-byte header, no compression, an image size of 16
  // and a file size of 70.
  EXPECT_EQ(stream.Bytes(), MakeBmp32(spec));

  stream.SetPosition(0);
  TBitmapFix32 back;
  back.LoadFromStream(stream);
  EXPECT_EQ(back.PixelFormat(), pf32bit);
  EXPECT_EQ(Pixels32(back), kAlphaPixels);
  // Nothing after the rows is read and nothing is left over, which matters when more data follows
  // in the same stream.
  EXPECT_EQ(stream.Position(), stream.Size());
}

TEST(BitmapFix32Test, AllZeroAlphaReadsOpaque) {
  struct Case {
    const char* name;
    uint32_t headerSize;
    uint32_t compression;
  };
  const Case cases[] = {
      {"info header", 40, 0},
      {"info header with masks", 40, 3},
      {"V5 header", 124, 3},
  };
  for (const Case& c : cases) {
    BmpSpec spec;
    spec.headerSize = c.headerSize;
    spec.compression = c.compression;
    // With every alpha byte zero the image would be wholly invisible, so each one is read as 0xFF
    // and the colours stay as they are.
    spec.pixels = {0x00112233, 0x00445566, 0x00778899, 0x00AABBCC};
    TBitmapFix32 bitmap;
    TMemoryStream stream;
    Load(bitmap, MakeBmp32(spec), stream);
    EXPECT_EQ(Pixels32(bitmap),
              (std::vector<uint32_t>{0xFF112233, 0xFF445566, 0xFF778899, 0xFFAABBCC}))
        << c.name;

    // Some alpha set: kept as stored.
    spec.pixels = kAlphaPixels;
    TMemoryStream again;
    // The same bitmap object is loaded again, so the result of the first load must not carry over.
    Load(bitmap, MakeBmp32(spec), again);
    EXPECT_EQ(Pixels32(bitmap), kAlphaPixels) << c.name;
  }
}

TEST(BitmapFix32Test, StatedImageSizeBeyondTheRowsIsSkipped) {
  // Image size 16 bytes more than the rows, and a second bitmap right after it.
  BmpSpec spec;
  spec.pixels = kAlphaPixels;
  // The rows take 16 bytes and the stated size is 32, which matches the 16 trailing bytes that
  // have to be skipped.
  spec.sizeImage = 16 + 16;
  spec.trailing = 16;
  spec.fileSize = 54;  // a stated file size that covers less does not matter
  std::vector<uint8_t> bytes = MakeBmp32(spec);
  const size_t first = bytes.size();
  BmpSpec second;
  second.width = 1;
  second.height = 1;
  second.pixels = {0x7F010203};
  const std::vector<uint8_t> next = MakeBmp32(second);
  bytes.insert(bytes.end(), next.begin(), next.end());

  TMemoryStream stream;
  TBitmapFix32 bitmap;
  Load(bitmap, bytes, stream);
  EXPECT_EQ(Pixels32(bitmap), kAlphaPixels);
  // The first file is 54 + 16 + 16 = 86 bytes long. Stopping at 70, the end of the rows, would
  // make the next load start on zero bytes instead of "BM".
  EXPECT_EQ(stream.Position(), static_cast<int64_t>(first));
  TBitmapFix32 after;
  after.LoadFromStream(stream);
  EXPECT_EQ(Pixels32(after), (std::vector<uint32_t>{0x7F010203}));

  // Rows placed by the file header after a gap are found there.
  std::vector<uint8_t> gap = MakeBmp32(spec);
  // Eight filler bytes after the headers push the rows from 54 to 62, and byte 10, the low byte of
  // the pixel offset, is changed to match.
  gap.insert(gap.begin() + 54, 8, 0xEE);
  gap[10] = 62;
  gap.resize(gap.size() + 8, 0);
  TMemoryStream gapStream;
  Load(bitmap, gap, gapStream);
  EXPECT_EQ(Pixels32(bitmap), kAlphaPixels);
  // The stated 32 bytes count from where the rows really start, so reading ends at 94 and leaves
  // the 8 extra bytes untouched.
  EXPECT_EQ(gapStream.Position(), 62 + 32);

  // An image size past the end of the data stops at the end.
  spec.sizeImage = 1000;
  TMemoryStream tail;
  Load(bitmap, MakeBmp32(spec), tail);
  EXPECT_EQ(Pixels32(bitmap), kAlphaPixels);
  // 54 + 1000 lies far past the 86 bytes present, so the position stops at the end and the load
  // still succeeds.
  EXPECT_EQ(tail.Position(), tail.Size());
}

TEST(BitmapFix32Test, OtherDepthsGoThroughThePlatformCodec) {
  TBitmapFix32 bitmap(3, 2, pf8bit);
  bitmap.SetPalette({0x000000, 0x0000FF, 0x00FF00});
  bitmap.SetRawPixel(0, 0, 1);
  bitmap.SetRawPixel(2, 1, 2);
  TMemoryStream stream;
  bitmap.SaveToStream(stream);
  TMemoryStream plain;
  // The qualified name calls the base class version even if the method is virtual, which gives the
  // plain output to compare with.
  static_cast<TBitmap&>(bitmap).TBitmap::SaveToStream(plain);
  EXPECT_EQ(stream.Bytes(), plain.Bytes());

  stream.SetPosition(0);
  TBitmapFix32 back;
  back.LoadFromStream(stream);
  EXPECT_EQ(back.PixelFormat(), pf8bit);
  EXPECT_EQ(back.RawPixel(0, 0), 1u);
  EXPECT_EQ(back.RawPixel(2, 1), 2u);
  EXPECT_EQ(back.PaletteEntry(1), 0x0000FFu);
}

TEST(BitmapFix32Test, BadData) {
  TBitmapFix32 bitmap;
  TMemoryStream notBmp;
  const std::string png = "\x89PNG\r\n\x1a\n............";
  notBmp.WriteBuffer(png.data(), static_cast<int64_t>(png.size()));
  notBmp.SetPosition(0);
  // A try block is used here because the message text is checked too, not only the exception type.
  try {
    bitmap.LoadFromStream(notBmp);
    FAIL() << "no exception";
  } catch (const EInvalidGraphic& e) {
    EXPECT_STREQ(e.what(), "Bitmap image is not valid");
  }

  TMemoryStream shortStream;
  shortStream.WriteBuffer("BM", 2);
  shortStream.SetPosition(0);
  // The signature is right but the data ends after it, so this is a read error and not an invalid
  // graphic.
  EXPECT_THROW(bitmap.LoadFromStream(shortStream), EReadError);

  // Hostile header sizes and dimensions are the platform reader's to refuse.
  BmpSpec spec;
  spec.pixels = kAlphaPixels;
  for (uint32_t headerSize : {0u, 3u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
    std::vector<uint8_t> bytes = MakeBmp32(spec);
    // The header size is the first field after the 14-byte file header.
    std::memcpy(bytes.data() + 14, &headerSize, 4);
    TMemoryStream stream;
    EXPECT_THROW(Load(bitmap, bytes, stream), EInvalidGraphic) << headerSize;
  }
  for (int32_t height : {INT32_MIN, 0x7FFFFFFF}) {
    std::vector<uint8_t> bytes = MakeBmp32(spec);
    // The height is at 14 + 4 + 4 = 22. INT32_MIN has no positive counterpart in 32 bits, and the
    // largest value overflows once multiplied by the row size.
    std::memcpy(bytes.data() + 22, &height, 4);
    TMemoryStream stream;
    EXPECT_THROW(Load(bitmap, bytes, stream), EInvalidGraphic) << height;
  }
}

TEST(BitmapFix32Test, RegisteredForBmpFiles) {
  const TFileFormat* before = FindFileFormat("bmp");
  // Kept as a plain bool before registering, because it decides at the end whether the class has
  // to be removed.
  const bool wasRegistered = before != nullptr && before->ClassName == "TBitmapFix32";
  RegisterBitmapFix32Format();
  const TFileFormat* format = FindFileFormat("bmp");
  ASSERT_NE(format, nullptr);
  EXPECT_EQ(format->ClassName, "TBitmapFix32");
  EXPECT_EQ(format->Description, "Bitmap");

  // A picture opened by extension goes through the class: all-zero alpha reads opaque.
  BmpSpec spec;
  spec.pixels = {0x00112233, 0x00445566, 0x00778899, 0x00AABBCC};
  const std::vector<uint8_t> bytes = MakeBmp32(spec);
  const std::string path = testsupport::MakeScratchDir("fix32-register") + "/clear.bmp";
  testsupport::WriteFileBytes(path, std::string(bytes.begin(), bytes.end()));
  TPicture picture;
  picture.LoadFromFile(path);
  ASSERT_NE(picture.Graphic(), nullptr);
  EXPECT_STREQ(picture.Graphic()->ClassName(), "TBitmapFix32");
  const auto* bitmap = dynamic_cast<const TBitmap*>(picture.Graphic());
  ASSERT_NE(bitmap, nullptr);
  // The first stored pixel is the left one of the bottom row, at (0, 1), and its alpha is now
  // 0xFF.
  EXPECT_EQ(bitmap->RawPixel(0, 1), 0xFF112233u);

  // Puts the format list back for other tests in the same process, but leaves a registration that
  // was there before.
  if (!wasRegistered) UnregisterGraphicClass("TBitmapFix32");
}

}  // namespace
