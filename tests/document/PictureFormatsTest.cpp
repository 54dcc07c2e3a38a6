// TGA, TIFF, JPEG, JPEG 2000 and GIF files written by another tool, read through the loaders and
// the image-I/O layer; what we write read back by that tool.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document/BitmapFix32.h"
#include "document/FileLoaders.h"
#include "document/GifFrames.h"
#include "document/ImageIOBridge.h"
#include "document/iconproject.h"
#include "document/AdvancedIcon.h"
#include "document/subIcon.h"
#include "platform/Exceptions.h"
#include "platform/GifImage.h"
#include "platform/Graphics.h"
#include "platform/Jpeg2000Bitmap.h"
#include "platform/JpegImage.h"
#include "platform/Picture.h"
#include "tests/common/PicturePattern.h"
#include "tests/common/TestSupport.h"

namespace {

namespace pp = picturepattern;
const std::string kFixtures = std::string(MORVELL_TEST_FIXTURES) + "/";

// Largest difference of a colour byte (and of alpha when checked) between the bitmap and the
// pattern function.
template <class Pattern>
int MaxDifference(const TBitmap& b, Pattern pattern, bool alpha) {
  int worst = 0;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) {
      const uint32_t want = pattern(x, y);
      uint32_t got = b.PixelFormat() == pf32bit ? b.RawPixel(x, y) : 0xFF000000u | b.RawPixel(x, y);
      if (b.PixelFormat() != pf32bit && b.PixelFormat() != pf24bit) {
        const TColor c = b.PixelColor(x, y);
        got = 0xFF000000u | (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
      }
      for (int shift = 0; shift < (alpha ? 32 : 24); shift += 8)
        worst = std::max(worst, std::abs(int(want >> shift & 255) - int(got >> shift & 255)));
    }
  return worst;
}

struct FixtureCase {
  const char* file;
  TPixelFormat format;
  int tolerance;
  int pattern;  // 0 colour, 1 colour + alpha, 2 grey, 3 black and white
};

uint32_t PatternPixel(int pattern, int x, int y) {
  switch (pattern) {
    case 1: return pp::Pixel(x, y, true);
    case 2: return pp::Grey(x, y);
    case 3: return pp::Mono(x, y);
    default: return pp::Pixel(x, y, false);
  }
}

}  // namespace

// Every fixture through the image-I/O reader, as the TIFF and four-component JPEG loaders take
// them: the pixels put in (the bottom-left TGA files included, upright by their origin bits).
TEST(PictureFormatsTest, FixturesReadToThePixelsPutIn) {
  const FixtureCase cases[] = {
      {"tga-rgb.tga", pf24bit, 0, 0},         {"tga-rgb-rle.tga", pf24bit, 0, 0},
      {"tga-rgba-rle.tga", pf32bit, 0, 1},    {"tga-rgba-topleft.tga", pf32bit, 0, 1},
      {"tga-palette.tga", pf24bit, 0, 0},     {"tga-grey-rle.tga", pf24bit, 0, 2},
      {"tiff-lzw.tif", pf24bit, 0, 0},        {"tiff-deflate.tif", pf24bit, 0, 0},
      {"tiff-palette.tif", pf24bit, 0, 0},    {"tiff-alpha.tif", pf32bit, 0, 1},
      {"tiff-1bit.tif", pf24bit, 0, 3},       {"jpeg-rgb.jpg", pf24bit, 6, 0},
      {"jpeg-cmyk.jpg", pf24bit, 8, 0},       {"jp2-rgb.jp2", pf24bit, 0, 0},
      {"jp2-rgb.j2k", pf24bit, 0, 0},
  };
  for (const FixtureCase& c : cases) {
    SCOPED_TRACE(c.file);
    TBitmapFix32 bitmap;
    LoadFileToBitmap32ViaImageEn(kFixtures + c.file, bitmap);
    ASSERT_EQ(bitmap.Width(), pp::W);
    ASSERT_EQ(bitmap.Height(), pp::H);
    EXPECT_EQ(bitmap.PixelFormat(), c.format);
    const int pattern = c.pattern;
    EXPECT_LE(MaxDifference(bitmap, [&](int x, int y) { return PatternPixel(pattern, x, y); },
                            c.format == pf32bit),
              c.tolerance);
  }
}

TEST(PictureFormatsTest, GreyJpeg2000IsEightBitWithGreyPalette) {
  TPicture picture;
  picture.LoadFromFile(kFixtures + "jp2-grey.jp2");
  TBitmap* bitmap = picture.Bitmap();
  ASSERT_EQ(bitmap->PixelFormat(), pf8bit);
  EXPECT_EQ(bitmap->PaletteEntry(200), 0xC8C8C8u);
  EXPECT_EQ(MaxDifference(*bitmap, pp::Grey, false), 0);
}

// A TGA with alpha opens as a 32-bit image keeping its alpha (79 and 80 alike); only alpha 0
// is transparent in its mask, as for PNG files.
TEST(PictureFormatsTest, TgaWithAlphaKeepsItsAlpha) {
  TIconProject project;
  ASSERT_EQ(LoadFileIntoProject(kFixtures + "tga-rgba-rle.tga", project), 1);
  const TSubIcon& image = *project.Icon->Images.Get(0);
  ASSERT_EQ(image.GetBitsPerPixel(), 32);
  TBitmap colour, mask;
  image.GetBitmaps(nullptr, &colour, &mask, 0);
  ASSERT_EQ(colour.PixelFormat(), pf32bit);
  // (x + y) % 5: 1 -> alpha 0, 3 -> alpha 79, 4 -> alpha 80.
  EXPECT_EQ(colour.RawPixel(3, 0) >> 24, 79u);
  EXPECT_EQ(colour.RawPixel(4, 0), pp::Pixel(4, 0, true));
  EXPECT_EQ(colour.RawPixel(1, 0), 0u);
  EXPECT_EQ(mask.PixelColor(1, 0) & 0xFFFFFF, clWhite);
  EXPECT_EQ(mask.PixelColor(3, 0) & 0xFFFFFF, clBlack);
}

TEST(PictureFormatsTest, AnimatedGifFramesComposeWithLocalColourMaps) {
  const std::string file = kFixtures + "gif-frames.gif";
  ASSERT_TRUE(IsAnimatedGifFile(file));
  TGIFImage gif;
  gif.LoadFromFile(file);
  TFrameItemList items;
  ASSERT_TRUE(ExtractGifFrames(&gif, &items));
  ASSERT_EQ(items.size(), 3u);
  for (const auto& item : items) {
    EXPECT_EQ(item->Image->PixelFormat(), pf24bit);
    EXPECT_EQ(item->Delay, 7);
  }
  // Frame 0 leaves its corner transparent; frame 1 covers it; frame 2 shows its own colours.
  auto colour = [&](int k, int x, int y) { return items[k]->Image->PixelColor(x, y); };
  auto clear = [&](int k, int x, int y) { return items[k]->Mask->RawPixel(x, y) == 255; };
  EXPECT_TRUE(clear(0, 0, 0));
  EXPECT_FALSE(clear(0, 1, 0));
  EXPECT_EQ(colour(0, 3, 2), RGB(120, 100, 0));
  EXPECT_FALSE(clear(1, 0, 0));
  EXPECT_EQ(colour(1, 3, 2), RGB(180, 100, 100));
  EXPECT_EQ(colour(2, 6, 4), RGB((240 + 120) % 256, 200, 200));
  TIconProject project;
  ASSERT_EQ(LoadFileIntoProject(file, project), 3);
  EXPECT_EQ(project.Icon->Images.Get(0)->GetBitsPerPixel(), 8);
}
