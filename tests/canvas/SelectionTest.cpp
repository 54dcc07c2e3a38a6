/*
 * Exercises the floating selection of the drawing canvas, from frame geometry to the pixels left
 * in the image. A selection starts by setting SourceRect and lifting it, or by filling FloatImage
 * and FloatMask and starting a paste. TargetRect then says in image pixels where it lands, while
 * Frame holds the matching rectangle in client pixels, so tests that set one by hand also derive
 * the other. EnsureComposed brings the display up to date, and ApplySelection writes the float
 * into the image and ends it. Screen contents, previews and raw bytes must therefore be captured
 * before applying, to be compared afterwards.
 */
#include <gtest/gtest.h>

#include <QScrollBar>

#include "platform/Canvas.h"
#include "platform/Colors.h"
#include "raster/Compose.h"
#include "raster/MaskAlpha.h"
#include "tests/canvas/CanvasFixture.h"

using namespace canvastest;

// Handle size grows with the frame but not in proportion: 4 at side 20, yet 6 at side 100. At side
// 4 it reaches 0.
TEST(CanvasFrame, HandleSizesAndHits) {
  auto box = MakeBox(100, 100);
  TibInternalHotSpot& f = box->Frame;
  for (auto [side, handle] : {std::pair{20, 4}, std::pair{8, 1}, std::pair{4, 0}, std::pair{100, 6}}) {
    f.SetBounds(0, 0, side, side);
    EXPECT_EQ(f.wDrag, handle) << side;
  }
  // Negative sizes extend left and up with the start pixel still included: from x 10, width -5
  // covers 6 to 10, giving Left 6 and Right 11; from y 10, height -3 gives 8 and 11.
  f.SetBounds(10, 10, -5, -3);
  EXPECT_EQ(f.BoundsRect, (TRect{6, 8, 11, 11}));
  f.SetBounds(0, 0, 40, 40);
  // Handles are numbered clockwise from the top left corner, with -1 for the inside. (39, 30) is
  // ten pixels below the middle of the right side and still hits handle 3, so a side can be caught
  // away from its middle.
  EXPECT_EQ(f.HandleAt(0, 0), 0);
  EXPECT_EQ(f.HandleAt(39, 39), 4);
  EXPECT_EQ(f.HandleAt(0, 20), 7);
  EXPECT_EQ(f.HandleAt(20, 0), 1);
  EXPECT_EQ(f.HandleAt(39, 30), 3);
  EXPECT_EQ(f.HandleAt(30, 39), 5);
  EXPECT_EQ(f.HandleAt(20, 20), -1);
  // Width 6: the top handles overlap; the last one containing the point wins.
  f.SetBounds(0, 0, 6, 8);
  // An 8 by 8 frame had handle size 1 above, so the 0 here comes from the width of 6: the smaller
  // side counts.
  EXPECT_EQ(f.wDrag, 0);
  f.SetBounds(0, 0, 12, 8);
  EXPECT_EQ(f.HandleAt(0, 0), 0);
  // Active is set before the bounds, because the minimum size is checked on an active frame: a
  // width of 1 becomes 2.
  f.SetActive(true);
  f.SetBounds(0, 0, 1, 1);
  EXPECT_EQ(f.Width(), 2);
}

TEST(CanvasFrame, SnappingAtZoomOneAndThree) {
  auto icon = MakeIndexed(10, 10);
  auto box = MakeBox(200, 200);
  box->SetSubIcon(icon.get());
  box->SetScale(3);
  const TPoint o = box->ImageToClient({0, 0});
  TRect image, client;
  // A drag from inside pixel (1, 1) to inside pixel (3, 2), in either direction.
  for (TRect drag : {TRect{o.X + 4, o.Y + 4, o.X + 10, o.Y + 7}, TRect{o.X + 10, o.Y + 7, o.X + 4, o.Y + 4}}) {
    // At zoom 3 the offsets 4, 10 and 7 fall in pixels 1, 3 and 2. Both end pixels belong to the
    // frame, so the right edge is 3 + 1 = 4 and the bottom 2 + 1 = 3.
    box->FrameRectFromDrag(drag, image, client);
    EXPECT_EQ(image, (TRect{1, 1, 4, 3}));
    EXPECT_EQ(client, box->ImageRectToClient(image));
  }
  box->FrameRectFromDrag(TRect{o.X - 50, o.Y - 50, o.X + 500, o.Y + 500}, image, client);
  EXPECT_EQ(image, (TRect{0, 0, 10, 10}));
  // Points snap up to a pixel edge: offset 4 goes to 6, while 3 is already an edge and stays.
  EXPECT_EQ(box->SnapClientPoint({o.X + 4, o.Y + 3}), (TPoint{o.X + 6, o.Y + 3}));
  // Beyond the image a point stops at the left edge of the last pixel, 9 * 3 = 27, and not at the
  // image's right edge of 30.
  EXPECT_EQ(box->SnapClientPoint({o.X + 500, o.Y - 7}), (TPoint{o.X + 27, o.Y}));
  // Rectangle edges do not round up as single points do: 1 goes to 0 and 7 to 6.
  EXPECT_EQ(box->SnapFrameRect(TRect{o.X + 1, o.Y, o.X + 7, o.Y + 3}),
            (TRect{o.X, o.Y, o.X + 6, o.Y + 3}));
  // The drag is 9 by 3 client pixels, but the square has 3 image pixels on both sides, so the
  // short side is extended.
  box->SquareFrameRectFromDrag(TRect{o.X, o.Y, o.X + 9, o.Y + 3}, image, client);
  EXPECT_EQ(image, (TRect{0, 0, 3, 3}));
  box->SetScale(1);
  const TRect r{3, 4, 9, 11};
  EXPECT_EQ(box->SnapFrameRect(r), r);
}

// What the floating selection shows equals what applying it writes, for each option.
TEST(CanvasFloat, ShownEqualsApplied) {
  // Six option sets, two images and two transparency styles give 24 runs, each on a new canvas so
  // that no state carries over.
  struct Options {
    int32_t colourB;
    bool transparency, blend, copy;
  } options[] = {{ColorTransparent, false, false, false}, {ColorTransparent, true, false, false},
                 {ColorInverted, true, false, false},     {0x0000FF, true, false, false},
                 {0x0000FF, false, true, false},          {ColorTransparent, false, false, true}};
  // The first list holds transparent pixels and the second inverted ones. (1, 1) and (2, 2) are
  // inside the lifted 3 by 3 block, while (3, 1) is outside it but under the target, so both sides
  // of the overlap have special pixels.
  auto indexed = MakeIndexed(6, 4, {{1, 1}, {2, 2}}, {{3, 1}});
  // The alpha values 255, 128, 64 and 0 make a difference between blending and replacing visible.
  auto argb = Make32(6, 4, {0xFF0000FF, 0x80FF0000, 0x00000000, 0xFF00FF00, 0x40102030});
  for (TSubIcon* icon : {indexed.get(), argb.get()})
    for (const Options& o : options)
      for (int style : {0, 1}) {
        SCOPED_TRACE(testing::Message() << icon->GetBitsPerPixel() << " bits, B " << o.colourB
                                        << " t " << o.transparency << " b " << o.blend
                                        << " style " << style);
        auto box = MakeBox(120, 120);
        box->TransparencyColor = 0x00FF00;
        box->TransparencyColor2 = 0xFF00FF;
        box->SetSubIcon(icon);
        box->SetTransparencyStyle(style);
        box->SetColorB(o.colourB);
        box->SetImageTransparency(o.transparency);
        box->SetBlendImages(o.blend);
        box->CopyDrag = o.copy;
        LiftAndMove(*box, TRect{0, 0, 3, 3}, 2, 1);
        // Moved by (2, 1), the block ends at row 4, the image height, so nothing is clipped. It
        // still overlaps its source in column 2, where vacating and painting meet.
        ASSERT_EQ(box->TargetRect, (TRect{2, 1, 5, 4}));
        const auto shown = ScreenCells(*box);
        box->ApplySelection();
        const auto applied = ScreenCells(*box);
        EXPECT_EQ(shown, applied);
      }
}

TEST(CanvasFloat, MoveApplyRoundTripsAndCopyDrag) {
  auto icon = Make32(4, 1, {0xFF0000FF, 0x80FF0000, 0xFF00FF00, 0x01020304});
  auto box = MakeBox(80, 80);
  box->SetSubIcon(icon.get());
  box->SetColorB(ColorTransparent);
  LiftAndMove(*box, TRect{0, 0, 2, 1}, 2, 0);
  // A pending move already counts as a modification, before it is applied.
  EXPECT_TRUE(box->IsModified());
  box->ApplySelection();
  TBitmap& image = *box->GetImage();
  // Colour B is transparent, so the vacated pixel becomes 0 in all four channels.
  EXPECT_EQ(image.RawPixel(0, 0), 0u);
  EXPECT_EQ(image.RawPixel(2, 0), 0xFF0000FFu);
  // The half-transparent pixel replaces 0x01020304 with its alpha kept, rather than being blended
  // over it.
  EXPECT_EQ(image.RawPixel(3, 0), 0x80FF0000u);
  EXPECT_EQ(box->UndoList.Caption(0), "Area");
  ASSERT_TRUE(box->Undo());
  EXPECT_EQ(box->GetImage()->RawPixel(0, 0), 0xFF0000FFu);
  // Ctrl: the source stays.
  box->CopyDrag = true;
  LiftAndMove(*box, TRect{0, 0, 1, 1}, 3, 0);
  box->ApplySelection();
  EXPECT_EQ(box->GetImage()->RawPixel(0, 0), 0xFF0000FFu);
  EXPECT_EQ(box->GetImage()->RawPixel(3, 0), 0xFF0000FFu);
}

TEST(CanvasFloat, PasteLargerThanTheImageIsClippedAndLandsAtTheFirstVisiblePixel) {
  auto icon = MakeIndexed(40, 40);
  auto box = MakeBox(60, 60, true);
  box->SetSubIcon(icon.get());
  box->SetScale(4);
  box->horizontalScrollBar()->setValue(40);
  box->verticalScrollBar()->setValue(80);
  const TPoint first = box->ClientToImage({0, 0});
  // Without real scrolling the first visible pixel would be 0, and the landing checks below would
  // prove nothing.
  ASSERT_GT(first.X, 0);
  box->FloatImage = std::make_unique<TBitmap>(90, 70, pf24bit);
  bmpFill(*box->FloatImage, 0x0000FF);
  box->FloatMask = std::make_unique<TBitmap>(90, 70, pf1bit);
  // Mask value 0 means opaque, so the whole paste counts as painted.
  bmpFill(*box->FloatMask, 0);
  box->StartPaste(90, 70);
  EXPECT_EQ(box->TargetRect.Left, first.X);
  EXPECT_EQ(box->TargetRect.Top, first.Y);
  // A paste has no origin in the image. Its source is placed at or beyond the image width of 40,
  // so that applying has no pixels to vacate.
  EXPECT_GE(box->SourceRect.Left, 40);
  EXPECT_EQ(box->UndoList.Caption(0), "Paste");
  box->EnsureComposed();
  // The paste is larger than the image and so covers (39, 39) from any landing pixel, while (0, 0)
  // lies before the landing pixel and must keep its colour.
  box->ApplySelection();
  // Nothing vacated; red (from the 8-bit palette) from the target on.
  EXPECT_EQ(box->GetImage()->PixelColor(39, 39), 0x0000FFu);
  EXPECT_NE(box->GetImage()->PixelColor(0, 0), 0x0000FFu);
  EXPECT_EQ(box->GetImage()->PixelFormat(), pf8bit);
}

TEST(CanvasFloat, EightBitImagePromotedAndReducedBack) {
  auto icon = MakeIndexed(4, 4);
  auto box = MakeBox(80, 80);
  box->SetSubIcon(icon.get());
  // Taken before the paste, since a colour the palette lacks must be matched to an existing entry
  // and not added or swapped in.
  const auto palette = box->GetImage()->Palette();
  box->FloatImage = std::make_unique<TBitmap>(2, 2, pf24bit);
  bmpFill(*box->FloatImage, 0x123457);  // not in the palette
  box->FloatMask = std::make_unique<TBitmap>(2, 2, pf1bit);
  bmpFill(*box->FloatMask, 0);
  box->StartPaste(2, 2);
  box->ApplySelection();
  EXPECT_EQ(box->GetImage()->PixelFormat(), pf8bit);
  EXPECT_EQ(box->GetImage()->Palette().size(), palette.size());
  for (size_t i = 0; i < palette.size(); ++i)
    ASSERT_EQ(box->GetImage()->Palette()[i], palette[i]) << i;
}

// Rotating a floating selection on an image wider than the canvas keeps the image intact
// where the selection came from.
TEST(CanvasFloat, RotateOnAWideImageVacatesNothing) {
  auto icon = Make32(400, 20, {0xFF0000FF, 0xFF00FF00});
  auto box = MakeBox(100, 100);
  box->SetSubIcon(icon.get());
  ASSERT_EQ(box->Scale, 1);
  // LiftSelection takes no arguments, so SourceRect has to be set first. The target starts equal
  // to the source because nothing has moved yet.
  box->SourceRect = TRect{10, 0, 14, 2};
  box->LiftSelection();
  box->TargetRect = box->SourceRect;
  box->Frame.SetVisible(true);
  box->Frame.SetActive(true);
  box->Frame.SetBounds(box->ImageRectToClient(box->TargetRect));
  const auto before = std::vector<uint8_t>(box->GetImage()->Bits(),
                                           box->GetImage()->Bits() + box->GetImage()->BufferSize());
  box->Rotate(90);
  // The parking place must be measured against the image width of 400. A spot just past the
  // 100-pixel canvas would still be inside the image, and applying would clear pixels there.
  EXPECT_GE(box->SourceRect.Left, 400);
  // The 4 by 2 selection becomes 2 by 4 and keeps its top left corner.
  EXPECT_EQ(box->TargetRect, (TRect{10, 0, 12, 4}));
  box->ApplySelection();
  TBitmap& image = *box->GetImage();
  // Everything outside the target is as it was.
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 400; ++x) {
      // Only the new target is skipped. Columns 12 and 13 of rows 0 and 1 belonged to the original
      // selection and are compared, so a vacated source would show up there.
      if (x >= 10 && x < 12 && y < 4) continue;
      // Rows are stored bottom up: y 0 starts at 19 strides and y 19 at 0.
      const size_t at = size_t(image.Stride()) * (19 - y) + size_t(x) * 4;
      ASSERT_EQ(std::memcmp(image.Bits() + at, before.data() + at, 4), 0) << x << "," << y;
    }
}

namespace {
// A picture that paints itself as a red square with a transparent border.
class FakePicture : public TGraphic {
public:
  int Width() const override { return 6; }
  int Height() const override { return 4; }
  void SetWidth(int) override {}
  void SetHeight(int) override {}
  bool Empty() const override { return false; }
  // Leaves the border untouched, which is how the paste can tell painted from unpainted pixels. In
  // a 6 by 4 rectangle the red covers x 1 to 4 and y 1 to 2.
  void Draw(TCanvas& canvas, const TRect& rect) override {
    canvas.Brush.Style = bsSolid;
    canvas.Brush.Color = 0x0000FF;
    // One pixel of the picture's own size in from each edge.
    const int dx = rect.Width() / 6, dy = rect.Height() / 4;
    canvas.FillRect(TRect{rect.Left + dx, rect.Top + dy, rect.Right - dx, rect.Bottom - dy});
  }
  void LoadFromStream(TStream&) override {}
  void SaveToStream(TStream&) override {}
  const char* ClassName() const override { return "FakePicture"; }
};
}  // namespace

TEST(CanvasFloat, PasteOfAPictureEraseAndSelectAll) {
  auto icon = Make32(8, 8, {0xFF00FF00});
  auto box = MakeBox(80, 80);
  box->SetSubIcon(icon.get());
  FakePicture picture;
  box->PastePicture(picture, 0, 0);
  ASSERT_TRUE(box->Frame.Active);
  EXPECT_EQ(box->TargetRect, (TRect{0, 0, 6, 4}));
  box->ApplySelection();
  // Raw pixels are alpha, red, green, blue, whereas the brush colour 0x0000FF has red in its low
  // byte.
  EXPECT_EQ(box->GetImage()->RawPixel(1, 1), 0xFFFF0000u);
  // The unpainted border arrives with alpha 0 and replaces the opaque green that was there.
  EXPECT_EQ(box->GetImage()->RawPixel(0, 0) >> 24, 0u);

  box->SelectAll();
  EXPECT_EQ(box->SourceRect, (TRect{0, 0, 8, 8}));
  EXPECT_FALSE(box->IsModified() && box->ChangeCount == 0);
  box->SetColorB(ColorTransparent);
  box->EraseSelection();
  EXPECT_EQ(box->GetImage()->RawPixel(4, 4), 0u);
  EXPECT_FALSE(box->Frame.Visible);
}

// The document preview shows the moved selection as applying it would leave the image.
TEST(CanvasFloat, PreviewBitmapFollowsTheMove) {
  auto icon = MakeIndexed(6, 4, {{1, 1}});
  auto box = MakeBox(100, 100);
  box->SetSubIcon(icon.get());
  TBitmap preview(6, 4, pf24bit);
  box->SetPreviewBitmap(&preview);
  // PreviewBack exists only while a preview bitmap is set, so it is sized after SetPreviewBitmap.
  box->PreviewBack->SetSize(6, 4);
  bmpFill(*box->PreviewBack, 0x00FF00);
  // The base: the image over the preview background.
  bmpRenderOnColor(*box->GetImage(), *box->Mask, *box->PreviewBase, 0x00FF00);
  box->PreviewBase->SetPixelFormat(pf24bit);
  box->SetColorB(ColorTransparent);
  LiftAndMove(*box, TRect{0, 0, 2, 2}, 3, 1);
  box->Invalidate();
  box->EnsureComposed();
  TBitmap shown;
  // A copy, because later canvas updates may draw into preview again.
  shown.Assign(&preview);
  box->ApplySelection();
  TBitmap applied;
  bmpRenderOnColor(*box->GetImage(), *box->Mask, applied, 0x00FF00);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x)
      EXPECT_EQ(shown.PixelColor(x, y), applied.PixelColor(x, y)) << x << "," << y;
  // preview is declared after box and so is destroyed first; detaching it keeps the canvas from
  // holding a dangling pointer.
  box->SetPreviewBitmap(nullptr);
  EXPECT_EQ(box->PreviewBack, nullptr);
}

TEST(CanvasFloat, ChoosingAToolCommitsTheSelection) {
  auto icon = MakeIndexed(6, 6);
  auto box = MakeBox(100, 100);
  box->SetSubIcon(icon.get());
  int events = 0;
  box->OnChangeMode = [&](TibDrawBox*) { ++events; };
  LiftAndMove(*box, TRect{0, 0, 2, 2}, 2, 2);
  box->ShapePreview = true;
  box->SetMode(4);
  EXPECT_FALSE(box->Frame.Active);
  EXPECT_FALSE(box->Frame.Visible);
  EXPECT_FALSE(box->ShapePreview);
  EXPECT_EQ(box->UndoList.Caption(box->UndoList.Count() - 1), "Area");
  EXPECT_EQ(box->PrevMode, 0);
  // Choosing the current tool again raises no second event, hence a count of 1.
  box->SetMode(4);
  EXPECT_EQ(events, 1);
  EXPECT_EQ(box->ModeCursor, -30);
  // Mode 9 is the curve tool, which collects its own control points, so a leftover point would
  // bend the next curve.
  box->ControlPoints.AddXY(1, 1);
  box->SetMode(9);
  EXPECT_EQ(box->ControlPoints.Count(), 0);
}

// A drag of the frame with the mouse moves the selection by whole image pixels.
TEST(CanvasFloat, MouseDragMovesTheFrame) {
  auto icon = MakeIndexed(10, 10);
  auto box = MakeBox(200, 200);
  box->SetSubIcon(icon.get());
  box->SetScale(5);
  box->SourceRect = TRect{1, 1, 5, 5};
  box->LiftSelection();
  box->TargetRect = box->SourceRect;
  box->Frame.SetVisible(true);
  box->Frame.SetActive(true);
  box->Frame.SetBounds(box->ImageRectToClient(box->SourceRect));
  // Pixel (3, 3) is the middle of the frame, away from the handles, so the press starts a move and
  // not a resize.
  const TPoint c = box->ImageToClient({3, 3});
  using A = TibDrawBox::TMouseAction;
  const TPoint screen{300, 300};
  box->RouteMouse(A::Down, ssLeft, c, screen, false);
  EXPECT_TRUE(box->Frame.Moving);
  // At zoom 5 the offsets 11 and 6 make 11 / 5 = 2 and 6 / 5 = 1 whole pixels, which takes {1, 1,
  // 5, 5} to {3, 2, 7, 6}.
  box->RouteMouse(A::Move, ssLeft, {c.X + 11, c.Y + 6}, {screen.X + 11, screen.Y + 6}, false);
  box->RouteMouse(A::Up, ssLeft, {c.X + 11, c.Y + 6}, {screen.X + 11, screen.Y + 6}, true);
  EXPECT_FALSE(box->Frame.Moving);
  EXPECT_EQ(box->TargetRect, (TRect{3, 2, 7, 6}));
  EXPECT_TRUE(box->IsModified());
}

// A frame narrower than one zoomed pixel, or a selection far outside the image, applies
// without reading or writing outside either bitmap.
TEST(CanvasFloat, DegenerateTargetsApplySafely) {
  for (bool is32 : {false, true}) {
    auto icon = is32 ? Make32(6, 6, {0xFF102030}) : MakeIndexed(6, 6);
    auto box = MakeBox(120, 120);
    box->SetSubIcon(icon.get());
    box->SetScale(8);
    LiftAndMove(*box, TRect{1, 1, 3, 3}, 1, 0);
    const TPoint c = box->ImageToClient({4, 4});
    // Two client pixels at zoom 8 are a quarter of an image pixel, so the target derived from them
    // is as small as the conversion allows.
    box->Frame.SetBounds(c.X + 1, c.Y + 1, 2, 2);
    box->TargetRect = box->ClientRectToImage(box->Frame.BoundsRect);
    box->EnsureComposed();
    box->ApplySelection();
    // The target becomes {40, -30, 46, -24}, which has no pixel in common with the 6 by 6 image.
    LiftAndMove(*box, TRect{0, 0, 6, 6}, 40, -30);
    box->Invalidate();
    box->EnsureComposed();
    box->ApplySelection();
    EXPECT_FALSE(box->Frame.Active);
  }
}
