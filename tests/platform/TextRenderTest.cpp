/*
 * Checks text at two levels: the Qt renderer called directly, which returns sizes and coverage
 * masks, and canvas calls that reach a renderer through SetTextRenderer. The first two tests
 * examine measurements and masks; the canvas tests look at the pixels left in small bitmaps. Most
 * limits are inequalities, because the exact ink depends on the font in use. The installed
 * renderer is shared by the whole process, so the fixture restores it after each test.
 */
#include "platform/gui/TextRender.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "platform/Canvas.h"
#include "platform/Colors.h"
#include "platform/Graphics.h"

namespace {

TFont FontOfHeight(int height) {
  TFont font;
  font.SetHeight(height);
  return font;
}

// The bounding box of the mask's ink, in cell coordinates.
TRect InkBounds(const TTextMask& mask) {
  // Starts inside out, so the first inked sample sets all four edges; a mask without ink returns
  // this inverted box. Right and Bottom are exclusive, hence the + 1 below.
  TRect r{1 << 20, 1 << 20, -(1 << 20), -(1 << 20)};
  for (int y = 0; y < mask.Height; ++y)
    for (int x = 0; x < mask.Width; ++x)
      if (mask.Coverage[static_cast<size_t>(y) * mask.Width + x]) {
        r.Left = std::min(r.Left, x + mask.OffsetX);
        r.Top = std::min(r.Top, y + mask.OffsetY);
        r.Right = std::max(r.Right, x + mask.OffsetX + 1);
        r.Bottom = std::max(r.Bottom, y + mask.OffsetY + 1);
      }
  return r;
}

TEST(TextRender, FontHeightsFollowTheSignRule) {
  TQtTextRenderer& r = QtTextRenderer();
  // Negative: the character height, so the cell is taller; positive: the cell height itself.
  const TSize em = r.Measure(FontOfHeight(-20), "Hg");
  EXPECT_GT(em.cy, 20);
  EXPECT_LT(em.cy, 30);
  EXPECT_NEAR(r.Measure(FontOfHeight(20), "Hg").cy, 20, 1);
  EXPECT_GT(em.cx, 0);
  EXPECT_EQ(r.Measure(FontOfHeight(-20), "").cx, 0);
  TFont bold = FontOfHeight(-20);
  bold.Style = fsBold;
  EXPECT_GT(r.Measure(bold, "HHHH").cx, r.Measure(FontOfHeight(-20), "HHHH").cx);

  TFont font;
  EXPECT_EQ(font.Size(), 8);
  font.SetSize(12);
  // 12 points at 96 dots per inch are 12 * 96 / 72 = 16 pixels, negative because a size describes
  // the character height and not the cell.
  EXPECT_EQ(font.Height(), -16);
}

TEST(TextRender, MasksHoldTheGlyphsInsideTheCell) {
  TQtTextRenderer& r = QtTextRenderer();
  const TFont font = FontOfHeight(-24);
  const TSize cell = r.Measure(font, "HH");
  const TTextMask aa = r.Render(font, "HH", true);
  ASSERT_EQ(aa.Coverage.size(), static_cast<size_t>(aa.Width) * aa.Height);
  // An offset of zero or less means the mask begins at or before the cell's origin, so the offset
  // must be added to get from mask to cell coordinates.
  EXPECT_LE(aa.OffsetX, 0);
  EXPECT_LE(aa.OffsetY, 0);
  const TRect ink = InkBounds(aa);
  EXPECT_GE(ink.Left, 0);
  EXPECT_GE(ink.Top, 0);
  EXPECT_LE(ink.Right, cell.cx);
  EXPECT_LE(ink.Bottom, cell.cy);
  EXPECT_GT(ink.Width(), cell.cx / 2);
  std::set<int> values(aa.Coverage.begin(), aa.Coverage.end());
  // Plain on and off coverage would give two distinct values, so a third proves partly covered
  // pixels.
  EXPECT_GT(values.size(), 2u);  // antialiased edges

  const TTextMask solid = r.Render(font, "HH", false);
  for (uint8_t v : solid.Coverage) ASSERT_TRUE(v == 0 || v == 255);
  EXPECT_EQ(r.Render(font, "", true).Coverage.size(), 0u);
}

class CanvasTextTest : public ::testing::Test {
protected:
  // One test installs a null renderer. TearDown runs even after a failed assertion, so the next
  // test still finds the Qt one.
  void TearDown() override { SetTextRenderer(&QtTextRenderer()); }
  // The canvas keeps its white brush, so a test that wants ink alone has to choose bsClear before
  // drawing.
  static std::unique_ptr<TBitmap> White(TPixelFormat format) {
    auto b = std::make_unique<TBitmap>(60, 30, format);
    b->Canvas()->Brush.Color = clWhite;
    b->Canvas()->FillRect(Rect(0, 0, 60, 30));
    b->Canvas()->Font.SetHeight(-16);
    return b;
  }
};

TEST_F(CanvasTextTest, TextOutInksTheCellAndMovesThePen) {
  auto b = White(pf24bit);
  TCanvas& c = *b->Canvas();
  c.Brush.Style = bsClear;
  const TSize size = c.TextExtent("Ab");
  c.TextOut(5, 3, "Ab");
  // The pen moves right by the measured width and stays on the same y.
  EXPECT_EQ(c.PenPos, Point(5 + size.cx, 3));
  int inked = 0, grey = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 60; ++x) {
      const TColor p = b->PixelColor(x, y);
      if (p == clWhite) continue;
      ++inked;
      if (p != clBlack) ++grey;
      EXPECT_TRUE(x >= 5 && x < 5 + size.cx && y >= 3 && y < 3 + size.cy) << x << "," << y;
    }
  EXPECT_GT(inked, 20);
  EXPECT_GT(grey, 0);  // antialiased on a direct format

  // A solid brush fills the cell first.
  c.Brush.Style = bsSolid;
  c.Brush.Color = clYellow;
  c.TextOut(0, 0, "x");
  EXPECT_EQ(b->PixelColor(0, 0), clYellow);
  // The letter leaves its cell corners free of ink, so these two pixels show that the fill spans
  // the whole measured cell.
  EXPECT_EQ(b->PixelColor(c.TextWidth("x") - 1, c.TextHeight("x") - 1), clYellow);
}

TEST_F(CanvasTextTest, PaletteTargetsGetSolidInkAndThirtyTwoBitsAlphaZero) {
  auto p = White(pf4bit);
  p->Canvas()->Brush.Style = bsClear;
  p->Canvas()->Font.Color = clRed;
  p->Canvas()->TextOut(2, 2, "Ab");
  std::set<TColor> colours;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 60; ++x) colours.insert(p->PixelColor(x, y));
  // Exactly two colours remain: blending at the glyph edges would have added others between white
  // and red.
  EXPECT_EQ(colours, (std::set<TColor>{clWhite, clRed}));

  auto q = White(pf32bit);
  // Every pixel starts opaque, so anything the text writes stands out by its alpha.
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 60; ++x) q->SetRawPixel(x, y, 0xFFFFFFFF);
  q->Canvas()->Brush.Style = bsClear;
  q->Canvas()->TextOut(2, 2, "Ab");
  int touched = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 60; ++x) {
      const uint32_t raw = q->RawPixel(x, y);
      if (raw == 0xFFFFFFFF) continue;
      ++touched;
      EXPECT_EQ(raw >> 24, 0u);
    }
  EXPECT_GT(touched, 0);
}

TEST_F(CanvasTextTest, TextRectClipsAndNoHookDrawsNothing) {
  auto b = White(pf24bit);
  TCanvas& c = *b->Canvas();
  c.Brush.Color = clAqua;
  // The text starts at (0, 0), outside the rectangle, and the row of wide letters runs across it;
  // only the part inside x 10 to 19, y 5 to 14 may change.
  c.TextRect(Rect(10, 5, 20, 15), 0, 0, "WWWWWW");
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 60; ++x) {
      const bool inside = x >= 10 && x < 20 && y >= 5 && y < 15;
      if (!inside) {
        EXPECT_EQ(b->PixelColor(x, y), clWhite) << x << "," << y;
      }
    }
  EXPECT_NE(b->PixelColor(10, 5), clWhite);

  SetTextRenderer(nullptr);
  auto n = White(pf24bit);
  // Without a renderer the width is 0 and drawing does nothing, rather than failing.
  EXPECT_EQ(n->Canvas()->TextWidth("abc"), 0);
  n->Canvas()->TextOut(0, 0, "abc");
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 60; ++x) ASSERT_EQ(n->PixelColor(x, y), clWhite);
}

}  // namespace
