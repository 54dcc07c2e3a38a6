#include <gtest/gtest.h>

#include "platform/Colors.h"
#include "raster/ColorMath.h"
#include "raster/Compose.h"
#include "tests/canvas/CanvasFixture.h"

using namespace canvastest;

namespace {

constexpr TColor T1 = 0x00FF00, T2 = 0x0000FF;  // green, red (TColor)

// The checkerboard of style 1 anchored at the image corner, as 0x00RRGGBB.
uint32_t Checker(int x, int y, int x0, int y0, int cell = 8) {
  const int cx = (x - x0) / cell, cy = (y - y0) / cell;
  return SwapRedBlue24(((cx + cy) & 1) == 0 ? T1 : T2);
}

}  // namespace

// A 2x2 indexed image (opaque, transparent, inverted, opaque) and a 32-bit one with alpha 128,
// at zooms on both sides of the cell path, with a solid and a checkered display.
TEST(CanvasRender, ImageAreaFollowsTheDisplayRules) {
  auto indexed = MakeIndexed(2, 2, {{1, 0}}, {{0, 1}});
  auto argb = Make32(2, 2, {0xFFFF0000, 0x00000000, 0x80FF0000, 0xFF0000FF});
  for (TSubIcon* icon : {indexed.get(), argb.get()})
    for (int scale : {1, 4, 17})
      for (int style : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "scale " << scale << " style " << style << " bits "
                                        << icon->GetBitsPerPixel());
        auto box = MakeBox(120, 120);
        box->TransparencyColor = T1;
        box->TransparencyColor2 = T2;
        box->SetSubIcon(icon);
        box->SetScale(scale);
        box->SetTransparencyStyle(style);
        box->RebuildBackBuffer();
        const TPoint o = box->ImageToClient({0, 0});
        TBitmap& image = *box->GetImage();
        for (int py = 0; py < 2; ++py)
          for (int px = 0; px < 2; ++px)
            for (int dy = 0; dy < scale; dy += std::max(1, scale / 3))
              for (int dx = 0; dx < scale; dx += std::max(1, scale / 3)) {
                const int x = o.X + px * scale + dx, y = o.Y + py * scale + dy;
                const uint32_t back = style == 0 ? SwapRedBlue24(T1) : Checker(x, y, o.X, o.Y);
                uint32_t want;
                if (icon == argb.get()) {
                  want = FlattenPixel32(image.RawPixel(px, py), SwapRedBlue24(back)) & 0xFFFFFF;
                } else if (px == 1 && py == 0) {
                  want = back;
                } else if (px == 0 && py == 1) {
                  want = back ^ 0xFFFFFF;
                } else {
                  want = SwapRedBlue24(image.PixelColor(px, py));
                }
                ASSERT_EQ(BackPixel(*box, x, y), want) << px << "," << py << " +" << dx << "," << dy;
              }
        // The frame sits two pixels out, the background beyond it.
        EXPECT_EQ(BackPixel(*box, o.X - 3, o.Y), SwapRedBlue24(ColorToRGB(box->Color)));
        EXPECT_EQ(ScreenPixel(*box, o.X, o.Y), BackPixel(*box, o.X, o.Y));
      }
}

// What the cell painters put on the window equals the back buffer of that cell.
TEST(CanvasRender, CellPaintersMatchTheBackBuffer) {
  auto icon = Make32(6, 6, {0x00000000, 0x80112233, 0xFF445566, 0x20FFFFFF});
  auto indexed = MakeIndexed(6, 6, {{1, 1}, {2, 3}}, {{4, 4}});
  for (int style : {0, 1, 3, 10})
    for (int scale : {1, 5}) {
      auto box = MakeBox(100, 100);
      box->TransparencyColor = T1;
      box->TransparencyColor2 = T2;
      box->SetSubIcon(icon.get());
      box->SetScale(scale);
      box->SetTransparencyStyle(style);
      box->EnsureComposed();
      const QImage before = box->WindowImage().copy();
      for (int py = 0; py < 6; ++py)
        for (int px = 0; px < 6; ++px) box->PaintCellArgb({px, py}, false, box->GetImage()->RawPixel(px, py));
      EXPECT_TRUE(box->WindowImage() == before) << "32-bit style " << style << " scale " << scale;

      box->SetSubIcon(indexed.get());
      box->SetScale(scale);
      box->EnsureComposed();
      const QImage before8 = box->WindowImage().copy();
      auto* mask = box->Mask.get();
      for (int py = 0; py < 6; ++py)
        for (int px = 0; px < 6; ++px) {
          const TColor c = box->GetImage()->PixelColor(px, py);
          const bool white = mask->PixelColor(px, py) != 0;
          const int32_t colour = !white ? int32_t(c) : c == 0 ? ColorTransparent : ColorInverted;
          box->PaintCell({px, py}, false, colour, box->GetDisplayColorAt({px, py}));
        }
      EXPECT_TRUE(box->WindowImage() == before8) << "8-bit style " << style << " scale " << scale;
    }
}

TEST(CanvasRender, OverlayDecisions) {
  auto icon = MakeIndexed(10, 10);
  auto box = MakeBox(200, 200);
  box->ColorGrid = 0x0000FF;
  box->SetSubIcon(icon.get());
  box->SetShowGrid(true);
  auto gridAt = [&](int scale) {
    box->SetScale(scale);
    box->RebuildBackBuffer();
    const TPoint o = box->ImageToClient({0, 0});
    // A grid line at the left edge of column 1, inside row 0.
    return BackPixel(*box, o.X + scale, o.Y + 1) == 0xFF0000;
  };
  EXPECT_FALSE(gridAt(2));
  EXPECT_TRUE(gridAt(3));
  TBitmap v, h;
  box->GridPatternV = &v;
  box->GridPatternH = &h;
  EXPECT_FALSE(gridAt(3));
  box->SetScale(4);
  ASSERT_GE(v.Height(), 40);  // the patterns grow with the zoomed image
  ASSERT_GE(h.Width(), 40);
  box->RebuildBackBuffer();
  const TPoint o = box->ImageToClient({0, 0});
  // Adjacent lines have opposite dot phases.
  EXPECT_NE(BackPixel(*box, o.X, o.Y + 1), BackPixel(*box, o.X + 4, o.Y + 1));
  EXPECT_EQ(BackPixel(*box, o.X, o.Y + 1), BackPixel(*box, o.X + 4, o.Y + 2));
  box->GridPatternV = box->GridPatternH = nullptr;
  box->SetShowGrid(false);

  // Large overlays are dotted: 10 x 10 at 4 is small, at 5 it is large (5 x 20 > 192? no: 100).
  box->SetShowLargeGrid(true);
  box->LargeGridWidth = box->LargeGridHeight = 5;
  for (auto [scale, dotted] : {std::pair{4, false}, std::pair{10, true}}) {
    box->SetScale(scale);
    box->RebuildBackBuffer();
    const TPoint c = box->ImageToClient({5, 0});
    EXPECT_EQ(BackPixel(*box, c.X, c.Y), 0xFF0000u);
    EXPECT_EQ(BackPixel(*box, c.X, c.Y + 1) == 0xFF0000, !dotted) << scale;
  }
}

TEST(CanvasRender, UnknownStyleKeepsTheBackgroundAndNoImageKeepsTheBuffer) {
  auto icon = MakeIndexed(2, 2, {{0, 0}});
  auto box = MakeBox(60, 60);
  box->SetSubIcon(icon.get());
  box->SetScale(4);
  box->SetTransparencyStyle(7);
  box->RebuildBackBuffer();
  const TPoint o = box->ImageToClient({0, 0});
  EXPECT_EQ(BackPixel(*box, o.X, o.Y), SwapRedBlue24(box->Color));

  auto empty = MakeBox(60, 60);
  bmpFill32(*empty->BackBuffer, 0x123456);
  empty->RebuildBackBuffer();
  EXPECT_EQ(BackPixel(*empty, 30, 30), 0x123456u);
  EXPECT_FALSE(empty->Dirty);
}

TEST(CanvasRender, RestoreCellsPutsTheBackBufferBack) {
  auto icon = MakeIndexed(6, 6);
  auto box = MakeBox(100, 100);
  box->SetSubIcon(icon.get());
  box->SetTransparencyColor2(0xFFFFFF);
  box->SetTransparencyStyle(1);
  box->EnsureComposed();
  const QImage before = box->WindowImage().copy();
  for (int x = 0; x < 6; ++x) {
    box->StrokePoints.AddXY(x, 2);
    box->PaintCell({x, 2}, false, 0x0000FF, 0x0000FF);
  }
  TListPoint keep;
  keep.AddXY(3, 2);
  int count = 0;
  box->RestoreCells(&keep, count, false);
  EXPECT_EQ(count, 5);
  const TPoint kept = box->ImageToClient({3, 2}), other = box->ImageToClient({4, 2});
  EXPECT_EQ(box->WindowImage().pixel(kept.X, kept.Y) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(box->WindowImage().pixel(other.X, other.Y), before.pixel(other.X, other.Y));
  // The pattern of a rect of the window anchored by its phase.
  box->FillTransparencyDC(TRect{0, 0, 16, 16}, 0, 0);
  EXPECT_NE(box->WindowImage().pixel(0, 0), box->WindowImage().pixel(8, 0));
  EXPECT_EQ(box->WindowImage().pixel(0, 0), box->WindowImage().pixel(8, 8));
}

// The drawn pattern is kept between repaints only while its colours, style and place stay:
// a new colour, style or scroll position shows at once.
TEST(CanvasRender, PatternFollowsItsColoursStyleAndPlace) {
  auto icon = Make32(20, 20, {0x00000000});
  auto box = MakeBox(120, 120, true);
  box->SetSubIcon(icon.get());
  box->SetScale(16);
  box->TransparencyColor = T1;
  box->TransparencyColor2 = T2;
  box->SetTransparencyStyle(1);
  box->horizontalScrollBar()->setValue(40);
  const TPoint c = box->ImageToClient({4, 1});
  auto shown = [&](int dx) {
    box->Dirty = true;
    box->Invalidate();
    return ScreenPixel(*box, c.X + dx, c.Y);
  };
  const uint32_t first = shown(0), second = shown(8);
  ASSERT_NE(first, second);
  box->SetTransparencyColor2(0xFFFFFF);
  EXPECT_EQ(shown(first == SwapRedBlue24(T2) ? 0 : 8), 0xFFFFFFu);
  box->SetTransparencyStyle(10);
  const uint32_t swapped = shown(0);
  EXPECT_NE(swapped, first);
  // Scrolled by half a cell: the pattern moves with the image.
  box->horizontalScrollBar()->setValue(box->horizontalScrollBar()->value() + 4);
  const TPoint moved = box->ImageToClient({4, 1});
  ASSERT_EQ(moved.X, c.X - 4);
  EXPECT_EQ(ScreenPixel(*box, moved.X, moved.Y), swapped);
  EXPECT_NE(ScreenPixel(*box, moved.X + 8, moved.Y), swapped);
}
