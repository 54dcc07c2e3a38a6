// The import road for the formats of our own readers: WBMP, XPM, XBM, Mac icon data and PSD,
// with the side limit of the plain loaders, the resized and stretched forms and the size
// question.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "document/AdvancedIcon.h"
#include "document/ImageImport.h"
#include "document/SizeQuestion.h"
#include "document/WBMPIMAGE.h"
#include "document/psdimage.h"
#include "document/subIcon.h"
#include "document/xpmimage.h"
#include "platform/Graphics.h"
#include "raster/BitmapAccess.h"
#include "tests/common/TestSupport.h"

namespace {

const std::string kFixtures = std::string(MORVELL_TEST_FIXTURES) + "/";

// Every format of the road written w x h by our writers.
void WriteFormats(const std::string& dir, int w, int h) {
  TBitmap colour(w, h, pf24bit);
  bmpFill(colour, 0x00C08040);
  TPSDImage psd;
  psd.Assign(&colour);
  psd.SaveToFile(dir + "/p.psd");
  TXPMImage xpm;
  xpm.AssignBitmapAndMask(colour, nullptr, 1);
  xpm.SaveToFile(dir + "/p.xpm");
  SaveWbmpFile(colour, dir + "/p.wbmp");
  TXBMImage xbm;
  xbm.Assign(&colour);
  xbm.SetPixelFormat(pf1bit);
  xbm.SaveToFile(dir + "/p.xbm");
}

void Bitmaps(const TAdvancedIcon& icon, int index, TBitmap& colour, TBitmap& mask) {
  icon.Images[index]->GetBitmaps(nullptr, &colour, &mask, clWhite);
}

TEST(ImportFormats, PlainLoadersKeepTheSideLimitByFormat) {
  const std::string dir = testsupport::MakeScratchDir("import-formats-limit");
  WriteFormats(dir, 300, 200);
  const struct {
    std::string file;
    int added;  // without large
    int w, h;   // reported size
  } cases[] = {
      {dir + "/p.psd", 0, 300, 200},
      {dir + "/p.xpm", 0, 300, 200},
      {dir + "/p.wbmp", 0, 300, 200},
      {dir + "/p.xbm", 1, 300, 200},                 // any size
      {kFixtures + "mac-icons.icns", 2, -1, -1},      // any size; the size is not reported
  };
  for (const auto& c : cases) {
    TAdvancedIcon icon;
    int w = -1, h = -1;
    if (c.file.ends_with(".psd"))
      LoadPsdFileIntoIcon(icon, c.file, false, h, w);
    else
      LoadImageFileIntoIcon(icon, c.file, false, h, w);
    EXPECT_EQ(icon.Images.Count(), c.added) << c.file;
    EXPECT_EQ(w, c.w) << c.file;
    EXPECT_EQ(h, c.h) << c.file;
    if (c.added == 0) {
      LoadImageFileIntoIcon(icon, c.file, true, h, w);
      ASSERT_EQ(icon.Images.Count(), 1) << c.file;
      EXPECT_EQ(icon.Images[0]->GetWidth(), 300) << c.file;
    }
  }
  // A 257 x 1 PSD is refused, 256 x 256 taken.
  WriteFormats(dir, 257, 1);
  TAdvancedIcon icon;
  int w = 0, h = 0;
  LoadPsdFileIntoIcon(icon, dir + "/p.psd", false, h, w);
  EXPECT_EQ(icon.Images.Count(), 0);
  WriteFormats(dir, 256, 256);
  LoadPsdFileIntoIcon(icon, dir + "/p.psd", false, h, w);
  EXPECT_EQ(icon.Images.Count(), 1);
}

// Files of other tools (fixtures/make_format_fixtures.sh).
TEST(ImportFormats, FixturesOfOtherToolsByExtension) {
  TAdvancedIcon icon;
  int w = 0, h = 0;
  // XPM: split into colour and mask; the pattern's alpha-0 pixels ((x + y) % 4 == 1) are
  // transparent, the half-transparent ones opaque.
  LoadImageFileIntoIcon(icon, kFixtures + "xpm-alpha.xpm", false, h, w);
  ASSERT_EQ(icon.Images.Count(), 1);
  EXPECT_EQ(icon.Images[0]->GetBitsPerPixel(), 24);
  TBitmap colour, mask;
  Bitmaps(icon, 0, colour, mask);
  ASSERT_EQ(colour.Width(), 5);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x)
      EXPECT_EQ(mask.PixelColor(x, y) == clWhite, (x + y) % 4 == 1) << x << "," << y;
  EXPECT_EQ(colour.PixelColor(0, 0), RGB(10, 5, 0));
  EXPECT_EQ(colour.PixelColor(1, 1), RGB(50, 65, 50));  // alpha 128

  LoadImageFileIntoIcon(icon, kFixtures + "wbmp-bits.wbmp", false, h, w);
  LoadImageFileIntoIcon(icon, kFixtures + "xbm-bits.xbm", false, h, w);
  ASSERT_EQ(icon.Images.Count(), 3);
  EXPECT_EQ(icon.Images[1]->GetBitsPerPixel(), 1);
  EXPECT_EQ(icon.Images[1]->GetWidth(), 11);
  EXPECT_EQ(w, 11);
  EXPECT_EQ(h, 3);
  Bitmaps(icon, 2, colour, mask);
  EXPECT_EQ(colour.PixelColor(0, 0), clBlack);
  EXPECT_EQ(colour.PixelColor(1, 0), clWhite);

  // A layered PSD: the composite and both layers on the document's 8 x 6.
  TAdvancedIcon psd;
  LoadPsdFileIntoIcon(psd, kFixtures + "psd-layers.psd", false, h, w);
  ASSERT_EQ(psd.Images.Count(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(psd.Images[i]->GetWidth(), 8);
  EXPECT_EQ(w, 8);
  EXPECT_EQ(h, 6);
}

TEST(ImportFormats, XbmKeepsItsMaskAndHotSpot) {
  const std::string dir = testsupport::MakeScratchDir("import-formats-xbm");
  TXBMImage xbm;
  xbm.SetSize(5, 4);
  xbm.MaskBitmap = std::make_unique<TBitmap>(5, 4, pf1bit);
  bmpFill(*xbm.MaskBitmap, clBlack);
  xbm.MaskBitmap->SetRawPixel(2, 1, xbm.MaskBitmap->ColorToRaw(clWhite));
  xbm.HotSpotX = 3;
  xbm.HotSpotY = 1;
  xbm.SaveToFile(dir + "/h.xbm");
  TAdvancedIcon icon;
  // The resized forms take it at its own size too.
  LoadImageFileIntoIconResized(icon, dir + "/h.xbm", 32, 5, 80, true, 32);
  LoadImageFileIntoIconStretched(icon, dir + "/h.xbm", 32, true, 32);
  ASSERT_EQ(icon.Images.Count(), 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(icon.Images[i]->GetWidth(), 5);
    EXPECT_EQ(icon.Images[i]->HotSpotX, 3);
    EXPECT_EQ(icon.Images[i]->HotSpotY, 1);
    TBitmap colour, mask;
    Bitmaps(icon, i, colour, mask);
    EXPECT_EQ(mask.PixelColor(2, 1), clWhite);
    EXPECT_EQ(mask.PixelColor(3, 1), clBlack);
  }
}

// 20 x 10 pictures into 16 x 16 with the proportions kept: a 16 x 8 band, rows 4..11.
TEST(ImportFormats, ResizedAndStretchedForms) {
  const std::string dir = testsupport::MakeScratchDir("import-formats-resized");
  WriteFormats(dir, 20, 10);
  for (int filter : {0, 5}) {
    TAdvancedIcon icon;
    LoadImageFileIntoIconResized(icon, dir + "/p.wbmp", 16, filter, 80, true, 16);
    LoadImageFileIntoIconResized(icon, dir + "/p.xpm", 16, filter, 80, true, 16);
    LoadPsdFileIntoIconResized(icon, dir + "/p.psd", 16, filter, 80, true, 16);
    ASSERT_EQ(icon.Images.Count(), 3) << filter;
    EXPECT_EQ(icon.Images[0]->GetBitsPerPixel(), 1) << filter;
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(icon.Images[i]->GetWidth(), 16) << filter << " " << i;
      EXPECT_EQ(icon.Images[i]->GetHeight(), 16) << filter << " " << i;
    }
    TBitmap colour, mask;
    for (int i = 0; i < 2; ++i) {
      Bitmaps(icon, i, colour, mask);
      EXPECT_EQ(mask.PixelColor(8, 2), clWhite) << filter << " " << i;
      EXPECT_EQ(mask.PixelColor(8, 8), clBlack) << filter << " " << i;
    }
    Bitmaps(icon, 2, colour, mask);
    EXPECT_EQ(colour.PixelColor(8, 8), 0x00C08040u) << filter;
    // The stretched PSD stands on white and has no mask; the converted one is masked outside
    // the band.
    EXPECT_EQ(mask.PixelColor(8, 2), filter == 0 ? clBlack : clWhite) << filter;
    if (filter == 0) {
      EXPECT_EQ(colour.PixelColor(8, 2), clWhite);
    }
  }
}

// The layers of a PSD keep their transparency at the new size: stretched, the alpha of the
// source is copied along with its colour.
TEST(ImportFormats, PsdLayersResizedKeepTheirTransparency) {
  for (int filter : {0, 5}) {
    TAdvancedIcon icon;
    LoadPsdFileIntoIconResized(icon, kFixtures + "psd-layers.psd", 16, filter, 80, false, 12);
    ASSERT_EQ(icon.Images.Count(), 3) << filter;
    TBitmap colour, mask;
    Bitmaps(icon, 1, colour, mask);  // the front layer, 4 x 3 at (1, 2) of 8 x 6
    ASSERT_EQ(colour.Width(), 16);
    EXPECT_EQ(mask.PixelColor(0, 0), clWhite) << filter;
    EXPECT_EQ(mask.PixelColor(15, 11), clWhite) << filter;
    EXPECT_EQ(mask.PixelColor(2, 4), clBlack) << filter;  // the layer's opaque pixel (0, 0)
  }
}

TEST(ImportFormats, LargePsdAnsweredAtTheSizeQuestion) {
  const std::string dir = testsupport::MakeScratchDir("import-formats-question");
  WriteFormats(dir, 300, 200);
  TAdvancedIcon icon;
  TFixedImageSize cancel(TImageSizeChoice{}, true);
  EXPECT_EQ(ImportPsdFile(icon, dir + "/p.psd", &cancel, "Open and Resize Image"),
            TImportResult::Cancelled);
  EXPECT_EQ(cancel.Asked, 1);
  TFixedImageSize answer(TImageSizeChoice{48, 32, 5, false});
  EXPECT_EQ(ImportPsdFile(icon, dir + "/p.psd", &answer, ""), TImportResult::Added);
  ASSERT_EQ(icon.Images.Count(), 1);
  EXPECT_EQ(icon.Images[0]->GetWidth(), 48);
  EXPECT_EQ(icon.Images[0]->GetHeight(), 32);
  // Without a question the picture is taken at its own size.
  EXPECT_EQ(ImportPsdFile(icon, dir + "/p.psd", nullptr, ""), TImportResult::Added);
  EXPECT_EQ(icon.Images[1]->GetWidth(), 300);
}

}  // namespace
