#include <gtest/gtest.h>

#include "platform/Canvas.h"
#include "platform/Graphics.h"
#include "raster/Primitives.h"

TEST(PrimitivesHelpers, AALineBlendsOnlyInto24Bit) {
  TBitmap b24(5, 3, pf24bit);
  b24.Canvas()->Brush.Color = clWhite;
  b24.Canvas()->FillRect(Rect(0, 0, 5, 3));
  bmpDrawAALine(b24, Point(0, 1), Point(4, 1), 1.0, 0xFFFF0000, false);
  EXPECT_EQ(b24.PixelColor(2, 1), TColor(0x0000FF));  // opaque red over white
  EXPECT_EQ(b24.PixelColor(2, 0), TColor(0xFFFFFF));

  TBitmap b32(5, 3, pf32bit);
  const uint32_t before = b32.RawPixel(2, 1);
  bmpDrawAALine(b32, Point(0, 1), Point(4, 1), 1.0, 0xFFFF0000, false);
  EXPECT_EQ(b32.RawPixel(2, 1), before);
}

TEST(PrimitivesHelpers, CheckerBrushAndMarkers) {
  std::unique_ptr<TBitmap> pattern;
  TBrush brush = CreateCheckerBrush(clRed, clBlue, pattern);
  ASSERT_TRUE(pattern);
  EXPECT_EQ(brush.Bitmap, pattern.get());
  EXPECT_EQ(pattern->Width(), 8);
  EXPECT_EQ(pattern->PixelColor(0, 0), clRed);
  EXPECT_EQ(pattern->PixelColor(1, 0), clBlue);

  TBitmap b(20, 20, pf24bit);
  b.Canvas()->Brush.Color = clWhite;
  b.Canvas()->FillRect(Rect(0, 0, 20, 20));
  DrawSmallTriangle(*b.Canvas(), 10, 10);
  EXPECT_EQ(b.PixelColor(10, 12), clBlack);  // inside the triangle
  EXPECT_EQ(b.PixelColor(10, 8), clWhite);   // above the apex

  TBitmap c(20, 20, pf24bit);
  c.Canvas()->Brush.Color = clGray;
  c.Canvas()->FillRect(Rect(0, 0, 20, 20));
  DrawCornerMark(*c.Canvas(), 15, 15);
  EXPECT_EQ(c.PixelColor(10, 13), clWhite);  // the outline's bottom edge
  EXPECT_EQ(c.PixelColor(9, 12), clBlack);   // first black line: (9,12)..(13,12)
  EXPECT_EQ(c.PixelColor(13, 12), clWhite);  // the outline's right edge wins there
}

namespace {

// Every character is a 4 x 8 solid block.
class BlockText : public ITextRenderer {
public:
  TSize Measure(const TFont&, const std::string& text) override {
    return TSize{4 * static_cast<int>(text.size()), 8};
  }
  TTextMask Render(const TFont& font, const std::string& text, bool) override {
    TTextMask m;
    m.Width = Measure(font, text).cx;
    m.Height = 8;
    m.Coverage.assign(static_cast<size_t>(m.Width) * 8, 255);
    return m;
  }
};

}  // namespace

TEST(PrimitivesHelpers, TextEllipsisShortensInTheMiddle) {
  BlockText blocks;
  ITextRenderer* old = GetTextRenderer();
  SetTextRenderer(&blocks);
  struct Case {
    const char* text;
    int width;
    int inkWidth;  // pixels of ink from the left
  } cases[] = {
      {"abcdefghij", 40, 40},  // fits: unchanged
      {"abcdef", 8, 16},       // six characters: "...f"
      {"abcde", 8, 20},        // five or fewer: unchanged
      // 20 pixels: "..." is 12, "a" makes 16 >= 10, so no head; from the end "j" makes 20
      // >= 20: "...j".
      {"abcdefghij", 20, 16},
      // 30 pixels: "..."+"a" = 16 >= 15: no head; "j" 20, "i" 24, "h" 28, "g" 32 >= 30:
      // "...ghij".
      {"abcdefghij", 30, 28},
  };
  for (const auto& c : cases) {
    TBitmap b(60, 10, pf24bit);
    b.Canvas()->Brush.Color = clWhite;
    b.Canvas()->FillRect(Rect(0, 0, 60, 10));
    DrawTextEllipsis(*b.Canvas(), c.text, Rect(0, 0, c.width, 10));
    int ink = 0;
    while (ink < 60 && b.PixelColor(ink, 2) != clWhite) ++ink;
    EXPECT_EQ(ink, c.inkWidth) << c.text << " in " << c.width;
  }
  SetTextRenderer(old);
}
