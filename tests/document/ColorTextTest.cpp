/*
 * Checks the conversion between colours and text in both directions, and the test for colour text
 * on the clipboard. Colour numbers hold red in the lowest byte, and parsed ones carry alpha in the
 * highest, while hex text runs alpha, red, green, blue, so 0xABCDEF prints as #efcdab.
 */
#include <gtest/gtest.h>

#include "document/ColorText.h"
#include "platform/Clipboard.h"

TEST(ColorText, Printing) {
  EXPECT_EQ(ColorToIdentOrHex(0xFF), "Red");
  EXPECT_EQ(ColorToIdentOrHex(0xABCDEF), "#efcdab");
  EXPECT_EQ(ColorToIdentOrHex(ColorTransparentMarker), "Transparent");
  EXPECT_EQ(ColorAlphaToIdentOrHex(0xABCDEF, 128), "#80efcdab");
  EXPECT_EQ(ColorAlphaToIdentOrHex(0xABCDEF, 255), "#efcdab");
  EXPECT_EQ(ColorAlphaToIdentOrHex(ColorInvertedMarker, 7), "Inverted");
  EXPECT_EQ(ColorToPseudoNameOrNumber(0xFF), "255");
  EXPECT_EQ(ColorToIdentText(0xFF), "Red");
  EXPECT_EQ(ColorToIdentText(0x123456), "");
  EXPECT_EQ(ExtractNumberAfter("r=10g=20", 'g'), "20");
  EXPECT_EQ(ExtractNumberAfter("r=x", 'r'), "");
}

TEST(ColorText, Parsing) {
  // 50% of 255 is 127.5, stored as 0x80. r=10 g=20 b=30 becomes 0xFF1E140A, with blue 0x1E above
  // green 0x14 and red 0x0A. Saturation and lightness count up to 240, so l=120 is half.
  struct Case {
    const char* text;
    bool ok;
    uint32_t color;
    bool inverted;
  } cases[] = {
      {"50% red", true, 0x800000FF, false},
      {"r=10 g=20 b=30", true, 0xFF1E140A, false},
      {"R:10 G:20 B:30 A:40", true, 0x281E140A, false},
      {"Red (255, 0, 0)", true, 0xFF0000FF, false},
      {"-red", false, 0, false},
      {"transparent", true, 0, false},
      {"Inverted", true, 0, true},
      {"#80ff0000", true, 0x800000FF, false},
      {"#ff0000", true, 0xFF0000FF, false},
      {"c=0 m=255 y=255 k=0", true, 0xFF0000FF, false},
      {"h=0 s=240 l=120", true, 0xFF0000FF, false},
      {"nosuchcolour", false, 0, false},
      {"r=1 g=2", false, 0, false},
      {"a_b", false, 0, false},
      {"", false, 0, false},
      // Values outside their range are clamped: an opacity above 100, a channel above 255,
      // an opacity that is no number.
      {"200% red", true, 0xFF0000FF, false},
      {"r=999 g=0 b=0", true, 0xFF0000FF, false},
      {"x%red", true, 0xFF0000FF, false},
  };
  for (const auto& c : cases) {
    // No case expects 1, so a parser that leaves the colour unset is caught even for transparent,
    // whose result is 0.
    uint32_t color = 1;
    bool inverted = false;
    EXPECT_EQ(ParseColorText(c.text, color, inverted), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(color, c.color) << c.text;
      EXPECT_EQ(inverted, c.inverted) << c.text;
    }
  }
}

TEST(ColorText, ClipboardText) {
  Clipboard().SetAsText("  #00ff00 ");
  EXPECT_TRUE(ClipboardHoldsColorText());
  Clipboard().SetAsText(std::string(30, 'a'));
  EXPECT_FALSE(ClipboardHoldsColorText());
  Clipboard().SetAsText("notacolour");
  EXPECT_FALSE(ClipboardHoldsColorText());
  EXPECT_FALSE(ClipboardHoldsColorText());  // remembered
  // The clipboard outlives this test body, so its text is removed here.
  Clipboard().Clear();
}
