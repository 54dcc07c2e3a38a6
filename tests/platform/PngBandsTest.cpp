/*
 * Checks that a PNG written in several bands decodes to the same pixels as one written in a single
 * band, which serves as the reference. Each test fills a bitmap, assigns it to a TPNGImage, saves
 * that with a given band count and decodes the bytes into a fresh bitmap for comparison. The
 * random generators have fixed seeds, so a failing image comes up again on the next run.
 */
#include "platform/PngImage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/Graphics.h"
#include "platform/Streams.h"

namespace {

std::vector<uint8_t> Saved(TPNGImage& png, int bands) {
  TMemoryStream stream;
  png.SaveToStreamInBands(stream, bands);
  return stream.Bytes();
}

// Chunk types in file order.
std::vector<std::string> ChunksOf(const std::vector<uint8_t>& bytes) {
  std::vector<std::string> types;
  // Starts after the 8-byte signature; a chunk takes 12 bytes for length, type and CRC plus its
  // data.
  for (size_t pos = 8; pos + 12 <= bytes.size();) {
    const uint32_t length = (uint32_t{bytes[pos]} << 24) | (uint32_t{bytes[pos + 1]} << 16) |
                            (uint32_t{bytes[pos + 2]} << 8) | bytes[pos + 3];
    const std::string type(reinterpret_cast<const char*>(bytes.data() + pos + 4), 4);
    // Neighbours of the same type count once, because banding may split the pixel data into a
    // different number of IDAT chunks.
    if (types.empty() || types.back() != type) types.push_back(type);
    pos += 12 + length;
  }
  return types;
}

// The bitmap the bytes decode to (through libpng).
void Decode(const std::vector<uint8_t>& bytes, TBitmap& out) {
  TPNGImage png;
  png.LoadFromMemory(bytes.data(), bytes.size());
  png.AssignTo(&out);
}

// Compares raw values, which are palette indices in the indexed formats, so differing palettes go
// unnoticed.
bool SamePixels(const TBitmap& a, const TBitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x)
      if (a.RawPixel(x, y) != b.RawPixel(x, y)) return false;
  return true;
}

// Smooth runs broken by noise, so that every filter type gets chosen somewhere.
void Fill(TBitmap& bitmap, std::mt19937& random) {
  const int bits = bitmap.BitsPerPixel();
  // Shifting a 32-bit 1 by 32 is undefined, hence the separate mask; 4 bits give 15.
  const uint32_t mask = bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
  for (int y = 0; y < bitmap.Height(); ++y) {
    const bool noisy = random() % 3 == 0;
    for (int x = 0; x < bitmap.Width(); ++x) {
      // The factor makes each byte climb at its own pace: x = 1, y = 0 gives 3 * 0x01030507 =
      // 0x03090F15.
      const uint32_t v = noisy ? static_cast<uint32_t>(random())
                               : static_cast<uint32_t>(x * 3 + y * 5) * 0x01030507u;
      bitmap.SetRawPixel(x, y, v & mask);
    }
  }
}

TEST(PngBands, BandedFilesHoldTheSamePixelsAndChunksAsLibpngs) {
  for (TPixelFormat format : {pf1bit, pf4bit, pf8bit, pf24bit, pf32bit}) {
    std::mt19937 random(static_cast<unsigned>(format));
    // 301 pixels leave a partly used last byte at 1 bit (37 * 8 + 5), and 97 rows divide evenly by
    // neither 2 nor 5.
    TBitmap bitmap(301, 97, format);
    Fill(bitmap, random);
    TPNGImage png;
    png.Assign(&bitmap);
    if (format == pf8bit) png.SetTransparencyTable({0, 128, 255, 7});
    TBitmap single;
    Decode(Saved(png, 1), single);
    for (int bands : {2, 5, 97}) {
      const std::vector<uint8_t> bytes = Saved(png, bands);
      EXPECT_EQ(ChunksOf(bytes), ChunksOf(Saved(png, 1))) << format << " " << bands;
      TBitmap out;
      Decode(bytes, out);
      EXPECT_EQ(out.PixelFormat(), single.PixelFormat());
      EXPECT_TRUE(SamePixels(out, single)) << format << " " << bands;
      // With its transparency table the pf8bit image decodes to colours with alpha, not indices,
      // so it is compared with the single-band result alone.
      if (format != pf8bit) {
        EXPECT_TRUE(SamePixels(out, bitmap)) << format << " " << bands;
      }
    }
  }
}

TEST(PngBands, RandomImagesOfRandomSizesRoundTrip) {
  std::mt19937 random(20261227);
  const TPixelFormat formats[] = {pf1bit, pf4bit, pf8bit, pf24bit, pf32bit};
  for (int run = 0; run < 60; ++run) {
    const TPixelFormat format = formats[random() % 5];
    const int width = 1 + static_cast<int>(random() % 700);
    const int height = 1 + static_cast<int>(random() % 90);
    // Gives 2 to 13 bands for 1 to 90 rows, so there can be more bands than rows.
    const int bands = 2 + static_cast<int>(random() % 12);
    TBitmap bitmap(width, height, format);
    Fill(bitmap, random);
    TPNGImage png;
    png.Assign(&bitmap);
    TBitmap out;
    Decode(Saved(png, bands), out);
    ASSERT_TRUE(SamePixels(out, bitmap))
        << "format " << format << ", " << width << " x " << height << ", " << bands << " bands";
  }
}

TEST(PngBands, LargeImagesAreWrittenInBandsAtLibpngsSize) {
  std::mt19937 random(5);
  TBitmap bitmap(1200, 400, pf32bit);
  for (int y = 0; y < bitmap.Height(); ++y) {
    uint8_t* row = bitmap.ScanLine(y);
    for (int x = 0; x < 4 * bitmap.Width(); ++x)
      row[x] = static_cast<uint8_t>((x / 4) * (x % 4 + 1) + y + random() % 4);
  }
  TPNGImage png;
  png.Assign(&bitmap);
  TMemoryStream stream;
  png.SaveToStream(stream);
  const std::vector<uint8_t> automatic = stream.Bytes();
  const std::vector<uint8_t> libpng = Saved(png, 1);
  // Allows 2 percent over the single-band size; multiplying before the integer division keeps the
  // fraction.
  EXPECT_LE(automatic.size(), libpng.size() * 102 / 100);
  TBitmap out;
  Decode(automatic, out);
  EXPECT_TRUE(SamePixels(out, bitmap));
}

}  // namespace
