// XPM colour tokens, keys and rows, the thumbnail form, XBM rows, hot spots and masks, and WBMP
// integers and headers.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document/AdvancedIcon.h"
#include "document/WBMPIMAGE.h"
#include "document/subIcon.h"
#include "document/xpmimage.h"
#include "platform/Exceptions.h"
#include "platform/Streams.h"
#include "platform/SysUtils.h"
#include "tests/common/TestSupport.h"

namespace {

// The length comes from the string's size, not from a terminator, so inputs with zero bytes in
// them, such as the WBMP headers below, reach the loader whole.
template <class Graphic>
void LoadText(Graphic& g, const std::string& text) {
  TCustomMemoryStream s;
  s.SetPointer(text.data(), static_cast<int64_t>(text.size()));
  g.LoadFromStream(s);
}

template <class Graphic>
std::string SaveText(Graphic& g) {
  TMemoryStream out;
  g.SaveToStream(out);
  return std::string(reinterpret_cast<const char*>(out.Memory()), out.Size());
}

// Turns a raised Exception into its message for comparison; something thrown that is not an
// Exception passes through and fails the test.
std::string Raises(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exception& e) {
    return e.what();
  }
  return "";
}

TEST(XpmImage, ColourTokens) {
  struct Case {
    const char* line;
    uint32_t pixel;
  };
  // Four digits a channel shrink to two, so #ffff0000ffff gives FF00FF. A grey number is a
  // percentage: 50 gives 127.5, rounded up to 0x80, and 999999 is held at white. An unknown name
  // gives opaque black, while None and a line without a c key give 0.
  const std::vector<Case> cases = {
      {"a c None", 0},
      {"a c #FF0000", 0xFFFF0000},
      {"a c #ffff0000ffff", 0xFFFF00FF},
      {"a c red", 0xFFFF0000},
      {"a c red3", 0xFFCD0000},
      {"a c grey50", 0xFF808080},
      {"a c gray100", 0xFFFFFFFF},
      {"a c grey999999", 0xFFFFFFFF},
      {"a c maroon", 0xFFB03060},
      {"a c nosuchname", 0xFF000000},
      {"a c #00FF00 s mask", 0xFF00FF00},
      {"a s mask", 0},  // no colour key: undefined
  };
  for (const Case& c : cases) {
    TXPMImage xpm;
    LoadText(xpm, std::string("/* XPM */\nstatic char *x_xpm[] = {\n\"1 1 1 1\",\n\"") + c.line +
                      "\",\n\"a\"};\n");
    EXPECT_EQ(xpm.RawPixel(0, 0), c.pixel) << c.line;
    EXPECT_EQ(xpm.ImageName, "x");
  }
}

TEST(XpmImage, KeysRowsAndDamage) {
  TXPMImage xpm;
  // Two characters a pixel, a comment in the body, a row too short.
  LoadText(xpm,
           "/* XPM */\nstatic char * s[] = {\n/* values */\"3 2 2 2\",\n\"ab\tc #010203\",\n"
           "\"cd c white\",\n\"abcdab\",\n\"cd\"};");
  EXPECT_EQ(xpm.RawPixel(0, 0), 0xFF010203u);
  EXPECT_EQ(xpm.RawPixel(1, 0), 0xFFFFFFFFu);
  // Row 1 is just "cd", one pixel of the three, so the pixels after it stay at 0.
  EXPECT_EQ(xpm.RawPixel(1, 1), 0u);
  EXPECT_EQ(Raises([] { TXPMImage x; LoadText(x, "no strings"); }),
            XpmMessages::Err1);
  EXPECT_EQ(Raises([] { TXPMImage x; LoadText(x, "{\"6000 1 1 1\""); }), XpmMessages::Err2);
  EXPECT_EQ(Raises([] { TXPMImage x; LoadText(x, "{\"1 1 1 5\""); }), XpmMessages::Err2);
  // Thumbnail form.
  LoadText(xpm, std::string("P7 332\n#END_OF_COMMENTS:\n3 1 255\n\xE0\x10", 35));
  EXPECT_EQ(xpm.RawPixel(0, 0), 0xFFFF0000u);
  EXPECT_EQ(xpm.RawPixel(1, 0), 0xFF800000u);
  // The header promises three pixels but two bytes follow it; the third pixel stays at 0 and
  // nothing is raised.
  EXPECT_EQ(xpm.RawPixel(2, 0), 0u);
  EXPECT_EQ(Raises([] { TXPMImage x; LoadText(x, "P7 332\n1 1 1\n"); }),
            XpmMessages::NoEndOfComments);
}

TEST(XpmImage, WriterTextAndCharactersPerPixel) {
  TBitmap b(2, 1, pf32bit);
  b.SetRawPixel(0, 0, 0xFF000000);
  b.SetRawPixel(1, 0, 0);
  TXPMImage xpm;
  xpm.Assign(&b);
  xpm.ImageName = "My Icon-1";
  // None takes the first key, a space, and black the next, an exclamation mark, so the row reads
  // black then transparent. The header counts two colours because None is one of them.
  EXPECT_EQ(SaveText(xpm),
            "/* XPM */ \nstatic const unsigned char * my_icon_1_xpm[] = {\n\"2 1 2 1\",\n"
            "\" \tc None\",\n\"!\tc black\",\n\"! \"};");
  // 91 colours and the transparent entry fit one character; one more needs two.
  for (int n : {91, 92}) {
    TBitmap many(n, 1, pf32bit);
    // Starting from 1 gives n distinct opaque colours. No pixel is transparent, yet None keeps its
    // entry, so the header has to say n + 1: 92 entries in one character, 93 in two.
    for (int x = 0; x < n; ++x) many.SetRawPixel(x, 0, 0xFF000000u | uint32_t(x + 1));
    TXPMImage big;
    big.Assign(&many);
    const std::string text = SaveText(big);
    EXPECT_NE(text.find(Format("\"%d 1 %d %d\"", n, n + 1, n == 91 ? 1 : 2)), std::string::npos);
    TXPMImage back;
    LoadText(back, text);
    EXPECT_EQ(back.RawPixel(n - 1, 0), 0xFF000000u | uint32_t(n));
  }
  EXPECT_EQ(XpmIdentifier("9lives"), "s9lives");
  EXPECT_EQ(XpmIdentifier(""), "noname");
}

TEST(XbmImage, RowsLinesHotSpotAndMask) {
  for (int w : {9, 16, 17}) {
    TBitmap b(w, 1, pf1bit);
    TXBMImage xbm;
    xbm.Assign(&b);
    const std::string text = SaveText(xbm);
    // Each data byte is printed as 0x and two digits, so the letter x counts bytes. This holds
    // because no hot spot is set; an x_hot line would add one more. Widths 9, 16 and 17 need 2, 2
    // and 3 bytes.
    const size_t bytes = std::count(text.begin(), text.end(), 'x') - 0;
    EXPECT_EQ(bytes, static_cast<size_t>((w + 7) / 8)) << w;
  }
  TBitmap twenty(8, 20, pf1bit);
  TXBMImage xbm;
  xbm.Assign(&twenty);
  xbm.ImageName = "t";
  xbm.HotSpotX = 3;
  xbm.HotSpotY = 4;
  const std::string text = SaveText(xbm);
  EXPECT_NE(text.find("#define t_width 8\n#define t_height 20\n#define t_x_hot 3\n"
                      "#define t_y_hot 4\nstatic const unsigned char t_bits[] = {\n  0x00,"),
            std::string::npos);
  // The search starts inside the first indent, so it finds the break before the second data line.
  // Of the 20 bytes, 8 stand from there on, leaving 12 on the first line.
  const size_t second = text.find("\n  ", text.find("{\n  ") + 3);
  EXPECT_EQ(std::count(text.begin() + second, text.end(), 'x'), 8);
  EXPECT_EQ(text.substr(text.size() - 6), "0x00};");

  TXBMImage back;
  // The lowest bit is the leftmost pixel and a set bit is black: 0x05 gives black, white, black.
  // With no hot spot lines HotSpotX is -1.
  LoadText(back, "#define a_width 3\n#define a_height 1\nstatic char a_bits[] = {0x05};");
  EXPECT_EQ(back.HotSpotX, -1);
  EXPECT_EQ(back.PixelColor(0, 0), 0u);
  EXPECT_EQ(back.PixelColor(1, 0), 0xFFFFFFu);
  EXPECT_EQ(Raises([] { TXBMImage x; LoadText(x, "#define a_width 3\n#define a_height 1\n"
                                                 "char a_bits[] = {0x05, 0x01};"); }),
            XpmMessages::Err5);
  EXPECT_EQ(Raises([] { TXBMImage x; LoadText(x, "#define a_width 0\n"); }), XpmMessages::Err4);
  EXPECT_EQ(Raises([] { TXBMImage x; LoadText(x, ""); }), XpmMessages::ZeroFile);

  // With a mask file: the masked pixels toggle on writing and back on reading; an image
  // without a hot spot goes into an icon with (0, 0).
  const std::string dir = testsupport::MakeScratchDir("xbm");
  TXBMImage masked;
  TBitmap pixels(2, 1, pf1bit);
  pixels.SetPalette({0, 0xFFFFFF});
  pixels.ScanLine(0)[0] = 0xFF;  // both white
  masked.Assign(&pixels);
  masked.MaskBitmap = std::make_unique<TBitmap>(2, 1, pf1bit);
  masked.MaskBitmap->SetPalette({0, 0xFFFFFF});
  masked.MaskBitmap->ScanLine(0)[0] = 0x40;  // only pixel 1 transparent
  masked.SaveToFile(dir + "/m.xbm");
  EXPECT_EQ(masked.PixelColor(1, 0), 0xFFFFFFu);  // toggled back after writing
  TXBMImage alone;  // the image file without its mask holds the toggled pixel
  // Loading from a stream brings in no mask, so pixel 1 shows as stored: white toggled to black.
  LoadText(alone, testsupport::ReadFileBytes(dir + "/m.xbm"));
  EXPECT_EQ(alone.PixelColor(1, 0), 0u);
  EXPECT_EQ(alone.PixelColor(0, 0), 0xFFFFFFu);
  TXBMImage read;
  // Loading by file name also picks up the mask saved with the image and toggles pixel 1 again,
  // back to white.
  read.LoadFromFile(dir + "/m.xbm");
  ASSERT_TRUE(read.MaskBitmap);
  EXPECT_EQ(read.PixelColor(1, 0), 0xFFFFFFu);
  EXPECT_EQ(read.MaskBitmap->PixelColor(1, 0), 0xFFFFFFu);
  TAdvancedIcon icon;
  read.AddToIcon(icon);
  ASSERT_EQ(icon.Images.Count(), 1);
  EXPECT_EQ(icon.Images.Get(0)->HotSpotX, 0);
}

TEST(WapBitmap, IntegersHeaderRowsAndDamage) {
  // Seven bits go in a byte, highest group first, with the top bit set while more follow: 200 is 1
  // * 128 + 72, giving 0x81 0x48. The values sit on both sides of the steps to two bytes at 128
  // and to three at 16384.
  for (uint32_t v : {0u, 127u, 128u, 200u, 300u, 16383u, 16384u}) {
    TMemoryStream out;
    WriteWbmpInteger(out, v);
    if (v == 200) {
      EXPECT_EQ(out.Bytes(), (std::vector<uint8_t>{0x81, 0x48}));
    } else if (v == 300) {
      EXPECT_EQ(out.Bytes(), (std::vector<uint8_t>{0x82, 0x2C}));
    } else if (v == 16384) {
      EXPECT_EQ(out.Bytes(), (std::vector<uint8_t>{0x81, 0x80, 0x00}));
    }
    // Read back through a 1 x 1 picture of that width.
    if (v > 0 && v < 6000) {
      TMemoryStream file;
      file.WriteU16(0);
      WriteWbmpInteger(file, v);
      WriteWbmpInteger(file, 1);
      file.WriteBytes(std::string((v + 7) / 8, '\0'));
      file.SetPosition(0);
      TWapBitmap w;
      w.LoadFromStream(file);
      EXPECT_EQ(w.Width(), static_cast<int>(v));
    }
  }
  TWapBitmap wbmp;
  TBitmap mono(16, 16, pf1bit);
  wbmp.Assign(&mono);
  const std::string bytes = SaveText(wbmp);
  ASSERT_EQ(bytes.size(), 4u + 32u);
  EXPECT_EQ(bytes.substr(0, 4), std::string("\0\0\x10\x10", 4));
  TWapBitmap back;
  // The width 0x81 0x48 is 200 and the height 1. A set bit is white, so 0xF0 gives four white
  // pixels and then four black ones.
  LoadText(back, std::string("\0\0\x81\x48\x01", 5) + std::string(25, '\xF0'));
  EXPECT_EQ(back.Width(), 200);
  EXPECT_EQ(back.Bitmap().PixelColor(0, 0), 0xFFFFFFu);
  EXPECT_EQ(back.Bitmap().PixelColor(4, 0), 0u);
  LoadText(back, std::string("\0\0\x09\x01\xFF\x80", 6));
  EXPECT_EQ(back.Bitmap().PixelColor(8, 0), 0xFFFFFFu);
  EXPECT_EQ(Raises([] { TWapBitmap w; LoadText(w, std::string("\0\1\1\1\0", 5)); }),
            WbmpMessages::InvalidHeader);
  // An 8 x 2 picture needs two row bytes and one is there.
  EXPECT_EQ(Raises([] { TWapBitmap w; LoadText(w, std::string("\0\0\x08\x02\0", 5)); }),
            PlatformMessages::ReadError);
  // The five groups add up to a width of 270549121.
  EXPECT_EQ(Raises([] { TWapBitmap w; LoadText(w, std::string("\0\0\x81\x81\x81\x81\x01", 7)); }),
            "Invalid image");
  // A 1-bit picture of the palette white, black keeps its look.
  TBitmap inverted(8, 1, pf1bit);
  inverted.SetPalette({0xFFFFFF, 0});
  inverted.ScanLine(0)[0] = 0x00;  // index 0: white
  const std::string dir = testsupport::MakeScratchDir("wbmp");
  SaveWbmpFile(inverted, dir + "/w.wbmp");
  // WBMP has no palette and 1 means white, so the writer has to go by colour, not index: the zero
  // bits come out as 0xFF.
  EXPECT_EQ(testsupport::ReadFileBytes(dir + "/w.wbmp"), std::string("\0\0\x08\x01\xFF", 5));
}

}  // namespace
