// The PSD, XPM, XBM, WBMP, Mac icon and palette readers on files written by other tools
// (fixtures/make_format_fixtures.sh), and our writers read back by ImageMagick.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/Lists.h"
#include "document/AdvancedIcon.h"
#include "document/MacIcons.h"
#include "document/PaletteFileReaders.h"
#include "document/WBMPIMAGE.h"
#include "document/psdimage.h"
#include "document/subIcon.h"
#include "document/xpmimage.h"
#include "platform/Exceptions.h"
#include "platform/Graphics.h"
#include "platform/Streams.h"
#include "raster/PaletteOps.h"
#include "tests/common/TestSupport.h"

namespace {

const std::string kFixtures = std::string(MORVELL_TEST_FIXTURES) + "/";

// The pattern of the fixture script, 0xAARRGGBB; transparent pixels are 0.
uint32_t Pattern(int x, int y, bool withAlpha) {
  // The alpha runs along the diagonals. Pattern(0, 0, true) is 0xFF0A0500, (1, 0) has alpha 0 and
  // gives plain 0, and (2, 0) is 0x805A0532.
  static const uint32_t kAlpha[4] = {255, 0, 128, 255};
  const uint32_t a = withAlpha ? kAlpha[(x + y) % 4] : 255;
  if (a == 0) return 0;
  return a << 24 | uint32_t((x * 40 + 10) % 256) << 16 | uint32_t((y * 60 + 5) % 256) << 8 |
         uint32_t((x + y) * 25 % 256);
}
// Black at x = 0, 3, 6 in row 0 and x = 1, 4, 7 in row 1: each row moves the pattern one pixel to
// the right, so swapped bit order or a shifted row shows up.
bool PatternBlack(int x, int y) { return (x + 2 * y) % 3 == 0; }

// 0xAARRGGBB of a pixel of any format (alpha 255 below 32 bits).
uint32_t Argb(const TBitmap& b, int x, int y) {
  // A 32-bit pixel is taken raw to keep its alpha. Other formats go through TColor, which has red
  // in the lowest byte, so the channels are put in the other order below.
  if (b.PixelFormat() == pf32bit) return b.RawPixel(x, y);
  const TColor c = b.PixelColor(x, y);
  return 0xFF000000 | uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 | GetBValue(c);
}

// A width and height of 0 mean that the picture could not be read.
struct Rgba {
  int w = 0, h = 0;
  std::vector<uint32_t> pixels;  // 0xAARRGGBB
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * w + x]; }
};

// The first picture of the file as ImageMagick reads it.
Rgba Magick(const std::string& file) {
  Rgba out;
  // The suffix [0] picks the first picture. PAM has a short text header followed by raw samples,
  // which the loop below takes as four 8-bit channels per pixel. Error text is dropped, so a
  // failed command shows up as missing output.
  const std::string cmd = "/usr/bin/convert '" + file + "[0]' -depth 8 -alpha on pam:- 2>/dev/null";
  FILE* pipe = popen(cmd.c_str(), "r");
  if (pipe == nullptr) return out;
  std::string bytes;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) bytes.append(buffer, n);
  pclose(pipe);
  const size_t end = bytes.find("ENDHDR\n");
  if (end == std::string::npos) return out;
  std::sscanf(bytes.c_str() + bytes.find("WIDTH"), "WIDTH %d", &out.w);
  std::sscanf(bytes.c_str() + bytes.find("HEIGHT"), "HEIGHT %d", &out.h);
  // The 7 is the length of the ENDHDR line with its line break; the samples start right after it.
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data() + end + 7);
  // Too few bytes for the size in the header give an empty result, so the caller fails on the size
  // and the loop below does not read past the buffer.
  if (bytes.size() - end - 7 < static_cast<size_t>(out.w) * out.h * 4) return Rgba{};
  for (int i = 0; i < out.w * out.h; ++i, p += 4)
    out.pixels.push_back(uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
  return out;
}

// Alpha 0 counts as 0 whatever the colour.
uint32_t Clean(uint32_t argb) { return (argb >> 24) == 0 ? 0 : argb; }

// The expected values are not passed through Clean, so the function given must return 0 for
// transparent pixels. A failed ASSERT leaves this helper at the first wrong pixel, but the calling
// test goes on.
void ExpectPixels(const TBitmap& b, int w, int h, uint32_t (*expected)(int, int),
                  const std::string& what) {
  ASSERT_EQ(b.Width(), w) << what;
  ASSERT_EQ(b.Height(), h) << what;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      ASSERT_EQ(Clean(Argb(b, x, y)), expected(x, y)) << what << " at " << x << "," << y;
}

// Both sides go through Clean, because the two readers may keep different colours under alpha 0.
// If ImageMagick gave nothing, the width is 0 and the first check fails.
void ExpectMagickReads(const std::string& file, const TBitmap& ours, const std::string& what) {
  const Rgba magick = Magick(file);
  ASSERT_EQ(magick.w, ours.Width()) << what;
  ASSERT_EQ(magick.h, ours.Height()) << what;
  for (int y = 0; y < magick.h; ++y)
    for (int x = 0; x < magick.w; ++x)
      ASSERT_EQ(Clean(magick.At(x, y)), Clean(Argb(ours, x, y))) << what << " at " << x << "," << y;
}

// These wrappers exist because ExpectPixels takes a plain function of x and y.
uint32_t Opaque(int x, int y) { return Pattern(x, y, false); }
uint32_t WithAlpha(int x, int y) { return Pattern(x, y, true); }
uint32_t Bits(int x, int y) { return PatternBlack(x, y) ? 0xFF000000 : 0xFFFFFFFF; }

class FormatFixtures : public ::testing::Test {
protected:
  void SetUp() override { dir = testsupport::MakeScratchDir("format-fixtures"); }
  std::string Path(const std::string& name) const { return dir + "/" + name; }
  std::string dir;
};

TEST_F(FormatFixtures, PsdCompositesRawPackBitsAndSixteenBit) {
  // Three encodings of one picture: the 16-bit file must come out as 24-bit with the same values
  // as the others.
  for (const char* name : {"psd-rgb.psd", "psd-rle.psd", "psd-rgb16.psd"}) {
    TPSDImage psd;
    psd.LoadFromFile(kFixtures + name);
    EXPECT_EQ(psd.PixelFormat(), pf24bit) << name;
    ExpectPixels(psd, 6, 4, Opaque, name);
  }
  TPSDImage grey;
  grey.LoadFromFile(kFixtures + "psd-grey.psd");
  EXPECT_EQ(grey.PixelFormat(), pf8bit);
  // The grey file does not hold the colour pattern, so ImageMagick's reading serves as the
  // reference.
  ExpectMagickReads(kFixtures + "psd-grey.psd", grey, "grey");
}

TEST_F(FormatFixtures, PsdLayersKeepTheirPlaceNameAndPixels) {
  TPSDImage psd;
  psd.LoadFromFile(kFixtures + "psd-layers.psd");
  ASSERT_EQ(psd.Layers.size(), 2u);
  const TPSDLayer& front = *psd.Layers[0];
  EXPECT_EQ(front.Name(), "Front layer");
  EXPECT_EQ(front.Left, 1);
  EXPECT_EQ(front.Top, 2);
  EXPECT_EQ(front.Width(), 4);
  EXPECT_EQ(front.Height(), 3);
  EXPECT_EQ(psd.Layers[1]->Name(), "Back");
  TBitmap pixels;
  // Gives the layer's own 4 x 3 pixels without its offset, so the pattern starts at (0, 0) again.
  psd.GetLayerPixels(0, pixels);
  ExpectPixels(pixels, 4, 3, WithAlpha, "front layer");
  // The bitmap still holds the front layer; the call has to change its size from 4 x 3 to 3 x 2 as
  // well as its pixels.
  psd.GetLayerPixels(1, pixels);
  ExpectPixels(pixels, 3, 2, Opaque, "back layer");
  // Placed on the document; the back layer at (5, 4) reaches past the right edge.
  TBitmap placed;
  psd.GetLayerBitmap(1, placed);
  ASSERT_EQ(placed.Width(), 8);
  ASSERT_EQ(placed.Height(), 6);
  EXPECT_EQ(Clean(Argb(placed, 0, 0)), 0u);
  // The placed bitmap has the size of the document, so its pixel (x, y) is layer pixel (x - 5, y -
  // 4): (5, 4) shows (0, 0) and (7, 5) shows (2, 1). Whatever the layer does not cover has alpha
  // 0.
  EXPECT_EQ(Argb(placed, 5, 4), Opaque(0, 0));
  EXPECT_EQ(Argb(placed, 7, 5), Opaque(2, 1));
}

TEST_F(FormatFixtures, XpmXbmAndWbmpFixtures) {
  TXPMImage xpm;
  xpm.LoadFromFile(kFixtures + "xpm-alpha.xpm");
  EXPECT_FALSE(xpm.ImageName.empty());
  ASSERT_EQ(xpm.Width(), 5);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) {
      if ((Pattern(x, y, true) >> 24) != 128) {  // half alpha has no form in XPM
        // Compared raw, without Clean, so a transparent pixel has to be exactly 0 here.
        EXPECT_EQ(xpm.RawPixel(x, y), Pattern(x, y, true)) << x << "," << y;
      }
    }
  }
  ExpectMagickReads(kFixtures + "xpm-alpha.xpm", xpm, "xpm");

  TXBMImage xbm;
  xbm.LoadFromFile(kFixtures + "xbm-bits.xbm");
  EXPECT_EQ(xbm.HotSpotX, -1);
  ExpectPixels(xbm, 11, 3, Bits, "xbm");
  TWapBitmap wbmp;
  wbmp.LoadFromFile(kFixtures + "wbmp-bits.wbmp");
  ExpectPixels(wbmp.Bitmap(), 11, 3, Bits, "wbmp");
}

TEST_F(FormatFixtures, MacIconsGiveEachImageWithItsAlpha) {
  TAdvancedIcon icon;
  LoadMacIconFile(kFixtures + "mac-icons.icns", icon);
  ASSERT_EQ(icon.Images.Count(), 2);
  for (int i = 0; i < 2; ++i) {
    TBitmap colour;
    icon.Images.Get(i)->GetBitmaps(nullptr, &colour, nullptr, 0);
    // The images come in the order 32 x 32, then 16 x 16. Unlike XPM they keep half alpha, so the
    // whole pattern is compared.
    ExpectPixels(colour, i == 0 ? 32 : 16, i == 0 ? 32 : 16, WithAlpha, "icns image");
  }
}

TEST_F(FormatFixtures, PaletteFilesOfEachFormat) {
  // Colours in TColor order, red in the lowest byte: 0x0000FF is red, 0xFF0000 is blue, and
  // 0x1E140A is red 10, green 20, blue 30.
  const std::vector<int32_t> expected = {0x0000FF, 0x00FF00, 0xFF0000, 0x1E140A};
  for (const char* name : {"pal-jasc.pal", "pal-riff.pal", "pal-table.act", "pal-script.rc"}) {
    TListLongint list;
    ASSERT_TRUE(LoadPaletteFile(kFixtures + name, list)) << name;
    ASSERT_EQ(list.Count(), 4) << name;
    // The top byte is masked off because an entry read from the RIFF file can carry its flags
    // there.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(list.Get(i) & 0xFFFFFF, expected[i]) << name << " " << i;
    // The named-palette lookup reaches the file through the hook.
    TListLongint byName;
    GetPaletteByName(kFixtures + name, byName);
    EXPECT_EQ(byName.Count(), 4) << name;
  }
  TListLongint riff;
  LoadPaletteFile(kFixtures + "pal-riff.pal", riff);
  // The entry is a signed number; the cast makes the shift bring in zeros, so a flags byte of 0x80
  // or more would compare properly too.
  EXPECT_EQ(uint32_t(riff.Get(3)) >> 24, 1u);  // the flags byte
  TBitmap bitmap(2, 2, pf8bit);
  LoadBitmapPalette(bitmap, kFixtures + "pal-jasc.pal");
  EXPECT_EQ(bitmap.PaletteEntry(3), 0x1E140Au);
}

TEST_F(FormatFixtures, PaletteDispatchByKindAndExtension) {
  const std::string riff = testsupport::ReadFileBytes(kFixtures + "pal-riff.pal");
  std::string lower = riff;
  // Offset 8 lies after the 4-byte RIFF tag and the 4-byte length. Only the form type changes
  // case, so the file still begins with "RIFF".
  lower.replace(8, 8, "pal data");
  struct Case {
    std::string name, bytes;
    bool read;
    int count;
  };
  // An 8-bit bitmap brings a palette of 256 entries, the count expected for pic.bmp although it
  // has just two pixels.
  TBitmap bmp(2, 1, pf8bit);
  bmp.SaveToFile(Path("p.bmp"));
  const std::string bmpBytes = testsupport::ReadFileBytes(Path("p.bmp"));
  const std::vector<Case> cases = {
      {"a.act", std::string(100, '\1'), false, 0},            // neither 3n nor 772 bytes
      {"b.act", std::string(99, '\1'), true, 33},
      {"lower.bin", lower, true, 4},                          // unknown kind starting "RIFF"
      {"lower.pal", lower, false, 0},                         // ".pal" goes to JASC
      {"pic.bmp", bmpBytes, true, 256},
      {"x.txt", "JASC-PAL\n0100\n1\n1 2 3\n", false, 0},
  };
  for (const Case& c : cases) {
    testsupport::WriteFileBytes(Path(c.name), c.bytes);
    TListLongint list;
    // Set before the try, so a reader that raises counts as a refusal just like one that returns
    // false.
    bool read = false;
    try {
      read = LoadPaletteFile(Path(c.name), list);
    } catch (const Exception&) {
    }
    EXPECT_EQ(read, c.read) << c.name;
    if (c.read) {
      EXPECT_EQ(list.Count(), c.count) << c.name;
    }
  }
}

// A 32-bit picture of the pattern with full and no alpha only.
void PatternBitmap(TBitmap& b, int w, int h, bool withAlpha) {
  b.SetPixelFormat(pf32bit);
  b.SetSize(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t v = Pattern(x, y, withAlpha);
      // Half alpha becomes full, for instance 0x805A0532 turns into 0xFF5A0532, since the same
      // bitmap is also written as XPM. Pixels with alpha 0 stay 0.
      if ((v >> 24) == 128) v |= 0xFF000000;
      b.SetRawPixel(x, y, v);
    }
}

TEST_F(FormatFixtures, ImageMagickReadsWhatWeWrite) {
  TBitmap rgba;
  PatternBitmap(rgba, 7, 5, true);
  TBitmap rgb;
  PatternBitmap(rgb, 7, 5, false);
  // Converted after filling, because PatternBitmap writes 32-bit raw values.
  rgb.SetPixelFormat(pf24bit);

  for (TBitmap* source : {&rgb, &rgba}) {
    TPSDImage psd;
    psd.Assign(source);
    // The layer must not show in the composite: the file is compared with the source alone, at
    // every pixel. No name is passed, so the layer gets the numbered name checked below.
    psd.AddLayer(rgb, nullptr, 2, 1);
    psd.SaveToFile(Path("out.psd"));
    ExpectMagickReads(Path("out.psd"), *source, "psd composite");
    TPSDImage back;
    back.LoadFromFile(Path("out.psd"));
    ASSERT_EQ(back.Layers.size(), 1u);
    EXPECT_EQ(back.Layers[0]->Name(), "Layer 1");
    if (source == &rgb) {
      ExpectPixels(back, 7, 5, Opaque, "psd read back");
    } else {
      // A lambda without captures still converts to the plain function pointer ExpectPixels wants.
      // It repeats the change from half to full alpha made by PatternBitmap.
      ExpectPixels(back, 7, 5, [](int x, int y) {
        const uint32_t v = Pattern(x, y, true);
        return (v >> 24) == 128 ? v | 0xFF000000 : v;
      }, "psd read back");
    }
  }
  TBitmap indexed(4, 3, pf8bit);
  // Gives the indexes 0 to 11, each used once, so the last pixel (3, 2) must read back as 11.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) indexed.ScanLine(y)[x] = static_cast<uint8_t>(x + 4 * y);
  TPSDImage psd8;
  psd8.Assign(&indexed);
  psd8.AddLayer(rgb, nullptr, 0, 0);
  psd8.SaveToFile(Path("indexed.psd"));
  // ImageMagick 6 reads no indexed PSD of ours or its own without its layers: our reader only.
  TPSDImage indexedBack;
  indexedBack.LoadFromFile(Path("indexed.psd"));
  ASSERT_EQ(indexedBack.PixelFormat(), pf8bit);
  EXPECT_EQ(indexedBack.ScanLine(2)[3], 11);
  EXPECT_EQ(indexedBack.PaletteEntry(11), indexed.PaletteEntry(11));

  TXPMImage xpm;
  xpm.Assign(&rgba);
  xpm.ImageName = "Pattern 1";
  xpm.SaveToFile(Path("out.xpm"));
  // Saving rewrites the name in the object itself to a form that fits a C identifier: lower case,
  // with an underscore for the space.
  EXPECT_EQ(xpm.ImageName, "pattern_1");
  ExpectMagickReads(Path("out.xpm"), rgba, "xpm");

  TBitmap bits(11, 3, pf24bit);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 11; ++x) bits.SetRawPixel(x, y, PatternBlack(x, y) ? 0 : 0xFFFFFF);
  // ImageMagick 6 reads XBM declared "static const unsigned char" as no image: another setting.
  XpmCharType = "static unsigned";
  TXBMImage xbm;
  xbm.Assign(&bits);
  // XBM holds one bit per pixel, so the 24-bit picture is reduced before saving. SaveWbmpFile
  // below takes the 24-bit bitmap as it is.
  xbm.SetPixelFormat(pf1bit);
  xbm.SaveToFile(Path("out.xbm"));
  // The setting is global and would reach later writes, so it is dropped as soon as the file is
  // out.
  XpmCharType.clear();
  ExpectMagickReads(Path("out.xbm"), bits, "xbm");
  SaveWbmpFile(bits, Path("out.wbmp"));
  ExpectMagickReads(Path("out.wbmp"), bits, "wbmp");
}

}  // namespace
