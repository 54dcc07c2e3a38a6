/*
 * Checks the colour arithmetic: byte order, nearest and contrast colours, mixing, HSL, HSV and
 * CMYK conversion, and reading colours from text. The functions are called on fixed values, with
 * expected results worked out by hand, and a coarse grid of colours goes to HSL and back. A TColor
 * keeps red in its low byte, while several results here have red and blue exchanged.
 */
#include "raster/ColorMath.h"

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "base/Lists.h"
#include "platform/Colors.h"
#include "platform/Exceptions.h"

namespace {

TEST(ColorMathTest, ByteOrder) {
  EXPECT_EQ(SwapRedBlue(0x80112233u), 0x80332211u);
  EXPECT_EQ(SwapRedBlue24(0x80112233u), 0x00332211u);
  uint32_t v = 0x01020304u;
  SwapRedBlueInPlace(v);
  EXPECT_EQ(v, 0x01040302u);
  EXPECT_EQ(ColorToOpaqueBGRA(0x00112233u), 0xFF332211u);
  EXPECT_EQ(ColorLow24(0xAB112233u), 0x00112233u);
  // The top byte comes from the first argument and the low three bytes from the second.
  EXPECT_EQ(WithAlphaOf(0x7F000000u | 0x445566, 0xEE112233u), 0x7F112233u);
  EXPECT_EQ(ColorToBGR(clRed), 0x00FF0000u);
  // A system colour is resolved first.
  EXPECT_EQ(ColorToBGR(clBtnFace), SwapRedBlue24(ColorToRGB(clBtnFace)));

  uint8_t b[3];
  ColorToBytesRGB(0x00332211u, b);
  EXPECT_EQ(b[0], 0x11);
  EXPECT_EQ(b[1], 0x22);
  EXPECT_EQ(b[2], 0x33);
  ColorToBytesBGR(0x00332211u, b);
  EXPECT_EQ(b[0], 0x33);
  EXPECT_EQ(b[2], 0x11);

  EXPECT_EQ(ClampToByte(-5), 0);
  EXPECT_EQ(ClampToByte(0), 0);
  EXPECT_EQ(ClampToByte(200), 200);
  EXPECT_EQ(ClampToByte(256), 255);
}

TEST(ColorMathTest, NearestContrastMixAndInverse) {
  TListLongint list;
  EXPECT_EQ(FindNearestColor(list, 0x123456), -1);
  for (int32_t c : {0x000000, 0x0000FF, 0x00FF00, 0x0000FF, 0xFFFFFF}) list.Add(c);
  EXPECT_EQ(FindNearestColor(list, 0x0000F0), 1);  // the first of two equal entries
  EXPECT_EQ(FindNearestColor(list, 0x101010), 0);
  EXPECT_EQ(FindNearestColor(list, 0xF0F0F0), 4);

  struct Case {
    TColor in, out;
  };
  // Each channel becomes 255 - c, and an inverse in the middle band is raised to 255. These cases
  // place 97 to 159 inside the band and 95 and 200 outside it.
  const Case contrast[] = {
      {0x000000, 0xFFFFFF},
      {0x808080, 0xFFFFFF},  // inverse 7F7F7F lies in the band
      {RGB(255, 192, 0), RGB(0, 63, 255)},
      {RGB(0, 0, 55), RGB(255, 255, 200)},
      {RGB(0, 0, 130), RGB(255, 255, 255)},  // blue obeys the band too
      {RGB(96, 160, 158), RGB(255, 95, 255)},  // inverses 159, 95, 97
  };
  for (const Case& c : contrast) EXPECT_EQ(ContrastColor(c.in), c.out) << std::hex << c.in;

  // Halves are cut off: 21 / 2 gives 10 and 255 / 2 gives 127.
  EXPECT_EQ(MixColors(RGB(10, 20, 255), RGB(11, 40, 0)), RGB(10, 30, 127));
  EXPECT_EQ(MixColors(clWindow, clWindow), ColorToRGB(clWindow));

  uint8_t out[3];
  // Each output is 255 - channel - t, held at 0, and the lowest byte comes first.
  InverseByAlpha(0x10000FF0u, out);  // t = 16
  EXPECT_EQ(out[0], 0);              // 0xF0 + 16 > 254
  EXPECT_EQ(out[1], 255 - 0x0F - 16);
  EXPECT_EQ(out[2], 255 - 16);
  InverseByAlpha(0x000000EFu, out);
  EXPECT_EQ(out[0], 16);
}

TEST(ColorMathTest, HslBothWays) {
  double h, s, l;
  // The outputs come first here and last in ColorToHsl. Hue is a fraction of a full turn, so blue
  // at 240 degrees is 2 / 3.
  RgbToHsl(h, s, l, clRed);
  EXPECT_DOUBLE_EQ(h, 0);
  EXPECT_DOUBLE_EQ(s, 1);
  EXPECT_DOUBLE_EQ(l, 0.5);
  ColorToHsl(clBlue, h, s, l);
  EXPECT_DOUBLE_EQ(h, 2.0 / 3);
  ColorToHsl(clLime, h, s, l);
  EXPECT_DOUBLE_EQ(h, 1.0 / 3);
  ColorToHsl(RGB(255, 0, 128), h, s, l);  // magenta side: negative hue wraps
  EXPECT_NEAR(h, 1 - 128.0 / 255 / 6, 1e-12);
  ColorToHsl(RGB(200, 200, 200), h, s, l);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(s, 0);
  ColorToHsl(RGB(200, 100, 50), h, s, l);
  EXPECT_NEAR(s, 150.0 / 250, 1e-12);  // L below 0.5: d / (mx + mn)
  ColorToHsl(RGB(250, 200, 150), h, s, l);
  EXPECT_NEAR(s, 100.0 / 110, 1e-12);  // L above 0.5: d / (2 - mx - mn)

  uint8_t rgb[3];
  HslToRgbBytes(rgb, 0, 0, 0.5);
  EXPECT_EQ(rgb[0], 128);  // 127.5 rounds to even
  EXPECT_EQ(rgb[1], 128);
  HslToRgbBytes(rgb, 2.0 / 3, 1, 0.5);
  EXPECT_EQ(RGB(rgb[0], rgb[1], rgb[2]), clBlue);
  // -1 / 3 + 1 = 2 / 3, which is blue again.
  HslToRgbBytes(rgb, -1.0 / 3, 2, 0.5);  // H wraps once, S is clamped
  EXPECT_EQ(RGB(rgb[0], rgb[1], rgb[2]), clBlue);

  uint32_t c = 0x7F000000u;
  HslToColor(c, 0, 1, 0.5);
  EXPECT_EQ(c, 0x7F0000FFu);  // the top byte is kept

  // Every colour of a coarse grid survives the round trip within one step.
  for (int r = 0; r < 256; r += 17)
    for (int g = 0; g < 256; g += 51)
      for (int b = 0; b < 256; b += 85) {
        // The bytes are rounded on the way back, so a difference of one is allowed for each
        // channel.
        ColorToHsl(RGB(r, g, b), h, s, l);
        HslToRgbBytes(rgb, h, s, l);
        EXPECT_LE(std::abs(rgb[0] - r), 1);
        EXPECT_LE(std::abs(rgb[1] - g), 1);
        EXPECT_LE(std::abs(rgb[2] - b), 1);
      }
  EXPECT_DOUBLE_EQ(HueToChannel(1.5, 1, 0), HueToChannel(0.5, 1, 0));
}

TEST(ColorMathTest, HsvPercentAndCmyk) {
  struct Case {
    TColor color;
    int h, s, v;
  };
  // Full saturation and value come out as 99, not 100. The last hue is 360 - 60 * 128 / 255 =
  // 329.88 degrees and is expected as 330.
  const Case cases[] = {
      {clLime, 120, 99, 99}, {clRed, 0, 99, 99},  {clBlue, 240, 99, 99},
      {clBlack, 0, 0, 0},    {clWhite, 0, 0, 99}, {RGB(255, 0, 128), 330, 99, 99},
  };
  for (const Case& c : cases) {
    int h, s, v;
    ColorToHsvPercent(h, s, v, c.color);
    EXPECT_EQ(h, c.h) << std::hex << c.color;
    EXPECT_EQ(s, c.s);
    EXPECT_EQ(v, c.v);
  }
  int mx, mn;
  MaxMin3(3, -2, 7, mx, mn);
  EXPECT_EQ(mx, 7);
  EXPECT_EQ(mn, -2);

  EXPECT_EQ(RgbToCmyk(0xFFFFFF), 0u);
  // For black K is 255 and the other inks are 0. From the top byte down the result holds K, Y, M,
  // C.
  EXPECT_EQ(RgbToCmyk(0x000000), 0xFF000000u);
  // R 200, G 100, B 50: K 55, C 0, M 100, Y 150.
  EXPECT_EQ(RgbToCmyk(RGB(200, 100, 50)), 0x37966400u);
  // The top byte of the colour has no effect on the inks.
  EXPECT_EQ(ColorToCmyk(0xAB000000u | RGB(200, 100, 50)), 0x37966400u);
}

TEST(ColorMathTest, TextToColor) {
  TColor platformRed = 0;
  ASSERT_TRUE(IdentToColor("clRed", platformRed));
  struct Case {
    const char* text;
    TColor color;
  };
  // After # the digits are RRGGBB, so #0000FF is blue, while $, 0x and decimal numbers are TColor
  // values with red lowest, so $0000FF is red. Names match in any case, with or without the cl
  // prefix, and the alpha digits of #80ff0000 are dropped.
  const Case cases[] = {
      {"#0000FF", 0xFF0000},     {"#ff0000", 0x0000FF},     {"$0000FF", 0x0000FF},
      {"0x0000ff", 0x0000FF},    {"255", 0x0000FF},         {"Default", clDefault},
      {"DEFAULT", clDefault},    {"clDefault", clDefault},  {"Red", platformRed},
      {"clred", platformRed},    {"skyblue", clSkyBlue},    {"#80ff0000", 0x0000FF},
  };
  for (const Case& c : cases) EXPECT_EQ(TextToColor(c.text), c.color) << c.text;

  try {
    TextToColor("");
    FAIL() << "empty text was read";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message, "'' is not a valid integer value");
  }
  for (const char* bad : {"zzz", "clzzz", "#", "#xyz", "12z", "$"})
    EXPECT_THROW(TextToColor(bad), EConvertError) << bad;
}

}  // namespace
