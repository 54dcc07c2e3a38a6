// What our icon and cursor writers produce reads back in other tools (icotool, ImageMagick).
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document/AdvancedIcon.h"
#include "document/IconFromBitmap.h"
#include "document/subIcon.h"
#include "platform/Canvas.h"
#include "platform/Colors.h"
#include "platform/Graphics.h"
#include "tests/common/TestSupport.h"

namespace {

// Returns true only when the command ends normally with exit code 0. `out` collects standard
// output alone and may hold partial output after a failure. Bytes are appended by count, so binary
// data with zero bytes, such as raw RGBA, arrives whole.
bool RunCommand(const std::string& cmd, std::string& out) {
  out.clear();
  FILE* pipe = popen(cmd.c_str(), "r");
  if (pipe == nullptr) return false;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  // The pipe is read to its end first, since a command with much output would otherwise block on a
  // full pipe. The exit code has a meaning only if WIFEXITED holds, hence the order of the two
  // tests below.
  const int status = pclose(pipe);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// These are the same absolute paths the commands use, so a tool installed elsewhere counts as
// missing and the tests are skipped.
bool HaveTools() {
  return std::filesystem::exists("/usr/bin/icotool") && std::filesystem::exists("/usr/bin/convert");
}

// Each channel wraps into 0..255, and neighbours differ in it, so shifted rows or swapped channels
// show up. Pixel (3, 2) gives red 111, green 106 and blue 145.
TColor Pattern(int x, int y) { return RGB(x * 37 % 256, y * 53 % 256, (x + y) * 29 % 256); }

// A bitmap of the format filled with the pattern (32-bit: alpha varies), and a mask that makes
// the top-left pixel transparent.
struct Picture {
  TBitmap colour;
  TBitmap mask;
  Picture(TPixelFormat format, int w, int h) : colour(w, h, format), mask(w, h, pf1bit) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) colour.Canvas()->SetPixel(x, y, Pattern(x, y));
    // Alpha is byte 3 of each four-byte pixel and is set after the colours, so it holds whatever
    // SetPixel left there. Odd x + y is opaque and even is transparent, a checkerboard starting
    // with a clear corner.
    if (format == pf32bit)
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) colour.ScanLine(y)[4 * x + 3] = (x + y) % 2 ? 255 : 0;
    // In the mask black means opaque and white transparent: all is filled black first, then the
    // one corner pixel is set white.
    mask.Canvas()->Brush.Color = clBlack;
    mask.Canvas()->FillRect(Rect(0, 0, w, h));
    mask.Canvas()->SetPixel(0, 0, clWhite);
  }
};

// RGBA bytes of image `index` of the file as ImageMagick decodes it.
std::string MagickRgba(const std::string& path, int index) {
  std::string out;
  // The quotes keep the shell from treating the brackets as a file pattern. An empty result stands
  // for failure, which the caller's size check then catches.
  if (!RunCommand("/usr/bin/convert '" + path + "[" + std::to_string(index) + "]' -depth 8 rgba:-",
           out))
    return {};
  return out;
}

}  // namespace

TEST(Interop, OurIconsReadBackInIcotoolAndImageMagick) {
  if (!HaveTools()) GTEST_SKIP() << "icotool or ImageMagick missing";
  struct Case {
    TPixelFormat format;
    int w, h, bpp;
    bool packed;
  } cases[] = {{pf4bit, 7, 5, 4, false},
               {pf8bit, 9, 7, 8, false},
               {pf24bit, 11, 9, 24, false},
               {pf32bit, 13, 11, 32, false},
               {pf32bit, 300, 260, 32, true}};
  TAdvancedIcon icon;
  for (const Case& c : cases) {
    Picture p(c.format, c.w, c.h);
    // A 32-bit image carries its transparency in its alpha and gets no mask; the others depend on
    // theirs. The image just added is the last one, which is how the next line finds it.
    icon.Images.AddFromBitmap(&p.colour, c.format == pf32bit ? nullptr : &p.mask, 0);
    icon.Images[icon.Images.Count() - 1]->Packed = c.packed;
  }
  const std::string path = testsupport::MakeScratchDir("interop") + "/ours.ico";
  icon.SaveToFile(path);

  std::string listing;
  ASSERT_TRUE(RunCommand("/usr/bin/icotool -l '" + path + "'", listing));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    // icotool counts images from 1, while the ImageMagick index further down counts from 0. The
    // bit depth is compared only for unpacked images.
    const std::string line = "--icon --index=" + std::to_string(i + 1) +
                             " --width=" + std::to_string(c.w) +
                             " --height=" + std::to_string(c.h);
    EXPECT_NE(listing.find(line), std::string::npos) << line << "\n" << listing;
    if (!c.packed) {
      EXPECT_NE(listing.find(line + " --bit-depth=" + std::to_string(c.bpp)), std::string::npos)
          << listing;
    }
  }

  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const std::string rgba = MagickRgba(path, static_cast<int>(i));
    // This has to stop the test on a mismatch, because the loops below index the bytes without a
    // check. The 7 x 5 image needs 7 * 5 * 4 = 140 bytes.
    ASSERT_EQ(rgba.size(), static_cast<size_t>(c.w) * c.h * 4) << "image " << i;
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        const uint8_t* px = reinterpret_cast<const uint8_t*>(rgba.data()) + 4 * (y * c.w + x);
        // Repeats the rules Picture used: the checkerboard for 32-bit images, the corner pixel
        // alone for the masked ones. Colour under a transparent pixel is not compared.
        const bool transparent = c.format == pf32bit ? (x + y) % 2 == 0 : (x == 0 && y == 0);
        SCOPED_TRACE("image " + std::to_string(i) + " at " + std::to_string(x) + "," +
                     std::to_string(y));
        if (transparent) {
          EXPECT_EQ(px[3], 0);
          continue;
        }
        EXPECT_EQ(px[3], 255);
        // Indexed images can only hold colours of their palette, so the pattern need not survive
        // exactly there and just their alpha is checked.
        if (c.format == pf24bit || c.format == pf32bit) {
          const TColor want = Pattern(x, y);
          EXPECT_EQ(px[0], GetRValue(want));
          EXPECT_EQ(px[1], GetGValue(want));
          EXPECT_EQ(px[2], GetBValue(want));
        }
      }
  }
}

TEST(Interop, OurCursorsKeepTheirHotSpotsInIcotool) {
  if (!HaveTools()) GTEST_SKIP() << "icotool or ImageMagick missing";
  TAdvancedIcon cursor;
  Picture a(pf32bit, 7, 9), b(pf4bit, 6, 5);
  cursor.Images.AddFromBitmap(&a.colour, nullptr, 0);
  cursor.Images.AddFromBitmap(&b.colour, &b.mask, 0);
  // Each hot spot lies inside its image and has different x and y, so swapped coordinates or
  // swapped images would be noticed.
  cursor.Images[0]->HotSpotX = 3;
  cursor.Images[0]->HotSpotY = 5;
  cursor.Images[1]->HotSpotX = 1;
  cursor.Images[1]->HotSpotY = 4;
  const std::string path = testsupport::MakeScratchDir("interop") + "/ours.cur";
  cursor.SaveCursorToFile(path);
  std::string listing;
  ASSERT_TRUE(RunCommand("/usr/bin/icotool -l '" + path + "'", listing));
  EXPECT_NE(listing.find("--cursor --index=1 --width=7 --height=9 --bit-depth=32 "
                         "--palette-size=0 --hotspot-x=3 --hotspot-y=5"),
            std::string::npos)
      << listing;
  // The 4-bit cursor must list a palette of 2^4 = 16 entries, the 32-bit one above none.
  EXPECT_NE(listing.find("--cursor --index=2 --width=6 --height=5 --bit-depth=4 "
                         "--palette-size=16 --hotspot-x=1 --hotspot-y=4"),
            std::string::npos)
      << listing;
}
