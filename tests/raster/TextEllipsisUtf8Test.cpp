/*
 * Checks that shortening text with an ellipsis works on UTF-8 characters, using a fake renderer of
 * fixed character width. DrawTextEllipsis runs against it, and the test compares the string that
 * last reached Render.
 */
#include <gtest/gtest.h>

#include "platform/Canvas.h"
#include "platform/Graphics.h"
#include "raster/Primitives.h"

namespace {

// Four pixels per character (UTF-8 code point); remembers what was drawn.
class CharText : public ITextRenderer {
public:
  static int Chars(const std::string& text) {
    int n = 0;
    // Skips continuation bytes (10xxxxxx): of D0 96 only D0 counts, giving 1.
    for (unsigned char c : text) n += (c & 0xC0) != 0x80;
    return n;
  }
  TSize Measure(const TFont&, const std::string& text) override { return TSize{4 * Chars(text), 8}; }
  TTextMask Render(const TFont& font, const std::string& text, bool) override {
    drawn = text;
    TTextMask m;
    m.Width = Measure(font, text).cx;
    m.Height = 8;
    m.Coverage.assign(static_cast<size_t>(m.Width) * 8, 255);
    return m;
  }
  std::string drawn;
};

}  // namespace

TEST(TextEllipsis, CountsAndCutsCharactersNotBytes) {
  CharText text;
  ITextRenderer* old = GetTextRenderer();
  SetTextRenderer(&text);
  const std::string zhe = "\xD0\x96";  // one Cyrillic letter, two bytes
  struct Case {
    std::string input;
    int width;
    std::string drawn;
  } cases[] = {
      {zhe + zhe + zhe, 12, zhe + zhe + zhe},  // fits
      {zhe + zhe + zhe + zhe + zhe, 8, zhe + zhe + zhe + zhe + zhe},  // five characters
      {std::string(10, 'a'), 20, "...a"},
  };
  std::string ten;
  for (int i = 0; i < 10; ++i) ten += zhe;
  for (auto& c : cases) {
    TBitmap b(60, 10, pf24bit);
    DrawTextEllipsis(*b.Canvas(), c.input, TRect{0, 0, c.width, 10});
    EXPECT_EQ(text.drawn, c.drawn);
  }
  TBitmap b(60, 10, pf24bit);
  DrawTextEllipsis(*b.Canvas(), ten, TRect{0, 0, 30, 10});
  // Dots plus four letters take 7 * 4 = 28 of 30 pixels; a fifth letter would need 32.
  EXPECT_EQ(text.drawn, "..." + zhe + zhe + zhe + zhe);
  // The local renderer dies with this test, so the previous one has to be put back first.
  SetTextRenderer(old);
}
