/*
 * Checks how the draw box shows an image: the mapping between client and image coordinates, zoom
 * and scroll limits, drawing colours, the pixel under a point, status texts, cursors and the
 * border. The tests bind a sub-image to a box, set its zoom, mode or colours, and read the result
 * back from the box. Binding also fits the zoom to the client area while AutoScale is on, and
 * SetScale turns that off. The expected zooms and origins rest on a margin of 2 client pixels on
 * either side of the image.
 */
#include <gtest/gtest.h>

#include <QScrollBar>

#include "canvas/Cursors.h"
#include "raster/ColorMath.h"
#include "raster/Compose.h"
#include "tests/canvas/CanvasFixture.h"

using namespace canvastest;

TEST(CanvasView, ClientImageMappingFloorsAtEveryZoomAndScroll) {
  auto icon = MakeIndexed(40, 30);
  auto box = MakeBox(120, 90, true);
  box->SetSubIcon(icon.get());
  for (int scale : {1, 2, 3, 64}) {
    box->SetScale(scale);
    for (int scroll : {0, 7, 50}) {
      box->horizontalScrollBar()->setValue(scroll);
      box->verticalScrollBar()->setValue(scroll);
      // A scroll bar limits the value to its range, so the values are read back instead of using
      // the requested scroll.
      const int sx = box->horizontalScrollBar()->value(), sy = box->verticalScrollBar()->value();
      // This is the client position of the top left corner of image pixel (0, 0), from which the
      // expected values below are counted.
      const int x0 = -sx + box->OriginX, y0 = -sy + box->OriginY;
      SCOPED_TRACE(testing::Message() << "scale " << scale << " scroll " << sx);
      EXPECT_EQ(box->HorzOffset(), -sx);
      // One client pixel before the image must give -1. A division that rounds toward zero would
      // give 0 at any scale above 1.
      EXPECT_EQ(box->ClientToImage({x0 - 1, y0 - 1}), (TPoint{-1, -1}));
      EXPECT_EQ(box->ClientToImage({x0, y0}), (TPoint{0, 0}));
      // x is the last client column of image column 0, and y is the first client row of image row
      // 1.
      EXPECT_EQ(box->ClientToImage({x0 + scale - 1, y0 + scale}), (TPoint{0, 1}));
      // Exactly one scale to the left is still column -1, while one client pixel more upwards is
      // already row -2.
      EXPECT_EQ(box->ClientToImage({x0 - scale, y0 - scale - 1}), (TPoint{-1, -2}));
      // The points include one left of the image and the last pixel of the 40 by 30 image, since
      // the mapping is not limited to the image.
      for (TPoint p : {TPoint{0, 0}, TPoint{5, 3}, TPoint{-2, 7}, TPoint{39, 29}}) {
        EXPECT_EQ(box->ImageToClient(p), (TPoint{x0 + p.X * scale, y0 + p.Y * scale}));
        EXPECT_EQ(box->ClientToImage(box->ImageToClient(p)), p);
      }
    }
  }
}

TEST(CanvasView, ScaleIsClampedAndScrollRangesFollowTheZoom) {
  auto icon = MakeIndexed(20, 10);
  auto box = MakeBox(100, 60, true);
  box->SetSubIcon(icon.get());
  // The zoom is held between 1 and 64, so zero and negative values end at 1 and 500 ends at 64.
  box->SetScale(0);
  EXPECT_EQ(box->Scale, 1);
  box->SetScale(-5);
  EXPECT_EQ(box->Scale, 1);
  box->SetScale(500);
  EXPECT_EQ(box->Scale, 64);
  EXPECT_FALSE(box->AutoScale);
  // Range image x Scale + 2 Margin + 1, less the client size.
  EXPECT_EQ(box->horizontalScrollBar()->maximum(),
            20 * 64 + 5 - box->viewport()->width());
  // At zoom 64 the image is 1280 pixels wide and does not fit, so it starts right after the margin
  // instead of being centred.
  EXPECT_EQ(box->OriginX, 2);
  box->ZoomOut();
  EXPECT_EQ(box->Scale, 63);
  // 62 steps reach 1 from 63, and the remaining ones must change nothing.
  for (int i = 0; i < 100; ++i) box->ZoomOut();
  EXPECT_EQ(box->Scale, 1);
  // A small image is centred.
  EXPECT_EQ(box->OriginX, (100 - 20) / 2);
  EXPECT_EQ(box->ClientToImage({box->OriginX - 1, 0}).X, -1);
}

// The zoom fits when image size times zoom plus 4 is within the client size both ways. For 16
// pixels, 16 * 3 + 4 = 52 just fits 52, while 51 allows only 2. The 200 pixel image stays at the
// lower limit of 1, and the 4 by 2 image would allow 99 but stops at 64.
TEST(CanvasView, AutoFitPicksTheLargestZoomThatFits) {
  struct Case {
    int iw, ih, cw, ch, scale;
  } cases[] = {{16, 16, 100, 60, 3}, {200, 200, 100, 60, 1}, {16, 16, 52, 52, 3},
               {16, 16, 51, 52, 2}, {4, 2, 400, 300, 64}};
  for (const Case& c : cases) {
    auto icon = MakeIndexed(c.iw, c.ih);
    auto box = MakeBox(c.cw, c.ch);
    int events = 0;
    box->OnChangeScale = [&](TibDrawBox*) { ++events; };
    box->SetSubIcon(icon.get());
    EXPECT_EQ(box->Scale, c.scale) << c.iw << "x" << c.ih << " in " << c.cw << "x" << c.ch;
    // The box starts at zoom 1, so a fit of 1 is no change and raises no event.
    EXPECT_EQ(events, c.scale == 1 ? 0 : 1);
    box->AutoFit();
    // Fitting again finds the same zoom and must stay silent.
    EXPECT_EQ(events, c.scale == 1 ? 0 : 1);
  }
}

TEST(CanvasView, ColourStateMachine) {
  auto box = MakeBox(50, 50);
  int eventsA = 0;
  box->OnChangeColorA = [&](TibDrawBox*) { ++eventsA; };
  EXPECT_EQ(box->AlphaA, 255);
  // Choosing the transparent colour sets the alpha to 0, and the next ordinary colour raises it to
  // 255 again.
  box->SetColorA(ColorTransparent);
  EXPECT_EQ(box->AlphaA, 0);
  box->SetColorA(0);
  EXPECT_EQ(box->AlphaA, 255);
  box->SetAlphaA(100);
  box->SetColorA(0x112233);
  EXPECT_EQ(box->AlphaA, 100);  // only an alpha of 0 is raised
  box->SetColorA(0x112233);
  // The five setter calls up to here add up to four events.
  EXPECT_EQ(eventsA, 4);
  box->SetColorA(clBtnFace);  // system colours are resolved
  EXPECT_EQ(box->ColorA, static_cast<int32_t>(ColorToRGB(clBtnFace)));

  uint32_t value;
  bool inverted;
  auto icon8 = MakeIndexed(2, 2);
  auto icon32 = Make32(2, 2, {0xFF000000});
  struct Case {
    TSubIcon* icon;
    int32_t colour;
    uint8_t alpha;
    // value is the result of GetColorB and value32 that of GetColorB32. An 8-bit image ignores the
    // alpha and gets 0xFF on top; a 32-bit image gets 100, which is 0x64.
    uint32_t value, value32;
    bool inverted;
  } cases[] = {
      {icon8.get(), 0x112233, 100, 0xFF112233, 0xFF112233, false},
      {icon32.get(), 0x112233, 100, 0x64112233, 0x64112233, false},
      {icon32.get(), ColorInverted, 0, 0, 0, true},
      {icon8.get(), ColorTransparent, 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    box->SetSubIcon(c.icon);
    box->SetColorB(c.colour);
    // The alpha is set after the colour because setting a colour can change the alpha.
    box->SetAlphaB(c.alpha);
    box->GetColorB(value, inverted);
    EXPECT_EQ(value, c.value);
    // The inverted and the transparent colour both give the value 0, so only this flag tells them
    // apart.
    EXPECT_EQ(inverted, c.inverted);
    EXPECT_EQ(box->GetColorB32(), c.value32);
  }
}

TEST(CanvasView, PixelUnderAPoint) {
  auto box = MakeBox(40, 40);
  auto icon = MakeIndexed(2, 2, {{1, 0}}, {{0, 1}});
  box->SetSubIcon(icon.get());
  const int s = box->Scale;
  // Gives the top left client pixel of an image pixel, whatever zoom the binding has chosen.
  auto at = [&](int x, int y) { return box->ImageToClient({x, y}); };
  uint32_t pixel;
  bool inverted;
  TPoint p = at(0, 0);
  // The last client column of the zoomed pixel must still belong to it.
  ASSERT_TRUE(box->GetPixelAt(p.X + s - 1, p.Y, pixel, inverted));
  EXPECT_EQ(pixel, box->GetImage()->PixelColor(0, 0) | 0xFF000000u);
  p = at(1, 0);
  ASSERT_TRUE(box->GetPixelAt(p.X, p.Y, pixel, inverted));
  // A transparent and an inverted pixel both read as 0; the flag marks the inverted one at (0, 1).
  EXPECT_EQ(pixel, 0u);
  EXPECT_FALSE(inverted);
  p = at(0, 1);
  ASSERT_TRUE(box->GetPixelAt(p.X, p.Y, pixel, inverted));
  EXPECT_EQ(pixel, 0u);
  EXPECT_TRUE(inverted);
  p = at(0, 0);
  EXPECT_FALSE(box->GetPixelAt(p.X - 1, p.Y, pixel, inverted));
  p = at(2, 0);
  // Column 2 is the first one past the image, which is 2 pixels wide.
  EXPECT_FALSE(box->GetPixelAt(p.X, p.Y, pixel, inverted));

  auto icon32 = Make32(2, 1, {0x80102030, 0xFF405060});
  box->SetSubIcon(icon32.get());
  p = box->ImageToClient({0, 0});
  ASSERT_TRUE(box->GetPixelAt(p.X, p.Y, pixel, inverted));
  EXPECT_EQ(pixel, 0x80302010u);  // colour order with alpha
}

TEST(CanvasView, StatusTexts) {
  auto box = MakeBox(60, 60);
  std::string pos, size;
  box->GetPositionText(pos);
  box->GetSizeText(size);
  // With no image bound, both texts are a single space rather than empty.
  EXPECT_EQ(pos, " ");
  EXPECT_EQ(size, " ");
  auto icon = MakeIndexed(8, 8);
  auto icon32 = Make32(8, 8, {0xFF000000});
  box->SetSubIcon(icon.get());
  box->CursorPixel = {3, 4};
  box->UpdateCursor();
  box->GetPositionText(pos);
  EXPECT_EQ(pos, "3,4");
  box->Mode = 0;
  box->Dragging = true;
  // While dragging in mode 0, the position text is the top left corner of this rectangle, not the
  // cursor pixel.
  box->TargetRect = {1, 2, 5, 7};
  box->GetPositionText(pos);
  EXPECT_EQ(pos, "1,2");
  box->Mode = 10;
  box->DownPoint = {6, 6};
  // In mode 10 the size is right less left and bottom less top: 5 - 2 = 3 and 6 - 2 = 4. The
  // position comes from DownPoint.
  box->SourceRect = {2, 2, 5, 6};
  box->GetPositionText(pos);
  box->GetSizeText(size);
  EXPECT_EQ(pos, "6,6");
  EXPECT_EQ(size, "3x4");
  box->SetSubIcon(icon32.get());
  box->Mode = 12;
  box->Dragging = true;
  box->DownPoint = {6, 6};
  box->CursorPixel = {2, 7};
  box->GetSizeText(size);
  // In mode 12 both end pixels count, in either direction: from 6 to 2 is 5 pixels and from 6 to 7
  // is 2.
  EXPECT_EQ(size, "5x2");
  box->Dragging = false;
  // Once the drag is over, a visible frame gives the size from TargetRect.
  box->Frame.Visible = true;
  box->TargetRect = {0, 0, 4, 2};
  box->GetSizeText(size);
  EXPECT_EQ(size, "4x2");
}

TEST(CanvasView, ToolCursorsAreRegistered) {
  // The order matters: the entry at index i belongs to cursor id -25 - i, so the ids run from -25
  // to -44.
  const char* names[20] = {"CRMOVEALL", "CRMOVEALLARROW", "CRMOVECOPY", "CRCROSS", "COLORPICK",
                           "PEN", "BRUSH", "FLOOD", "COLORREPLACE", "RECT", "RECTF", "ELLIPSE",
                           "ELLIPSEF", "LINE", "CURVE", "CROSSCHESS", "BUTTON", "SPRAY",
                           "ROUNDRECT", "ROUNDRECTF"};
  for (int i = 0; i < 20; ++i) {
    const int id = -25 - i;
    EXPECT_STREQ(CanvasCursorName(id), names[i]);
    const QCursor cursor = CanvasCursor(id);
    ASSERT_EQ(cursor.shape(), Qt::BitmapCursor) << names[i];
    const QImage image = cursor.pixmap().toImage();
    ASSERT_EQ(image.size(), QSize(32, 32));
    int x, y;
    ASSERT_TRUE(CanvasCursorHotSpot(id, x, y));
    EXPECT_EQ(cursor.hotSpot(), QPoint(x, y));
    // Counts the pixels that are not fully transparent, so a blank cursor image fails even when
    // its size is right.
    int ink = 0;
    for (int py = 0; py < 32; ++py)
      for (int px = 0; px < 32; ++px) ink += qAlpha(image.pixel(px, py)) != 0;
    EXPECT_GT(ink, 20) << names[i];
  }
  EXPECT_EQ(CanvasCursor(0).shape(), Qt::ArrowCursor);
  // This is the first id past the registered ones, and it falls back to the arrow just as 0 does.
  EXPECT_EQ(CanvasCursor(-45).shape(), Qt::ArrowCursor);
  // The canvas shows the cursor of its mode over the image.
  auto box = MakeBox(60, 60);
  auto icon = MakeIndexed(4, 4);
  box->SetSubIcon(icon.get());
  box->SetMode(6);
  box->CursorPixel = {1, 1};
  box->UpdateCursor();
  // Mode 6 goes with id -32, which is index 7 in the names above.
  EXPECT_EQ(box->viewport()->cursor().hotSpot(), CanvasCursor(-32).hotSpot());
  EXPECT_EQ(box->viewport()->cursor().shape(), Qt::BitmapCursor);
}

// The border: single by default, none gives the viewport the whole control and the view
// follows; the pens, the brush and OnAfterPaint are the users' own, the canvas paints nothing
// with them and raises nothing.
TEST(CanvasView, BorderPensAndAfterPaint) {
  TibDrawBox plain;
  EXPECT_EQ(plain.BorderStyle, bsSingle);
  EXPECT_GT(plain.frameWidth(), 0);
  EXPECT_EQ(plain.CurrentPen.Color, 0x0000FFu);
  EXPECT_EQ(plain.CurrentPen.Style, psDot);
  EXPECT_EQ(plain.SelectedPen.Color, 0u);
  EXPECT_EQ(plain.SelectedPen.Style, psDot);
  EXPECT_EQ(plain.CurrentBrush.Color, 0xFFFFFFu);

  auto icon = Make32(8, 8, {0xFF0000FF, 0x80FF0000});
  auto box = MakeBox(100, 100);
  box->SetBorderStyle(bsSingle);
  box->SetSubIcon(icon.get());
  const int framed = box->viewport()->width();
  EXPECT_LT(framed, 100);
  int painted = 0;
  box->OnAfterPaint = [&](TibDrawBox*) { ++painted; };
  box->Invalidate();
  box->EnsureComposed();
  // A deep copy is needed, since the window image is composed again below.
  const QImage before = box->WindowImage().copy();
  box->CurrentPen = TPen{0x00FF00, 3, psSolid, pmXor};
  box->SelectedPen.Color = 0xFFFFFF;
  box->CurrentBrush.Color = 0;
  box->Invalidate();
  box->EnsureComposed();
  EXPECT_TRUE(box->WindowImage() == before);
  // The selected colour repaints when it changes, and draws nothing.
  EXPECT_EQ(plain.ColorSelected, 0xC0C0C0u);
  // Setting the colour it already has must not ask for a repaint. The check works because
  // EnsureComposed has just left none pending.
  box->SetColorSelected(0xC0C0C0);
  EXPECT_FALSE(box->RepaintPending());
  box->SetColorSelected(0x123456);
  EXPECT_TRUE(box->RepaintPending());
  box->EnsureComposed();
  EXPECT_TRUE(box->WindowImage() == before);
  EXPECT_EQ(painted, 0);

  box->SetBorderStyle(bsNone);
  EXPECT_EQ(box->frameWidth(), 0);
  EXPECT_EQ(box->viewport()->width(), 100);
  EXPECT_EQ(box->BackBuffer->Width(), 100);
  // Without the frame the client is 100 wide, and less the two margins 96 / 8 gives 12, so the
  // automatic fit has run again.
  EXPECT_EQ(box->Scale, 96 / 8);
}
