// Clipboard, text, frame drags, gradients and the history edge cases of the canvas.
#include <gtest/gtest.h>

#include "platform/Canvas.h"
#include "platform/Clipboard.h"
#include "document/iconproject.h"
#include "raster/Gradient.h"
#include "tests/canvas/CanvasFixture.h"

using namespace canvastest;

namespace {

// Swaps the process-wide clipboard for one in memory while it lives, so tests neither read nor
// disturb the desktop's. Declare it before anything that uses the clipboard.
class ClipboardScope {
public:
  ClipboardScope() { SetClipboardBackend(&backend_); }
  // The destructor body runs before backend_ is destroyed, so the global pointer is reset while
  // its target still exists.
  ~ClipboardScope() { SetClipboardBackend(nullptr); }

private:
  TMemoryClipboardBackend backend_;
};

}  // namespace

TEST(CanvasClipboard, CopyThenPasteRoundTrips) {
  ClipboardScope clipboard;
  auto argb = Make32(4, 3, {0xFF0000FF, 0x80FF0000, 0x00000000, 0xFF00FF00});
  auto indexed = MakeIndexed(4, 3, {{1, 1}});
  for (TSubIcon* icon : {argb.get(), indexed.get()}) {
    SCOPED_TRACE(icon->GetBitsPerPixel());
    auto box = MakeBox(80, 80);
    box->SetSubIcon(icon);
    Select(*box, TRect{0, 0, 3, 2});
    // Kept as the reference for the pasted pixels, because ApplySelection below ends this
    // selection.
    TBitmap lifted, liftedMask;
    box->GetSelectionBitmaps(lifted, liftedMask);
    box->CopyToClipboard();
    EXPECT_TRUE(box->Frame.Active);  // the selection stays
    // Other programs get a plain bitmap of the selection's size.
    TBitmap plain;
    ASSERT_TRUE(ClipboardGetBitmap(plain));
    EXPECT_EQ(plain.Width(), 3);
    EXPECT_EQ(plain.Height(), 2);
    box->ApplySelection();
    ASSERT_TRUE(box->PasteFromClipboard());
    EXPECT_EQ(box->TargetRect, (TRect{0, 0, 3, 2}));
    // The image is 4 wide, so a source rectangle starting at 4 or beyond lies outside it: pasted
    // pixels were lifted from nowhere and leave no hole behind.
    EXPECT_GE(box->SourceRect.Left, 4);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) {
        // A 32-bit paste must match bit for bit, alpha included. On the indexed image the mask
        // decides, and colours are compared only where it is clear, as the colour under a masked
        // pixel carries no visible meaning.
        if (icon == argb.get()) {
          EXPECT_EQ(box->FloatImage->RawPixel(x, y), lifted.RawPixel(x, y)) << x << "," << y;
        } else {
          EXPECT_EQ(box->FloatMask->PixelColor(x, y) != 0, liftedMask.PixelColor(x, y) != 0);
          if (liftedMask.PixelColor(x, y) == 0) {
            EXPECT_EQ(box->FloatImage->PixelColor(x, y), lifted.PixelColor(x, y));
          }
        }
      }
  }
  // A stretched selection of a 1-bit image goes out as a 1-bit picture of the target's size.
  TBitmap mono(4, 4, pf1bit);
  TBitmap monoMask(4, 4, pf1bit);
  // Mask 0 everywhere makes the whole picture opaque.
  bmpFill(monoMask, 0);
  auto icon1 = MakeSubIcon(mono, &monoMask);
  auto box = MakeBox(80, 80);
  box->SetSubIcon(icon1.get());
  Select(*box, TRect{0, 0, 2, 2});
  // Stretching changes only the target. The bitmaps handed out are scaled to 4 x 3, while
  // FloatImage keeps its lifted width of 2, so later resizes can start from the original pixels.
  box->TargetRect = TRect{0, 0, 4, 3};
  TBitmap out, outMask;
  box->GetSelectionBitmaps(out, outMask);
  EXPECT_EQ(out.PixelFormat(), pf1bit);
  EXPECT_EQ(out.Width(), 4);
  EXPECT_EQ(out.Height(), 3);
  EXPECT_EQ(box->FloatImage->Width(), 2);
}

TEST(CanvasText, PlacedTextFloatsItsInkedBounds) {
  auto icon = Make32(64, 32, {0xFFFFFFFF});
  auto box = MakeBox(200, 200);
  box->SetSubIcon(icon.get());
  TFont font;
  font.SetHeight(-14);
  font.Color = 0x0000FF;
  // Spaces leave no ink to trim to, so this float gives the untrimmed size against which the
  // narrow letter is measured.
  box->PlaceText("   ", font);
  ASSERT_TRUE(box->Frame.Active);
  const int blankW = box->FloatImage->Width(), blankH = box->FloatImage->Height();
  EXPECT_EQ(box->UndoList.Caption(box->UndoList.Count() - 1), "Paste");
  // Placing text also makes the font's colour the current colour A.
  EXPECT_EQ(box->ColorA, 0x0000FF);
  box->ApplySelection();
  box->PlaceText("l", font);
  ASSERT_TRUE(box->Frame.Active);
  EXPECT_LT(box->FloatImage->Width(), blankW);
  EXPECT_LE(box->FloatImage->Height(), blankH);
  ASSERT_NE(box->WorkBitmap, nullptr);  // coverage on a 32-bit image
  // Inked: some pixel of the floating text is red and opaque.
  uint32_t most = 0;
  int coverage = 0;
  for (int y = 0; y < box->FloatImage->Height(); ++y)
    for (int x = 0; x < box->FloatImage->Width(); ++x) {
      // Red is 0x0000FF as a font colour but 0xFF0000 in a raw pixel. Only pixels with exactly
      // that colour count towards the strongest alpha.
      if ((box->FloatImage->RawPixel(x, y) & 0xFFFFFF) == 0xFF0000u)
        most = std::max(most, box->FloatImage->RawPixel(x, y) >> 24);
      coverage = std::max<int>(coverage, box->WorkBitmap->ScanLine(y)[x]);
    }
  // The alpha of the text comes from its coverage, so the two peaks agree; a peak above 128 shows
  // that the letter was really drawn.
  EXPECT_EQ(most, uint32_t(coverage));
  EXPECT_GT(coverage, 128);
}

TEST(CanvasFrame, ShiftDragOfACornerMakesASquare) {
  auto icon = MakeIndexed(20, 20);
  auto box = MakeBox(200, 200);
  box->SetSubIcon(icon.get());
  box->SetScale(4);
  Select(*box, TRect{2, 2, 6, 4});
  TibInternalHotSpot& f = box->Frame;
  const TRect start = f.BoundsRect;
  // The first point is inside the frame and picks the handle, here the bottom-right corner; the
  // second is on the screen, and the drag is measured from it.
  f.MouseDown(ssLeft | ssShift, TPoint{f.Width() - 1, f.Height() - 1}, TPoint{500, 500});
  ASSERT_EQ(f.HandleIndex, 4);
  // The pull is 8 by 2 screen pixels. At scale 4 the width grows by 2, from 4 to 6, and Shift
  // makes the height follow the larger side. The top-left corner stays fixed.
  f.MouseMove(ssLeft | ssShift, TPoint{0, 0}, TPoint{508, 502});
  f.MouseUp(ssLeft, TPoint{0, 0});
  EXPECT_EQ(f.BoundsRect.Left, start.Left);
  EXPECT_EQ(f.BoundsRect.Top, start.Top);
  EXPECT_EQ(box->TargetRect.Width(), box->TargetRect.Height());
  EXPECT_EQ(box->TargetRect.Width(), 6);
  // A plain move keeps the size.
  const TRect before = box->TargetRect;
  box->MoveSelection(3, 1);
  EXPECT_EQ(box->TargetRect.Width(), before.Width());
  EXPECT_EQ(box->TargetRect.Left, before.Left + 3);
  EXPECT_EQ(box->TargetRect.Top, before.Top + 1);
}

TEST(CanvasCommits, GradientTowardsTransparentFadesOnlyTheAlpha) {
  auto icon = Make32(8, 1, {0xFF000000});
  auto box = MakeBox(80, 80);
  box->SetSubIcon(icon.get());
  box->UseGradient = true;
  box->Gradient->GradientType = gtLinear;
  box->SetColorA(0x0000FF);
  box->SetColorB(ColorTransparent);
  box->SmoothLines = false;
  // The line covers the full width, so the gradient spans all 8 pixels and its weakest points fall
  // on pixels 0 and 7. Even there the colour bits must stay red.
  box->CommitLine({0, 0}, {7, 0}, ssLeft);
  TBitmap& image = *box->GetImage();
  EXPECT_EQ(image.RawPixel(0, 0) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(image.RawPixel(7, 0) & 0xFFFFFF, 0xFF0000u);
  // The linear gradient runs from its centre line out to both edges.
  EXPECT_GT(image.RawPixel(3, 0) >> 24, image.RawPixel(0, 0) >> 24);
  EXPECT_GT(image.RawPixel(4, 0) >> 24, image.RawPixel(7, 0) >> 24);
}

// A snapshot of the whole sub-image record restores the record itself.
TEST(CanvasUndo, SubImageRecordSnapshotRestoresTheRecord) {
  auto icon = MakeIndexed(4, 4);
  auto box = MakeBox(80, 80);
  box->SetSubIcon(icon.get());
  const std::vector<uint8_t> before = icon->Data;
  // Passing the sub-image instead of a bitmap stores the encoded record. The step is added
  // directly, so ChangeCount is raised by hand, and both happen before the pixel is edited.
  box->UndoList.Add("Record", nullptr, icon.get());
  ++box->ChangeCount;
  box->GetImage()->SetRawPixel(0, 0, 5);
  box->ImageChanged();
  // SetRawPixel alters the decoded bitmap; ImageChanged carries the edit into Data. Without a
  // difference here, the undo below would prove nothing.
  ASSERT_NE(icon->Data, before);
  ASSERT_TRUE(box->Undo());
  EXPECT_EQ(icon->Data, before);
  EXPECT_EQ(box->GetImage()->RawPixel(0, 0), 1u);
}

// Binding another image commits the floating selection into the outgoing image's history.
TEST(CanvasUndo, SwitchingImagesKeepsTheApplyAsItsOwnStep) {
  auto a = Make32(4, 1, {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFF000000});
  auto b = MakeIndexed(2, 2);
  auto box = MakeBox(80, 80);
  box->SetSubIcon(a.get());
  box->SaveUndo("Draw");
  box->GetImage()->SetRawPixel(3, 0, 0xFFFFFFFF);
  box->ImageChanged();
  Select(*box, TRect{0, 0, 1, 1});
  box->MoveSelection(1, 0);
  // The selection is still floating at this point, so binding b has to apply it to a first.
  // Binding a again must then find its history intact.
  box->SetSubIcon(b.get());
  box->SetSubIcon(a.get());
  EXPECT_EQ(box->GetImage()->RawPixel(1, 0), 0xFF0000FFu);
  // Drawing and apply are separate steps: the first undo brings back the green of pixel 1 and
  // leaves the white pixel 3 for the second.
  ASSERT_TRUE(box->Undo());  // the apply only
  EXPECT_EQ(box->GetImage()->RawPixel(1, 0), 0xFF00FF00u);
  EXPECT_EQ(box->GetImage()->RawPixel(3, 0), 0xFFFFFFFFu);
  ASSERT_TRUE(box->Undo());  // then the drawing
  EXPECT_EQ(box->GetImage()->RawPixel(3, 0), 0xFF000000u);
}

TEST(CanvasRender, GuideLineDecisions) {
  // Counts pixels of the guide colour in the back buffer. 0xFF00FF reads the same with red and
  // blue swapped, and the images are black, so any hit comes from a guide line.
  auto countInk = [](TibDrawBox& box) {
    int n = 0;
    for (int y = 0; y < box.BackBuffer->Height(); ++y)
      for (int x = 0; x < box.BackBuffer->Width(); ++x)
        n += BackPixel(box, x, y) == 0xFF00FFu;
    return n;
  };
  struct Case {
    int w, h;
    bool perspective;
    // The perspective grid shows on 10 x 10 but is left out for the long 50 x 10 and the tiny 4 x
    // 1. Centre lines still appear when just one side has room for them, as on 12 x 1.
    bool any;
  } cases[] = {{10, 10, true, true}, {50, 10, true, false}, {4, 1, true, false},
               {10, 10, false, true}, {12, 1, false, true}};
  for (const Case& c : cases) {
    auto icon = Make32(c.w, c.h, {0xFF000000});
    auto box = MakeBox(200, 200);
    box->ColorGrid = 0xFF00FF;
    box->SetSubIcon(icon.get());
    box->SetScale(1);
    if (c.perspective)
      box->SetShowPerspectiveGrid(true);
    else
      box->SetShowCenterLines(true);
    box->RebuildBackBuffer();
    EXPECT_EQ(countInk(*box) > 0, c.any) << c.w << "x" << c.h << " " << c.perspective;
  }
}

TEST(CanvasCommits, FloodGradientSpansTheRegionOrTheImage) {
  for (bool whole : {false, true}) {
    auto icon = Make32(8, 1, {0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFFFFFFFF,
                              0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF});
    auto box = MakeBox(80, 80);
    box->SetSubIcon(icon.get());
    box->UseGradient = true;
    box->Gradient->GradientType = gtLinear;
    // The third argument sets only the rectangle that the gradient spans. Over the region, columns
    // 0 to 3, pixel 0 mirrors pixel 3 and they are equal; over the image it mirrors pixel 7, so 0
    // and 3 differ.
    box->FloodFill(0, 0, whole, 0x0000FF, 0x00FF00, 255, 255);
    TBitmap& image = *box->GetImage();
    // The linear gradient is symmetric about the middle of its rect.
    EXPECT_EQ(image.RawPixel(0, 0) == image.RawPixel(3, 0), !whole);
    // Even with the gradient spread over the whole image, the fill stays inside the black region.
    EXPECT_EQ(image.RawPixel(4, 0), 0xFFFFFFFFu);
  }
}

// A layer list bound to the canvas: the current layer is edited, the view shows the
// composition, undo restores the layers, and unbinding writes them into the sub-image.
TEST(CanvasLayers, BindEditUndoAndUnbind) {
  auto icon = Make32(4, 4, {0xFF0000FF});
  TIconLayersList layers;
  auto box = MakeBox(80, 80);
  box->SetSubIcon(icon.get());
  // Binding an empty list creates its first layer from the sub-image, and from then on GetImage is
  // that layer's own bitmap. Binding is not an undoable step.
  box->SetLayers(&layers, icon.get());
  ASSERT_TRUE(box->HasLayers());
  ASSERT_EQ(layers.Count(), 1);
  EXPECT_EQ(box->GetImage(), layers.GetLayer(0)->Bitmap.get());
  EXPECT_FALSE(box->UndoList.CanUndo());
  box->SetColorA(0x00FF00);
  box->FloodFill(0, 0, false, box->ColorA, box->ColorB, 255, 0);
  EXPECT_EQ(box->GetImage()->RawPixel(2, 2), 0xFF00FF00u);
  EXPECT_EQ(box->ViewImage->RawPixel(2, 2) & 0xFFFFFF, 0x00FF00u);
  uint32_t pixel;
  bool inverted;
  const TPoint c = box->ImageToClient({1, 1});
  // pixel and inverted are set only by this call, so the test has to stop here if it fails.
  ASSERT_TRUE(box->GetPixelAt(c.X, c.Y, pixel, inverted, true));
  EXPECT_EQ(pixel, 0xFF00FF00u);
  ASSERT_TRUE(box->Undo());
  EXPECT_EQ(layers.GetLayer(0)->Bitmap->RawPixel(2, 2), 0xFF0000FFu);
  // The fill is redone so that the layer differs from the original sub-image when it is unbound;
  // otherwise the write-back would not be visible.
  ASSERT_TRUE(box->Redo());
  box->SetLayers(nullptr, icon.get());
  EXPECT_FALSE(box->HasLayers());
  EXPECT_EQ(box->GetImage()->RawPixel(2, 2), 0xFF00FF00u);
  // Unbinding drops the history, including the fill step that could still be undone just before.
  EXPECT_FALSE(box->UndoList.CanUndo());
}
