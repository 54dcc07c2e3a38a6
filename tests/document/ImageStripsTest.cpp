/*
 * Tests cutting a horizontal PNG strip into image list cells, and blending a single frame over a
 * background. The strip goes from a bitmap through a PNG file to the loader, so its alpha has to
 * survive the round trip. A missing file and junk bytes must both report failure, and the missing
 * file must leave the list empty.
 */
#include <gtest/gtest.h>

#include "document/ColorEdits.h"
#include "document/ImageStrips.h"
#include "platform/Graphics.h"
#include "platform/ImageList.h"
#include "platform/PngImage.h"
#include "tests/common/TestSupport.h"

namespace {

// A 32-bit strip of three 4 x 4 cells: opaque red, half-transparent blue, fully transparent.
void MakeStrip(TBitmap& strip) {
  strip.SetPixelFormat(pf32bit);
  strip.SetSize(12, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 12; ++x)
      strip.SetRawPixel(x, y, x < 4 ? 0xFFFF0000 : x < 8 ? 0x800000FF : 0x00000000);
}

}  // namespace

TEST(ImageStrips, StripFileFillsBothLists) {
  const std::string dir = testsupport::MakeScratchDir("strip");
  TBitmap strip;
  MakeStrip(strip);
  TPNGImage png;
  png.Assign(&strip);
  png.SaveToFile(dir + "/strip.png");
  TImageList list(4, 4), grey(4, 4);
  ASSERT_TRUE(LoadImageStripIntoImageLists(dir + "/strip.png", list, &grey));
  // The cell width comes from the list: 12 pixels / 4 give 3 images, and the grey list has to keep
  // step.
  ASSERT_EQ(list.Count(), 3);
  ASSERT_EQ(grey.Count(), 3);
  EXPECT_EQ(list.Image(0)->RawPixel(1, 1), 0xFFFF0000u);
  // Half-transparent pixels are laid over the button face; transparent ones stay so.
  EXPECT_EQ(list.Image(1)->RawPixel(1, 1) >> 24, 0xFFu);
  EXPECT_EQ(list.Image(2)->RawPixel(1, 1) >> 24, 0u);
  const uint32_t g = grey.Image(0)->RawPixel(1, 1);
  EXPECT_EQ(g >> 16 & 0xFF, g & 0xFF);  // grey
  EXPECT_EQ(grey.Image(2)->RawPixel(1, 1) >> 24, 0u);
}

TEST(ImageStrips, MissingFileGivesNothing) {
  TImageList list(16, 16);
  EXPECT_FALSE(LoadImageStripIntoImageLists("no/such/strip.png", list, nullptr));
  EXPECT_EQ(list.Count(), 0);
  EXPECT_FALSE(LoadImageStripFromPng("junk", 4, list, nullptr));
}

TEST(ImageStrips, FrameBlendsOverTheBackground) {
  TBitmap source(2, 1, pf32bit), dest(2, 1, pf24bit);
  // White at alpha 0x80 mixes with the third argument, black: 255 * 128 / 255 = 128, or 0x80 in
  // each channel. The alpha-0 pixel takes the fourth argument whole, and its own 0x123456 is
  // dropped.
  source.SetRawPixel(0, 0, 0x80FFFFFF);
  source.SetRawPixel(1, 0, 0x00123456);
  BuildImageStripFrame(source, dest, 0x000000, 0xFF00FF);
  EXPECT_EQ(dest.PixelColor(0, 0), 0x808080u);
  EXPECT_EQ(dest.PixelColor(1, 0), 0xFF00FFu);
}
