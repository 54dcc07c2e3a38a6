/*
 * Checks how colour values resolve to RGB and convert to and from text. Plain colours hold red in
 * the low byte and blue in the third, while system colours are an index under a top byte of 0xFF.
 * Text uses an identifier where the table has one and a number otherwise.
 */
#include "platform/Colors.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/Exceptions.h"

namespace {

TEST(ColorsTest, ColorToRGBResolvesOnlySystemColours) {
  EXPECT_EQ(ColorToRGB(clRed), clRed);
  EXPECT_EQ(ColorToRGB(0x00ABCDEF), 0x00ABCDEFu);
  EXPECT_EQ(ColorToRGB(clNone), clNone);
  EXPECT_EQ(ColorToRGB(clDefault), clDefault);
  EXPECT_EQ(ColorToRGB(clWindow), clWhite);
  EXPECT_EQ(ColorToRGB(clWindowText), clBlack);
  EXPECT_EQ(ColorToRGB(clBtnFace), RGB(0xF0, 0xF0, 0xF0));
  EXPECT_EQ(ColorToRGB(clHighlight), RGB(0x33, 0x99, 0xFF));
  // Index 200 lies beyond the range 0 to 30 checked below and resolves to black instead of passing
  // through.
  EXPECT_EQ(ColorToRGB(clSystemColor | 200), clBlack);
  // Every system colour resolves to a plain RGB value.
  for (int i = 0; i <= 30; ++i) EXPECT_EQ(ColorToRGB(clSystemColor | i) >> 24, 0u) << i;
}

TEST(ColorsTest, IdentifiersConvertBothWays) {
  const struct {
    const char* Name;
    TColor Value;
  } cases[] = {
      {"clBlack", 0x000000},     {"clMaroon", 0x000080}, {"clGreen", 0x008000},
      {"clOlive", 0x008080},     {"clNavy", 0x800000},   {"clPurple", 0x800080},
      {"clTeal", 0x808000},      {"clGray", 0x808080},   {"clSilver", 0xC0C0C0},
      {"clRed", 0x0000FF},       {"clLime", 0x00FF00},   {"clYellow", 0x00FFFF},
      {"clBlue", 0xFF0000},      {"clFuchsia", 0xFF00FF}, {"clAqua", 0xFFFF00},
      {"clWhite", 0xFFFFFF},     {"clMoneyGreen", 0xC0DCC0}, {"clSkyBlue", 0xF0CAA6},
      {"clCream", 0xF0FBFF},     {"clMedGray", 0xA4A0A0}, {"clNone", 0x1FFFFFFF},
      {"clDefault", 0x20000000}, {"clBtnFace", 0xFF00000F}, {"clScrollBar", 0xFF000000},
      {"clMenuBar", 0xFF00001E}, {"cl3DDkShadow", 0xFF000015},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string ident;
    ASSERT_TRUE(ColorToIdent(c.Value, ident));
    EXPECT_EQ(ident, c.Name);
    EXPECT_EQ(ColorToString(c.Value), c.Name);
    // No case has this start value, so a call that returned true without storing a colour would be
    // noticed.
    TColor color = 0x12345678;
    ASSERT_TRUE(IdentToColor(c.Name, color));
    EXPECT_EQ(color, c.Value);
    EXPECT_EQ(StringToColor(c.Name), c.Value);
  }
  TColor color = 0;
  EXPECT_TRUE(IdentToColor("CLRED", color));
  EXPECT_EQ(color, clRed);
  EXPECT_FALSE(IdentToColor("Red", color)) << "the table holds the names with their prefix";
  std::string ident;
  EXPECT_FALSE(ColorToIdent(0x123456, ident));
}

TEST(ColorsTest, StringToColorAcceptsNumbersAndColorToStringWritesHex) {
  EXPECT_EQ(ColorToString(0x00ABCDEF), "$00ABCDEF");
  // One above clDefault there is no identifier, so the full 32-bit value is written as eight hex
  // digits.
  EXPECT_EQ(ColorToString(0x20000001), "$20000001");
  EXPECT_EQ(StringToColor("$00ABCDEF"), 0x00ABCDEFu);
  EXPECT_EQ(StringToColor("0x0000FF"), 0x0000FFu);
  EXPECT_EQ(StringToColor("255"), 255u);
  // A negative decimal is taken as a 32-bit pattern: 4294967296 - 16777201 = 4278190095, which is
  // 0xFF00000F.
  EXPECT_EQ(StringToColor("-16777201"), clBtnFace);
  EXPECT_EQ(StringToColor(ColorToString(0x00102030)), 0x00102030u);
  try {
    StringToColor("clNoSuchColour");
    ADD_FAILURE() << "no exception";
  } catch (const EConvertError& e) {
    // The message quotes the text as it was passed in.
    EXPECT_STREQ(e.what(), "'clNoSuchColour' is not a valid integer value");
  }
}

}  // namespace
