/*
 * Exercises the repair of transparent pixels in icons, the drawing of an image on a background,
 * and the PSD, XPM and XBM savers. The repair tests store an image with a defect, see the check
 * fail, repair it and look at the stored pixels again. The saver tests write to a scratch folder
 * and load the result back through the matching reader. Images go into the icon first and are then
 * addressed by index, with -1 letting the saver choose.
 */
#include "document/ExportHelpers.h"

#include <gtest/gtest.h>

#include <memory>

#include "document/AdvancedIcon.h"
#include "document/subIcon.h"
#include "platform/Graphics.h"
#include "raster/BitmapAccess.h"
#include "tests/common/BitmapTestSupport.h"

namespace {

// The pixel (0, 0) is transparent, the rest opaque.
std::unique_ptr<TBitmap> CornerMask(int w, int h) {
  testsupport::Grid grid(h, std::vector<uint32_t>(w, 0));
  grid[0][0] = 1;
  return testsupport::FromGrid(pf1bit, grid);
}

// An image of the depth whose transparent pixel is stored unclean.
void AddUnclean(TAdvancedIcon& icon, int depth) {
  // At 4, 8 and 24 bits the defect is a red pixel under the transparent corner of the mask, where
  // the repair leaves black. At 32 bits it is alpha 0 in every pixel although the image has
  // colour.
  const int w = 4, h = 4;
  if (depth == 32) {
    TBitmap b(w, h, pf32bit);
    bmpFill32(b, 0x00336699);  // colour, no alpha at all
    icon.Images.AddFromBitmap(&b, nullptr, 0);
    // The mask made from alpha says nothing about the stored alpha bytes: make them all 0.
    TSubIcon* image = icon.Images[icon.Images.Count() - 1];
    // Writes straight into the image's stored bytes. 32-bit rows need no padding, so the 16 pixels
    // follow one another, with alpha as the fourth byte of each.
    uint8_t* p = image->GetPixelBits();
    for (int i = 0; i < w * h; ++i) p[i * 4 + 3] = 0;
    return;
  }
  const TPixelFormat format = depth == 8 ? pf8bit : depth == 4 ? pf4bit : pf24bit;
  TBitmap b(w, h, format);
  // With 256 red entries the repair cannot paint black unless it changes the palette.
  if (depth == 8) b.SetPalette(std::vector<TColor>(256, 0x0000FF));  // no black anywhere
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.SetRawPixel(x, y, b.ColorToRaw(clRed));
  auto mask = CornerMask(w, h);
  icon.Images.AddFromBitmap(&b, mask.get(), 0);
}

TEST(TransparencyRepair, CheckFailsRepairCleansByDepth) {
  for (int depth : {4, 8, 24, 32}) {
    TAdvancedIcon icon;
    AddUnclean(icon, depth);
    EXPECT_FALSE(IconTransparencyIsClean(icon)) << depth;
    FixIconTransparency(icon);
    EXPECT_TRUE(IconTransparencyIsClean(icon)) << depth;
    ASSERT_EQ(icon.Images.Count(), 1);
    // The depth has to survive, even at 8 bits, where the palette was full and had no black.
    EXPECT_EQ(icon.Images[0]->GetBitsPerPixel(), depth);
    TBitmap colour, mask;
    icon.Images[0]->GetBitmaps(nullptr, &colour, &mask, clWhite);
    if (depth == 32) {
      EXPECT_EQ(colour.RawPixel(2, 2), 0xFF336699u);  // opaque now, in the stored data
    } else {
      EXPECT_EQ(mask.PixelColor(0, 0), clWhite) << depth;
      EXPECT_EQ(colour.PixelColor(0, 0), clBlack) << depth;
      EXPECT_EQ(colour.PixelColor(2, 2), clRed) << depth;
      EXPECT_EQ(mask.PixelColor(2, 2), clBlack) << depth;
    }
  }
}

TEST(TransparencyRepair, CleanImagesAndPngImagesAreLeftAlone) {
  TAdvancedIcon icon;
  TBitmap b(4, 4, pf24bit);  // white everywhere: clean under any mask
  auto mask = CornerMask(4, 4);
  icon.Images.AddFromBitmap(&b, mask.get(), 0);
  AddUnclean(icon, 32);
  // The image was unclean before packing, so the check and the unchanged bytes below show that
  // images in PNG form are passed over.
  icon.Images[1]->PackToPNG(*icon.Images[1]);
  ASSERT_TRUE(icon.Images[1]->IsPNG());
  EXPECT_TRUE(IconTransparencyIsClean(icon));
  const std::vector<uint8_t> before = icon.Images[1]->Data;
  FixIconTransparency(icon);
  EXPECT_EQ(icon.Images[1]->Data, before);
}

// A repaired cursor image keeps its place, its hot spot and its packed flag.
TEST(TransparencyRepair, RepairedCursorKeepsItsHotSpot) {
  TAdvancedIcon cursor;
  TBitmap clean(8, 8, pf24bit);
  cursor.Images.AddFromBitmap(&clean, nullptr, 0);
  AddUnclean(cursor, 24);
  cursor.Images.AddFromBitmap(&clean, nullptr, 0);
  // The neighbours are 8 wide and this one 4, so the widths show afterwards whether the order
  // held.
  TSubIcon* bad = cursor.Images[1];
  bad->HotSpotX = 3;
  bad->HotSpotY = 2;
  bad->Packed = true;
  FixIconTransparency(cursor);
  ASSERT_EQ(cursor.Images.Count(), 3);
  // Fetched by index again rather than through bad, since the repair may put a new object in this
  // place.
  EXPECT_EQ(cursor.Images[1]->GetWidth(), 4);
  EXPECT_EQ(cursor.Images[1]->HotSpotX, 3);
  EXPECT_EQ(cursor.Images[1]->HotSpotY, 2);
  EXPECT_TRUE(cursor.Images[1]->Packed);
  EXPECT_EQ(cursor.Images[0]->GetWidth(), 8);
  EXPECT_EQ(cursor.Images[2]->GetWidth(), 8);
  EXPECT_TRUE(IconTransparencyIsClean(cursor));
}

TEST(ExportHelpers, TransparentAreaTakesTheBackgroundColour) {
  TAdvancedIcon icon;
  TBitmap b(4, 4, pf8bit);
  std::vector<TColor> palette(256, 0x0000FF);
  palette[1] = 0x00FF00;
  b.SetPalette(palette);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) b.SetRawPixel(x, y, 1);
  auto mask = CornerMask(4, 4);
  icon.Images.AddFromBitmap(&b, mask.get(), 0);
  TBitmap colour;
  // The palette is red but for green at index 1 and lacks 0x123456. The result must still be
  // pf8bit and show that colour exactly, so its palette has to differ from the image's.
  DrawSubIconOnBackground(*icon.Images[0], colour, 0x123456);
  EXPECT_EQ(colour.PixelFormat(), pf8bit);
  EXPECT_EQ(colour.PixelColor(0, 0), 0x123456u);
  EXPECT_EQ(colour.PixelColor(1, 1), 0x00FF00u);
  // A background the palette holds: drawn over it.
  DrawSubIconOnBackground(*icon.Images[0], colour, 0x0000FF);
  EXPECT_EQ(colour.PixelColor(0, 0), 0x0000FFu);
  EXPECT_EQ(colour.PixelColor(1, 1), 0x00FF00u);
}

}  // namespace

#include <algorithm>
#include <filesystem>
#include <string>

#include "document/psdimage.h"
#include "document/xpmimage.h"
#include "platform/Exceptions.h"
#include "tests/common/TestSupport.h"

namespace {

// A 16 x 16 24-bit image (colour 0x204080, its corner transparent) and a 4 x 1 32-bit one
// whose alphas are 79, 80, 0, 255.
void AddSaverImages(TAdvancedIcon& icon) {
  TBitmap colour(16, 16, pf24bit);
  // bmpFill takes a TColor, so 0x00804020 is stored as raw 0x204080.
  bmpFill(colour, 0x00804020);
  auto mask = CornerMask(16, 16);
  icon.Images.AddFromBitmap(&colour, mask.get(), 0);
  TBitmap alpha(4, 1, pf32bit);
  const uint32_t alphas[4] = {79, 80, 0, 255};
  // The shift binds tighter than the or, and the unsigned type keeps 255 << 24 from overflowing a
  // signed int.
  for (int x = 0; x < 4; ++x) alpha.SetRawPixel(x, 0, alphas[x] << 24 | 0x00102030);
  auto image = std::make_unique<TSubIcon>();
  image->AssignBitmap32(alpha);
  // The list takes the image over here, so the local pointer is empty afterwards.
  icon.Images.Add(std::move(image));
}

TEST(ExportSavers, PsdHoldsTheCompositeOverWhiteAndOneLayerPerImage) {
  const std::string dir = testsupport::MakeScratchDir("export-psd");
  TAdvancedIcon icon;
  AddSaverImages(icon);
  SaveIconAsPsdFile(icon, dir + "/o.psd");
  TPSDImage psd;
  psd.LoadFromFile(dir + "/o.psd");
  EXPECT_EQ(psd.PixelFormat(), pf24bit);
  ASSERT_EQ(psd.Width(), 16);  // the image that best fits 255 x 255
  EXPECT_EQ(psd.PixelColor(0, 0), clWhite);
  EXPECT_EQ(psd.PixelColor(5, 5), 0x00804020u);
  ASSERT_EQ(psd.Layers.size(), 2u);
  TBitmap layer;
  psd.GetLayerPixels(0, layer);
  ASSERT_EQ(layer.Width(), 16);
  EXPECT_EQ(layer.RawPixel(0, 0) >> 24, 0u);
  EXPECT_EQ(layer.RawPixel(5, 5), 0xFF204080u);
  psd.GetLayerPixels(1, layer);
  ASSERT_EQ(layer.Width(), 4);
  // Layers keep partial alpha: 80 stays 80, with no threshold applied.
  EXPECT_EQ(layer.RawPixel(1, 0), 80u << 24 | 0x00102030);
  EXPECT_EQ(layer.RawPixel(2, 0) >> 24, 0u);

  // ImageMagick reads the composite and both layers.
  bool ok = false;
  const std::string out =
      testsupport::CommandOutput("/usr/bin/identify '" + dir + "/o.psd' 2>/dev/null", ok);
  // The tool is optional: if the command does not succeed, these checks are skipped. Three lines
  // of output stand for the composite and the two layers.
  if (ok) {
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 3) << out;
    EXPECT_NE(out.find("o.psd[1] PSD 16x16"), std::string::npos) << out;
    EXPECT_NE(out.find("o.psd[2] PSD 4x1"), std::string::npos) << out;
  }
}

TEST(ExportSavers, XpmOfTheChosenImageWithTheThreshold) {
  const std::string dir = testsupport::MakeScratchDir("export-xpm");
  TAdvancedIcon icon;
  AddSaverImages(icon);
  SaveSubIconAsXpmFile(icon, -1, 80, dir + "/My Icon.xpm");
  const std::string text = testsupport::ReadFileBytes(dir + "/My Icon.xpm");
  // The array name comes from the file name, in lower case and with the blank replaced by an
  // underscore, as a C name cannot hold a blank.
  EXPECT_NE(text.find(" my_icon_xpm[] = {\n\"16 16 "), std::string::npos) << text;
  TXPMImage xpm;
  xpm.LoadFromFile(dir + "/My Icon.xpm");
  EXPECT_EQ(xpm.RawPixel(0, 0) >> 24, 0u);
  EXPECT_EQ(xpm.RawPixel(3, 3), 0xFF204080u);

  // The threshold includes its own value: alpha 79 becomes 0, while 80 becomes 0xFF.
  SaveSubIconAsXpmFile(icon, 1, 80, dir + "/a.xpm");
  xpm.LoadFromFile(dir + "/a.xpm");
  ASSERT_EQ(xpm.Width(), 4);
  EXPECT_EQ(xpm.RawPixel(0, 0) >> 24, 0u);  // alpha 79: below the threshold
  EXPECT_EQ(xpm.RawPixel(1, 0), 0xFF102030u);
  EXPECT_EQ(xpm.RawPixel(2, 0) >> 24, 0u);
  EXPECT_EQ(xpm.RawPixel(3, 0), 0xFF102030u);
}

TEST(ExportSavers, XbmHotSpotValueAndMask) {
  const std::string dir = testsupport::MakeScratchDir("export-xbm");
  TAdvancedIcon icon;
  AddSaverImages(icon);
  icon.Images[0]->HotSpotX = 7;
  icon.Images[0]->HotSpotY = 9;
  // The value packs y in the high word and x in the low one: 5 << 16 | 3 gives x 3, y 5. -1 gives
  // no hot spot, nor does 0x8000, which is negative as a 16-bit x, while 0 is a valid spot in the
  // corner. The image's own 7, 9 must not show up.
  const struct {
    int32_t value;
    int x, y;
  } cases[] = {{-1, -1, -1}, {5 << 16 | 3, 3, 5}, {0x8000, -1, -1}, {0, 0, 0}};
  for (const auto& c : cases) {
    const std::string file = dir + "/c.xbm";
    SaveSubIconAsXbmFile(icon, -1, c.value, file);
    TXBMImage xbm;
    xbm.LoadFromFile(file);
    EXPECT_EQ(xbm.HotSpotX, c.x) << c.value;
    EXPECT_EQ(xbm.HotSpotY, c.y) << c.value;
    ASSERT_EQ(xbm.Width(), 16);
    ASSERT_TRUE(xbm.MaskBitmap) << "the .mask file is read back";
    EXPECT_EQ(xbm.MaskBitmap->PixelColor(0, 0), clWhite);
    EXPECT_EQ(xbm.MaskBitmap->PixelColor(1, 0), clBlack);
    EXPECT_NE(testsupport::ReadFileBytes(file).find("#define c_width 16"), std::string::npos);
  }
}

TEST(ExportSavers, AnIndexWithoutAnImageRaises) {
  const std::string dir = testsupport::MakeScratchDir("export-index");
  TAdvancedIcon empty, icon;
  AddSaverImages(icon);
  EXPECT_THROW(SaveSubIconAsXpmFile(empty, -1, 80, dir + "/a.xpm"), EListError);
  EXPECT_THROW(SaveSubIconAsXbmFile(icon, 2, -1, dir + "/a.xbm"), EListError);
  EXPECT_THROW(SaveIconAsPsdFile(empty, dir + "/a.psd"), EListError);
  // A refused export must leave no file behind, not even an empty one.
  EXPECT_TRUE(std::filesystem::is_empty(dir));
}

}  // namespace
