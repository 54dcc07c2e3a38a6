// The GIF loaders of the import road and the JPEG and GIF savers, on the committed fixtures
// (fixtures/make_picture_fixtures.sh) and read back by our readers and by ImageMagick.
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document/AdvancedIcon.h"
#include "document/ExportHelpers.h"
#include "document/FileLoaders.h"
#include "document/GifFrames.h"
#include "document/ImageImport.h"
#include "document/SizeQuestion.h"
#include "document/iconproject.h"
#include "document/subIcon.h"
#include "platform/Exceptions.h"
#include "platform/GifImage.h"
#include "platform/Graphics.h"
#include "platform/JpegImage.h"
#include "platform/Streams.h"
#include "raster/BitmapAccess.h"
#include "tests/common/PicturePattern.h"
#include "tests/common/TestSupport.h"

namespace {

const std::string kFixtures = std::string(MORVELL_TEST_FIXTURES) + "/";
const std::string kGif = kFixtures + "gif-frames.gif";  // 7 x 5, pixel (0, 0) transparent

// White in a mask means transparent and black means opaque.
bool Clear(const TBitmap& mask, int x, int y) { return (mask.PixelColor(x, y) & 0xFFFFFF) == clWhite; }

// The index is not checked here, so the tests make sure of the image count first.
void Parts(const TAdvancedIcon& icon, int index, TBitmap& colour, TBitmap& mask) {
  icon.Images[index]->GetBitmaps(nullptr, &colour, &mask, clWhite);
}

// A one-frame GIF of w x h by our writer: the left half red, the right half blue.
std::string WriteGif(const std::string& dir, int w, int h) {
  TBitmap b(w, h, pf8bit);
  // Index 0 is red and index 1 is blue. No mask is passed with the frame, so any transparency
  // found after loading such a file was added by the loader.
  b.SetPalette({clRed, clBlue});
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.SetRawPixel(x, y, x < w / 2 ? 0 : 1);
  TGIFImage gif;
  gif.AddFrame(b, nullptr);
  const std::string file = dir + "/" + std::to_string(w) + "x" + std::to_string(h) + ".gif";
  gif.SaveToFile(file);
  return file;
}

// The picture as ImageMagick reads it, 0xAARRGGBB; empty unless it is w x h.
std::vector<uint32_t> Magick(const std::string& file, int w, int h) {
  const std::string rgba = picturepattern::MagickRgba(file);
  std::vector<uint32_t> out;
  // Four bytes per pixel are expected. A failed command or another size gives an empty vector, so
  // callers check its size before they index it.
  if (rgba.size() != static_cast<size_t>(w) * h * 4) return out;
  const auto* p = reinterpret_cast<const uint8_t*>(rgba.data());
  for (int i = 0; i < w * h; ++i, p += 4)
    out.push_back(uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
  return out;
}

TEST(GifImport, PlainLoaderGivesTheFirstFrameAs8BitWithItsMask) {
  TAdvancedIcon icon;
  int w = 0, h = 0;
  // The height comes before the width in the argument list. Both are plain int references, so
  // swapping them would compile; the 7 and 5 checked below would catch it.
  LoadGifFileIntoIcon(icon, kGif, false, h, w);
  ASSERT_EQ(icon.Images.Count(), 1);
  EXPECT_EQ(w, 7);
  EXPECT_EQ(h, 5);
  EXPECT_EQ(icon.Images[0]->GetBitsPerPixel(), 8);
  TBitmap colour, mask;
  Parts(icon, 0, colour, mask);
  TGIFImage gif;
  gif.LoadFromFile(kGif);
  TBitmap frame;
  // Rendered as 32-bit pixels with alpha, which gives a reference for both the mask and the
  // colours.
  gif.RenderFrame(0, frame);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) {
      const bool clear = (frame.RawPixel(x, y) >> 24) == 0;
      ASSERT_EQ(Clear(mask, x, y), clear) << x << "," << y;
      const uint32_t argb = frame.RawPixel(x, y);
      const int r = argb >> 16 & 255, g = argb >> 8 & 255, b = argb & 255;
      // Under a transparent pixel the icon must hold black, not the colour the GIF palette has
      // there.
      const TColor want = clear ? clBlack : RGB(r, g, b);
      EXPECT_EQ(colour.PixelColor(x, y) & 0xFFFFFF, want) << x << "," << y;
    }
  // Makes sure that the fixture really has a transparent pixel; without one the loop above would
  // never test that branch.
  EXPECT_TRUE(Clear(mask, 0, 0));

  // The bitmap pair of the preview: the same picture over black, the same mask.
  TBitmap pairColour;
  std::unique_ptr<TBitmap> pairMask = NewMonochromeBitmap();
  LoadGifFileIntoBitmaps(kGif, pairColour, pairMask.get());
  EXPECT_EQ(pairColour.PixelFormat(), pf24bit);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) {
      EXPECT_EQ(Clear(*pairMask, x, y), Clear(mask, x, y));
      // The pair is 24-bit and the icon image 8-bit, so they are compared as colours and not as
      // raw values.
      EXPECT_EQ(pairColour.PixelColor(x, y), colour.PixelColor(x, y) & 0xFFFFFF);
    }
  EXPECT_THROW(LoadGifFileIntoIcon(icon, kFixtures + "jpeg-rgb.jpg", false, h, w),
               EInvalidGraphic);
}

TEST(GifImport, ResizedToItsOwnSizeIsThePlainImage) {
  TAdvancedIcon plain, resized, stretched;
  int w = 0, h = 0;
  LoadGifFileIntoIcon(plain, kGif, false, h, w);
  // The size is split over the arguments: 7 is the width and the last 5 the height, while the 5
  // after the width is a filter number.
  LoadGifFileIntoIconResized(resized, kGif, 7, 5, ImportAlphaThreshold, true, 5);
  LoadGifFileIntoIconStretched(stretched, kGif, 7, false, 5);
  ASSERT_EQ(resized.Images.Count(), 1);
  ASSERT_EQ(stretched.Images.Count(), 1);
  // Equal data means that a picture already of the wanted size comes through without any change by
  // the filter.
  EXPECT_EQ(resized.Images[0]->Data, plain.Images[0]->Data);
  EXPECT_EQ(stretched.Images[0]->Data, plain.Images[0]->Data);
}

// 100 x 50 into 64 x 64 with the proportions kept: a 64 x 32 band in the middle, the rest
// transparent; without them the picture fills the square. Every filter number goes the same way.
TEST(GifImport, ResizedAndStretchedFitTheProportions) {
  const std::string file = WriteGif(testsupport::MakeScratchDir("gif-resize"), 100, 50);
  for (int filter : {0, 1, 7}) {
    for (bool keep : {true, false}) {
      TAdvancedIcon icon;
      LoadGifFileIntoIconResized(icon, file, 64, filter, ImportAlphaThreshold, keep, 64);
      ASSERT_EQ(icon.Images.Count(), 1);
      EXPECT_EQ(icon.Images[0]->GetWidth(), 64);
      EXPECT_EQ(icon.Images[0]->GetBitsPerPixel(), 8);
      TBitmap colour, mask;
      Parts(icon, 0, colour, mask);
      const std::string what = "filter " + std::to_string(filter) + (keep ? " keep" : "");
      // The scale is 64 / 100, so the height becomes 32 and the band covers rows 16 to 47. Rows 0
      // and 63 lie outside it and are transparent if the proportions are kept; row 32 lies inside
      // either way.
      EXPECT_EQ(Clear(mask, 5, 0), keep) << what;
      EXPECT_EQ(Clear(mask, 60, 63), keep) << what;
      EXPECT_FALSE(Clear(mask, 5, 32)) << what;
      // Columns 5 and 60 are far from the seam at column 32, where a filter may mix red and blue.
      EXPECT_EQ(colour.PixelColor(5, 32) & 0xFFFFFF, clRed) << what;
      EXPECT_EQ(colour.PixelColor(60, 32) & 0xFFFFFF, clBlue) << what;
      if (keep) {
        EXPECT_EQ(colour.PixelColor(5, 0) & 0xFFFFFF, clBlack) << what;
      }
    }
  }
}

// The loader table opens a one-picture GIF (here by ImageMagick) as the plain loader adds it.
TEST(GifImport, LoaderTableTakesAOnePictureGifThroughThePlainLoader) {
  const std::string file = testsupport::MakeScratchDir("gif-table") + "/one.gif";
  bool ok = false;
  testsupport::CommandOutput("/usr/bin/convert '" + kGif + "[0]' '" + file + "'", ok);
  ASSERT_TRUE(ok);
  // An animated file could take another way through the table, so the test first makes sure that
  // this one counts as a single picture.
  ASSERT_FALSE(IsAnimatedGifFile(file));
  TIconProject project;
  ASSERT_EQ(LoadFileIntoProject(file, project), 1);
  TAdvancedIcon plain;
  int w = 0, h = 0;
  LoadGifFileIntoIcon(plain, file, false, h, w);
  ASSERT_EQ(plain.Images.Count(), 1);
  EXPECT_EQ(project.Icon->Images[0]->Data, plain.Images[0]->Data);
  TBitmap colour, mask;
  Parts(plain, 0, colour, mask);
  // Shows that the transparent pixel survived the conversion, so the equal data above covers a
  // mask that is not all opaque.
  EXPECT_TRUE(Clear(mask, 0, 0));
  EXPECT_FALSE(Clear(mask, 1, 0));
}

// A band thinner than a pixel after fitting: the picture is all transparent, nothing breaks.
TEST(GifImport, FittedBandThinnerThanAPixel) {
  // Fitting 300 x 1 into 16 x 16 scales by 16 / 300, which leaves a height of about 0.05 pixel.
  const std::string file = WriteGif(testsupport::MakeScratchDir("gif-thin"), 300, 1);
  for (int filter : {0, 1}) {
    TAdvancedIcon icon;
    LoadGifFileIntoIconResized(icon, file, 16, filter, ImportAlphaThreshold, true, 16);
    ASSERT_EQ(icon.Images.Count(), 1) << filter;
    // The image keeps the full size asked for, even though the fitted picture has no visible row.
    EXPECT_EQ(icon.Images[0]->GetWidth(), 16);
    EXPECT_EQ(icon.Images[0]->GetHeight(), 16);
  }
}

TEST(GifImport, SizeQuestionForLargePictures) {
  const std::string dir = testsupport::MakeScratchDir("gif-large");
  const std::string large = WriteGif(dir, 300, 200);
  TAdvancedIcon icon;
  int w = 0, h = 0;
  LoadGifFileIntoIcon(icon, large, false, h, w);
  // Nothing is added for a picture this large, but its size is still returned, so a caller can ask
  // what to do with it.
  EXPECT_EQ(icon.Images.Count(), 0);
  EXPECT_EQ(w, 300);
  EXPECT_EQ(h, 200);
  // 256 is the largest side taken without a question. At 257 x 1 the width alone is enough to hold
  // the picture back, so the count stays at 1 below.
  LoadGifFileIntoIcon(icon, WriteGif(dir, 256, 256), false, h, w);
  EXPECT_EQ(icon.Images.Count(), 1);
  LoadGifFileIntoIcon(icon, WriteGif(dir, 257, 1), false, h, w);
  EXPECT_EQ(icon.Images.Count(), 1);

  // Answers the size question with 48 x 32 and counts how often it was asked.
  TFixedImageSize resize(TImageSizeChoice{48, 32, 2, false});
  TAdvancedIcon asked;
  EXPECT_EQ(ImportGifFile(asked, large, &resize, "Open"), TImportResult::Added);
  EXPECT_EQ(resize.Asked, 1);
  ASSERT_EQ(asked.Images.Count(), 1);
  EXPECT_EQ(asked.Images[0]->GetWidth(), 48);
  EXPECT_EQ(asked.Images[0]->GetHeight(), 32);

  TFixedImageSize cancel(TImageSizeChoice{}, true);
  TAdvancedIcon cancelled;
  // Cancelling is a result of its own and not an exception, and the icon stays empty.
  EXPECT_EQ(ImportGifFile(cancelled, large, &cancel, "Open"), TImportResult::Cancelled);
  EXPECT_EQ(cancelled.Images.Count(), 0);

  TAdvancedIcon own;  // no question: taken at its own size
  EXPECT_EQ(ImportGifFile(own, large, nullptr, "Open"), TImportResult::Added);
  EXPECT_EQ(own.Images[0]->GetWidth(), 300);
  TFixedImageSize unused;
  EXPECT_EQ(ImportGifFile(own, kGif, &unused, "Open"), TImportResult::Added);
  // The 7 x 5 picture is below the limit, so the question is passed in but never asked.
  EXPECT_EQ(unused.Asked, 0);
}

// A 16-colour ramp of w x h in the format; the pixel (0, 0) masked when masked.
void AddRamp(TAdvancedIcon& icon, TPixelFormat format, bool masked) {
  const int w = 8, h = 4;
  TBitmap b(w, h, format);
  if (format == pf8bit) {
    std::vector<TColor> palette(256);
    for (int i = 0; i < 256; ++i) palette[i] = RGB(i, 255 - i, 40);
    b.SetPalette(palette);
  }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The 32 pixels use the indexes 0, 7, 14 up to 217, all different, so a misplaced pixel
      // changes the result. Index 0 belongs to the pixel (0, 0) alone.
      const int i = (y * w + x) * 7 % 256;
      if (format == pf8bit)
        b.SetRawPixel(x, y, static_cast<uint32_t>(i));
      else
        b.SetRawPixel(x, y, b.ColorToRaw(RGB(i, 255 - i, 40)));
    }
  std::unique_ptr<TBitmap> mask = NewMonochromeBitmap();
  // The mask starts all black, that is opaque; at most one pixel is then set to white.
  bmpSetFormatSizeFill(*mask, w, h, clBlack, pf1bit);
  if (masked) mask->SetRawPixel(0, 0, mask->ColorToRaw(clWhite));
  icon.Images.AddFromBitmap(&b, mask.get(), 0);
}

TEST(GifExport, SubIconToGifReadsBackWithItsTransparency) {
  const std::string dir = testsupport::MakeScratchDir("gif-export");
  struct Case {
    const char* name;
    TPixelFormat format;
    bool masked;
  } cases[] = {{"4 masked", pf4bit, true},
               {"8 masked", pf8bit, true},
               {"8 opaque", pf8bit, false},
               {"24 masked", pf24bit, true},
               {"24 opaque", pf24bit, false}};
  for (const Case& c : cases) {
    TAdvancedIcon icon;
    AddRamp(icon, c.format, c.masked);
    // Makes sure that the icon kept the depth of the case, since otherwise the export would be
    // tested on another format than the name says.
    ASSERT_EQ(icon.Images[0]->GetBitsPerPixel(), PixelFormatBits(c.format)) << c.name;
    TGIFImage gif;
    SubIconToGif(*icon.Images[0], ImportAlphaThreshold, gif);
    // c refers to an element of the array, so the difference of the addresses is its index, 0 to
    // 4, and each case gets its own file.
    const std::string file = dir + "/" + std::to_string(&c - cases) + ".gif";
    gif.SaveToFile(file);
    TGIFImage back;
    back.LoadFromFile(file);
    ASSERT_EQ(back.Frames.size(), 1u) << c.name;
    const TGIFFrame& frame = back.Frames[0];
    // A negative index means that the frame has no transparent colour, as the opaque cases expect.
    EXPECT_EQ(frame.TransparentIndex >= 0, c.masked) << c.name;
    if (c.masked && c.format == pf8bit) {
      EXPECT_EQ(frame.TransparentIndex, 0) << c.name;
    }
    const int w = 8, h = 4;
    const std::vector<uint32_t> magick = Magick(file, w, h);
    ASSERT_EQ(magick.size(), 32u) << c.name;
    TBitmap colour, mask;
    // The reference is what the icon holds, not the ramp, because a 4-bit image has already
    // reduced the ramp to its palette.
    Parts(icon, 0, colour, mask);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint32_t px = magick[static_cast<size_t>(y * w + x)];
        if (c.masked && x == 0 && y == 0) {
          EXPECT_EQ(px >> 24, 0u) << c.name;
          // Behind a transparent pixel the colour has no meaning, so just its alpha is compared.
          continue;
        }
        ASSERT_EQ(px >> 24, 255u) << c.name << " " << x << "," << y;
        const TColor want = colour.PixelColor(x, y);
        EXPECT_EQ(px & 0xFFFFFF, (uint32_t(GetRValue(want)) << 16 | uint32_t(GetGValue(want)) << 8 |
                                  GetBValue(want)))
            << c.name << " " << x << "," << y;
      }
  }
}

TEST(GifExport, ThirtyTwoBitAlphaAtOrBelowTheThresholdIsTransparent) {
  TBitmap b(4, 3, pf32bit);
  bmpFill32(b, 0x50336699);  // alpha 80 everywhere
  // Alpha 0x51 is 81, one above the threshold of 80 used first, so this is the one pixel that
  // stays opaque.
  b.SetRawPixel(1, 1, 0x51FF0000);
  TAdvancedIcon icon;
  icon.Images.AddFromBitmap(&b, nullptr, 0);
  TGIFImage gif;
  // The limit itself counts as transparent: alpha 80 is cleared at threshold 80, and alpha 81 is
  // cleared once the threshold is 81.
  SubIconToGif(*icon.Images[0], 80, gif);
  ASSERT_EQ(gif.Frames.size(), 1u);
  TBitmap frame;
  gif.RenderFrame(0, frame);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(frame.RawPixel(x, y) >> 24, (x == 1 && y == 1) ? 255u : 0u) << x << "," << y;
  EXPECT_EQ(frame.RawPixel(1, 1) & 0xFFFFFF, 0xFF0000u);
  SubIconToGif(*icon.Images[0], 81, gif);  // the GIF is filled anew, every pixel transparent
  ASSERT_EQ(gif.Frames.size(), 1u);
  gif.RenderFrame(0, frame);
  EXPECT_EQ(frame.RawPixel(1, 1) >> 24, 0u);
}

TEST(JpegExport, SavedBitmapReadsBack) {
  const std::string dir = testsupport::MakeScratchDir("jpeg-export");
  TMemoryStream in;
  in.LoadFromFile(kFixtures + "jpeg-rgb.jpg");
  TBitmap source;
  LoadJpegFromMemory(static_cast<const uint8_t*>(in.Memory()), static_cast<size_t>(in.Size()),
                     source);
  const std::string file = dir + "/out.jpg";
  SaveBitmapAsJpegFile(source, 100, file);
  TMemoryStream out;
  out.LoadFromFile(file);
  TBitmap back;
  LoadJpegFromMemory(static_cast<const uint8_t*>(out.Memory()), static_cast<size_t>(out.Size()),
                     back);
  const int w = source.Width(), h = source.Height();
  const std::vector<uint32_t> magick = Magick(file, w, h);
  ASSERT_EQ(back.Width(), w);
  ASSERT_EQ(back.Height(), h);
  ASSERT_EQ(magick.size(), static_cast<size_t>(w) * h);
  // The fixture's sharp 7 x 5 pattern loses some detail; on the whole it stays close.
  auto near = [](int a, int b) { return a - b <= 24 && b - a <= 24; };
  int64_t error = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const TColor s = source.PixelColor(x, y), o = back.PixelColor(x, y);
      const uint32_t m = magick[static_cast<size_t>(y * w + x)];
      // Adds up the absolute differences of the three channels. Dividing by 3 * w * h below gives
      // the mean per channel sample, rounded down, so a few large errors at sharp edges are
      // allowed as long as the whole stays close.
      error += std::abs(GetRValue(s) - GetRValue(o)) + std::abs(GetGValue(s) - GetGValue(o)) +
               std::abs(GetBValue(s) - GetBValue(o));
      // The same file decoded by our reader and by ImageMagick. Each channel may differ by up to
      // 24, because JPEG decoders need not agree to the last bit.
      EXPECT_TRUE(near(GetRValue(o), int(m >> 16 & 255)) && near(GetGValue(o), int(m >> 8 & 255)) &&
                  near(GetBValue(o), int(m & 255)))
          << x << "," << y;
    }
  EXPECT_LE(error / (3 * w * h), 8);
  // A 32-bit bitmap is written from its colours; a file that cannot be made raises.
  TBitmap b32(3, 2, pf32bit);
  // Red 0x20 and blue 0xC0 are 160 apart, far more than the 24 allowed, so swapped channels would
  // fail the check below.
  bmpFill32(b32, 0xFF2040C0);
  SaveBitmapAsJpegFile(b32, 90, dir + "/b32.jpg");
  const std::vector<uint32_t> m32 = Magick(dir + "/b32.jpg", 3, 2);
  // Six pixels for 3 x 2; an unreadable file gives an empty vector, and the next line would then
  // index past its end.
  ASSERT_EQ(m32.size(), 6u);
  EXPECT_TRUE(near(int(m32[0] >> 16 & 255), 0x20) && near(int(m32[0] & 255), 0xC0));
  EXPECT_THROW(SaveBitmapAsJpegFile(source, 100, dir + "/missing/out.jpg"), Exception);
}

}  // namespace
