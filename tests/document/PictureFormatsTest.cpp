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
      {"tiff-1bit.tif", pf24bit, 0, 3},       {"tiff-alpha16.tif", pf32bit, 0, 1},
      {"jpeg-rgb.jpg", pf24bit, 6, 0},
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
  for (const char* ext : {"JP2", "j2k", "JPC"})
    EXPECT_STREQ(FindFileFormat(ext)->ClassName.c_str(), "TJpeg2000Bitmap") << ext;
  EXPECT_EQ(FindFileFormat("TIF")->Description, "TIFF Image");
  EXPECT_EQ(FindFileFormat("tiff")->ClassName, "TTIFFImage");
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

namespace {

// GIF bytes: header, a 2-entry global map, then the given blocks.
std::string GifBytes(const std::string& blocks) {
  std::string g = "GIF89a";
  g += std::string("\x02\x00\x02\x00\x80\x00\x00", 7);
  g += std::string("\x00\x00\x00\xff\xff\xff", 6);
  return g + blocks;
}
const std::string kImage = std::string("\x2c\0\0\0\0\x02\0\x02\0\0\x02\x02\x44\x01\0", 15);
const std::string kComment = std::string("\x21\xfe\x02hi\0", 6);

}  // namespace

TEST(GifFramesTest, AnimatedWhenAnythingButTheTrailerFollowsTheFirstImage) {
  const std::string dir = testsupport::MakeScratchDir("gif-animated");
  const struct {
    std::string bytes;
    bool animated;
  } cases[] = {
      {GifBytes(kImage), false},
      {GifBytes(kImage + ";"), false},
      {GifBytes(kComment + kImage + std::string("\0\0;", 3)), false},
      {GifBytes(kImage + kComment + ";"), true},
      {GifBytes(kImage + kImage + ";"), true},
      {GifBytes(std::string("\0\0", 2) + kImage + std::string("\0", 1) + kImage), true},
      {GifBytes(kImage.substr(0, 9)), false},
      {"GIF8", false},
  };
  int i = 0;
  for (const auto& c : cases) {
    const std::string file = dir + "/" + std::to_string(i++) + ".gif";
    testsupport::WriteFileBytes(file, c.bytes);
    EXPECT_EQ(IsAnimatedGifFile(file), c.animated) << i;
  }
  EXPECT_FALSE(IsAnimatedGifFile(dir + "/missing.gif"));
}

// Frame 1 (2 x 2 at 1, 1) is disposed to the background: frame 2 shows the background there and
// frame 0 everywhere else; a frame without control data gets delay 30.
TEST(GifFramesTest, DisposalToBackgroundClearsTheFrameRectangleOnly) {
  auto frame = [](int w, int h, uint32_t index) {
    auto b = std::make_unique<TBitmap>();
    std::vector<TColor> palette = {clBlack, clRed, clLime, clBlue};
    b->SetImage(w, h, pf8bit, palette,
                std::vector<uint8_t>(static_cast<size_t>(DibStride(w, 8) * h), uint8_t(index)));
    return b;
  };
  TGIFImage gif;
  gif.AddFrame(*frame(4, 3, 1), nullptr);
  gif.AddFrame(*frame(2, 2, 2), nullptr, 1, 1, 5, 2);
  gif.AddFrame(*frame(1, 1, 3), nullptr, 0, 0, 0, 0);
  gif.BackgroundIndex = 0;
  TFrameItemList items;
  ASSERT_TRUE(ExtractGifFrames(&gif, &items));
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0]->Delay, 30);
  EXPECT_EQ(items[1]->Delay, 5);
  const TBitmap& third = *items[2]->Image;
  ASSERT_EQ(third.PixelFormat(), pf8bit);
  const char* want[] = {"3111", "1001", "1001"};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(third.RawPixel(x, y), uint32_t(want[y][x] - '0')) << x << "," << y;
  EXPECT_EQ(items[1]->Image->RawPixel(2, 2), 2u);
  EXPECT_EQ(items[2]->Mask->RawPixel(1, 1), 0u);
  EXPECT_FALSE(ExtractGifFrames(nullptr, &items));
}

TEST(ImageIOEffectsTest, SharpenAndContrastKeepWhatTheyShould) {
  // A uniform picture is left as it is; one edge gets steeper.
  TBitmap flat(6, 4, pf24bit);
  SharpenBitmap(flat, 10, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) ASSERT_EQ(flat.RawPixel(x, y), 0xFFFFFFu);
  TBitmap edge(6, 1, pf24bit);
  for (int x = 0; x < 6; ++x) edge.SetRawPixel(x, 0, x < 3 ? 0x404040u : 0xC0C0C0u);
  SharpenBitmap(edge, 10, 4);
  EXPECT_LT(edge.RawPixel(2, 0) & 0xFF, 0x40u);
  EXPECT_GT(edge.RawPixel(3, 0) & 0xFF, 0xC0u);
  // A 32-bit picture whose alpha is 0 everywhere is unchanged.
  TBitmap clear(3, 3, pf32bit);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) clear.SetRawPixel(x, y, uint32_t(x * 90) << 8 | uint32_t(y * 50));
  TBitmap before;
  before.Assign(&clear);
  SharpenBitmap(clear, 10, 4);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) ASSERT_EQ(clear.RawPixel(x, y), before.RawPixel(x, y));
  // Brightness 50 without contrast: c + 128 c div 255; masked pixels end black.
  TBitmap picture(2, 1, pf24bit), mask(2, 1, pf1bit);
  picture.SetRawPixel(0, 0, 0x102030);
  picture.SetRawPixel(1, 0, 0x102030);
  mask.SetPalette({clBlack, clWhite});
  mask.SetRawPixel(0, 0, 0);
  mask.SetRawPixel(1, 0, 1);
  AdjustBitmapContrast(picture, &mask, 50, 0);
  const uint32_t c = picture.RawPixel(0, 0);
  EXPECT_EQ(c >> 16 & 255, 0x10u + 128u * 0x10u / 255u);
  EXPECT_EQ(c & 255, 0x30u + 128u * 0x30u / 255u);
  EXPECT_EQ(picture.RawPixel(1, 0), 0u);
  // Sharpening a 32-bit picture rebuilds its mask from the alpha.
  TBitmap half(2, 1, pf32bit), halfMask(2, 1, pf1bit);
  half.SetRawPixel(0, 0, 0x10808080u);
  half.SetRawPixel(1, 0, 0xF0808080u);
  SmoothOrSharpenBitmap(half, &halfMask, 0, 80, 10);
  EXPECT_EQ(halfMask.PixelColor(0, 0) & 0xFFFFFF, clWhite);
  EXPECT_EQ(halfMask.PixelColor(1, 0) & 0xFFFFFF, clBlack);
  // Contrast spreads the channels around their means.
  TBitmap two(2, 1, pf24bit);
  two.SetRawPixel(0, 0, 0x606060);
  two.SetRawPixel(1, 0, 0xA0A0A0);
  AdjustBitmapContrast(two, nullptr, 0, 50);
  EXPECT_EQ(two.RawPixel(0, 0), 0x505050u);
  EXPECT_EQ(two.RawPixel(1, 0), 0xB0B0B0u);
}
