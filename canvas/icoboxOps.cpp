// Whole-image operations that act on the floating selection while one is active, the text
// placement, settings and the helpers of the free-hand tools.
#include <algorithm>
#include <cstring>

#include "canvas/icobox.h"
#include "platform/Canvas.h"
#include "platform/Colors.h"
#include "platform/Graphics.h"
#include "raster/BitmapAccess.h"
#include "raster/Effects.h"
#include "raster/MaskAlpha.h"
#include "raster/Primitives.h"
#include "raster/Transform.h"

namespace {
// Set by the 32-bit colour setters instead of repainting at once.
bool DeferredRepaint = false;
// Shared by Stroke, DropShadow and Smooth, so a mask made from alpha uses one limit whichever of
// them made it.
constexpr int AlphaThreshold = 80;
}  // namespace

// Runs op on the floating bitmaps while the frame is active, otherwise on the image itself. The
// mask pointer handed to op can be null, so an op that works on it directly tests it first.
template <class Op>
void TibDrawBox::ImageOperation(const char* Caption, Op op) {
  if (!HasImage()) return;
  // The undo step is saved before the mode switch and before op, because op overwrites the pixels
  // in place.
  SaveUndo(Caption);
  // Frame.Active is read after this call, so the branch follows the state that SetMode leaves
  // behind.
  if (Mode != 0) SetMode(0);
  if (Frame.Active) {
    op(*FloatImage, FloatMask.get());
    DetachSelection();
  } else {
    op(*GetImage(), EditedMask());
  }
  ImageChanged();
}

void TibDrawBox::FlipHorizontal() {
  ImageOperation("Flip horizontally", [](TBitmap& b, TBitmap* m) {
    bmpFlipHorizontal(b);
    // The mask is mirrored with the colours; otherwise its pixels would no longer lie over the
    // ones they describe.
    if (m) bmpFlipHorizontal(*m);
  });
}

void TibDrawBox::FlipVertical() {
  ImageOperation("Flip vertically", [](TBitmap& b, TBitmap* m) {
    bmpFlipVertical(b);
    if (m) bmpFlipVertical(*m);
  });
}

void TibDrawBox::Roll(int Dx, int Dy) {
  ImageOperation("Roll", [&](TBitmap& b, TBitmap* m) {
    // Picture and mask are shifted by the same amounts to stay aligned. A null mask is skipped,
    // and a zero distance makes no call.
    for (TBitmap* t : {&b, m}) {
      if (!t) continue;
      if (Dx != 0) bmpScrollHorz(*t, Dx);
      if (Dy != 0) bmpScrollVert(*t, Dy);
    }
  });
}

void TibDrawBox::Negative(bool Red, bool Green, bool Blue) {
  ImageOperation("Negative", [&](TBitmap& b, TBitmap* m) { bmpInvertChannels(b, m, Red, Green, Blue); });
}

void TibDrawBox::Grayscale() {
  // The mask is left alone, since the conversion touches colours and not the shape.
  ImageOperation("Grayscale", [](TBitmap& b, TBitmap*) { bmpToGrayscale(b); });
}

void TibDrawBox::Stroke() {
  const bool is32 = Is32();
  // Packs alpha into the top byte over 24 bits of colour: ColorA 0x0000FF with AlphaA 0x80 gives
  // 0x800000FF, and without 32-bit colour the top byte is 255.
  const uint32_t colour =
      (uint32_t(ColorA) & 0xFFFFFF) | (uint32_t(is32 ? AlphaA : 255) << 24);
  ImageOperation("Stroke", [&](TBitmap& b, TBitmap* m) {
    bmpAddOutline(b, m, colour, true, AlphaThreshold);
  });
}

void TibDrawBox::DropShadow(int Radius, TColor ShadowColor, int Intensity, int XOffset,
                            int YOffset) {
  ImageOperation("DropShadow", [&](TBitmap& b, TBitmap* m) {
    TBitmap shadow;
    bmpDropShadow(b, shadow, Radius, XOffset, YOffset, Intensity, ShadowColor);
    // The result is built in a separate bitmap and copied back into the same object, so pointers
    // to b stay valid. The mask comes after it, as it must include the shadow just added.
    b.Assign(&shadow);
    if (m) bmpMaskFromAlpha(b, *m, AlphaThreshold);
  });
}

void TibDrawBox::Smooth() {
  ImageOperation("Smooth", [](TBitmap& b, TBitmap* m) {
    bmpSoften(b, m);
    // Softening changes alpha as well, so the mask is derived again; other formats have no alpha
    // to derive it from.
    if (m && b.PixelFormat() == pf32bit) bmpMaskFromAlpha(b, *m, AlphaThreshold);
  });
}

// Does not go through ImageOperation, because a quarter turn swaps width and height, and then the
// selection rects or the view must follow.
void TibDrawBox::Rotate(int Angle) {
  if (!HasImage()) return;
  SaveUndo("Rotate");
  if (Mode != 0) SetMode(0);
  // Adding 180 before the second remainder handles negative angles: -90 gives -90, then 90, so it
  // counts as a quarter turn; 270 also gives 90, while 180 gives 0.
  const bool quarter = ((Angle % 180) + 180) % 180 == 90;
  if (Frame.Active) {
    bmpRotate(*FloatImage, Angle);
    bmpRotate(*FloatMask, Angle);
    // The source goes right of the image (not of the client area), so applying vacates
    // nothing even when the image is wider than the canvas.
    SourceRect = TRect{GetImage()->Width(), 0, GetImage()->Width() + FloatImage->Width(), FloatImage->Height()};
    // Swaps the sides and keeps the top left corner: a 30 by 8 target at (10, 20) becomes 8 by 30
    // at (10, 20).
    if (quarter)
      TargetRect = TRect{TargetRect.Left, TargetRect.Top, TargetRect.Left + TargetRect.Height(),
                         TargetRect.Top + TargetRect.Width()};
    // The frame is placed from TargetRect, so this has to follow the swap.
    Frame.SetBounds(ImageRectToClient(TargetRect));
    ImageChanged();
    return;
  }
  // A square image keeps its size in a quarter turn and so avoids ImageSizeChanged, which would
  // reset the view.
  const bool resized = quarter && GetImage()->Width() != GetImage()->Height();
  bmpRotate(*GetImage(), Angle);
  if (TBitmap* mask = EditedMask()) bmpRotate(*mask, Angle);
  if (resized)
    ImageSizeChanged();
  else
    ImageChanged();
}

// ViewImage takes the new size first, since RebuildBackBuffer composes over the transparency
// pattern only while both sizes agree. The view is reset and fitted last, from the new dimensions.
void TibDrawBox::ImageSizeChanged() {
  if (!HasImage()) return;
  ViewImage->SetSize(GetImage()->Width(), GetImage()->Height());
  ResetFloatImage();
  if (EditedMask()) FloatMask->Assign(EditedMask());
  ImageChanged();
  ResetView();
  AutoFit();
}

// ---- Settings ----

void TibDrawBox::SetLockAlpha(bool Value) {
  if (Value == LockAlpha) return;
  LockAlpha = Value;
  // The two locks exclude each other: switching one on clears the other, while switching one off
  // leaves the other as it is.
  if (Value) LockRGB = false;
}

void TibDrawBox::SetLockRGB(bool Value) {
  if (Value == LockRGB) return;
  LockRGB = Value;
  if (Value) LockAlpha = false;
}

// Common body of SetColorA32 and SetColorB32; colour and alpha are references to the fields of the
// chosen side and are written here.
void TibDrawBox::SetColor32Of(int32_t& colour, uint8_t& alpha, const TNotifyEvent& changed,
                              uint32_t Value, bool RepaintNow) {
  int32_t c;
  uint8_t a = alpha;
  // With 32-bit colour the top byte becomes alpha: 0x80FF0000 splits into 0x80 and 0xFF0000.
  // Otherwise alpha stays, and a top byte of zero selects a pseudo colour.
  if (Is32()) {
    a = static_cast<uint8_t>(Value >> 24);
    c = static_cast<int32_t>(Value & 0xFFFFFF);
  } else if (Value == 0x00FFFFFF) {
    // This exact value must be tested before the zero top byte below, which it also has; in the
    // other order it would become transparent.
    c = ColorInverted;
  } else if ((Value >> 24) == 0) {
    c = ColorTransparent;
  } else {
    c = static_cast<int32_t>(Value & 0xFFFFFF);
  }
  if (c == colour && a == alpha) return;
  colour = c;
  alpha = a;
  if (Frame.Active) {
    if (RepaintNow)
      Invalidate();
    else
      DeferredRepaint = true;
  }
  // Raised after both fields are stored, so a handler reads the new values. An unchanged colour
  // returns earlier and raises nothing.
  RaiseEvent(changed);
}

void TibDrawBox::SetColorA32(uint32_t Value, bool RepaintNow) {
  SetColor32Of(ColorA, AlphaA, OnChangeColorA, Value, RepaintNow);
}
void TibDrawBox::SetColorB32(uint32_t Value, bool RepaintNow) {
  SetColor32Of(ColorB, AlphaB, OnChangeColorB, Value, RepaintNow);
}

// Turns any number of deferred colour changes into one repaint, and does nothing if none was
// deferred.
void TibDrawBox::FlushInvalidate() {
  if (!DeferredRepaint) return;
  DeferredRepaint = false;
  Invalidate();
}

// ---- Free-hand helpers ----

void TibDrawBox::FilterByPixelStyle(TListPoint& Points, TListByte* Bytes, int K,
                                    TPoint Origin) const {
  if (PixelStyle == 0) return;
  // Runs backwards so that a deletion does not shift the entries still to be visited.
  for (int i = Points.Count() - 1; i >= 0; --i) {
    const TPoint p = Points.Get(i);
    if (PixelStyleAllows(PixelStyle, p.X, p.Y, K, p.Y - Origin.Y, p.X - Origin.X)) continue;
    Points.Delete(i);
    // Bytes runs parallel to Points and may be shorter, so an entry goes only where one exists.
    if (Bytes && i < Bytes->Count()) Bytes->Delete(i);
  }
}

// Adds points to the stroke and keeps the highest coverage per position. The out lists receive
// just the points that are new or became stronger, which are the ones whose display changes.
void TibDrawBox::MergeStrokePoints(const TListPoint& Points, const TListByte* Bytes,
                                   TListPoint* OutPoints, TListByte* OutBytes) {
  // Without coverage for the new points or for the stroke so far, points are appended as they
  // come, duplicates included, and the out lists get nothing.
  if (!Bytes || Bytes->Count() == 0 || StrokeCoverage.Count() < StrokePoints.Count()) {
    for (int i = 0; i < Points.Count(); ++i) StrokePoints.Add(Points.Get(i));
    return;
  }
  SyncStrokeIndex();
  for (int i = 0; i < Points.Count(); ++i) {
    const TPoint p = Points.Get(i);
    const uint8_t b = i < Bytes->Count() ? Bytes->Get(i) : 255;
    // X fills the high half of the key and Y the low half. The casts to uint32_t keep a negative Y
    // from spreading into X: (1, -1) gives 0x00000001FFFFFFFF. The stored value is the position
    // the point is about to take.
    const auto [at, added] = StrokeIndex.emplace(
        (uint64_t(uint32_t(p.X)) << 32) | uint32_t(p.Y), StrokePoints.Count());
    bool report = false;
    if (added) {
      StrokePoints.Add(p);
      StrokeCoverage.Add(b);
      report = true;
    } else if (StrokeCoverage.Get(at->second) < b) {
      StrokeCoverage.Put(at->second, b);
      report = true;
    }
    if (report) {
      if (OutPoints) OutPoints->Add(p);
      if (OutBytes) OutBytes->Add(b);
    }
  }
}

// ---- Text ----

void TibDrawBox::PlaceText(const std::string& Text, const TFont& Font) {
  if (Text.empty() || !HasImage()) return;
  SetMode(0);
  if (Font.Color != static_cast<TColor>(ColorNoneValue)) SetColorA(static_cast<int32_t>(Font.Color));
  const bool is32 = Is32();
  // The extent, and the inked bounds on a white picture.
  TBitmap probe(1, 1, pf24bit);
  probe.Canvas()->Font = Font;
  const TSize extent = probe.Canvas()->TextExtent(Text);
  const int w = extent.cx + 2, h = extent.cy + 2;
  probe.SetSize(w, h);
  TCanvas& pc = *probe.Canvas();
  pc.Brush.Style = bsSolid;
  pc.Brush.Color = 0xFFFFFF;
  pc.FillRect(TRect{0, 0, w, h});
  pc.Brush.Style = bsClear;
  pc.Font.Color = 0;
  pc.TextOut(0, 0, Text);
  // Starts inverted so that the first inked pixel sets all four sides. The bounds are inclusive,
  // hence the + 1 in the sizes below.
  TRect ink{w, h, 0, 0};
  const bool blank = Text.find_first_not_of(' ') == std::string::npos;
  if (!blank) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (probe.PixelColor(x, y) != 0xFFFFFF) {
          ink.Left = std::min(ink.Left, x);
          ink.Top = std::min(ink.Top, y);
          ink.Right = std::max(ink.Right, x);
          ink.Bottom = std::max(ink.Bottom, y);
        }
  }
  // Spaces leave no ink, so the measured box is used in full.
  if (blank || ink.Right < ink.Left) ink = TRect{0, 0, w - 1, h - 1};
  const int tw = ink.Right - ink.Left + 1, th = ink.Bottom - ink.Top + 1;

  // Pixel styles, gradients and alpha need a colour per pixel, so they go through a coverage map;
  // plain colours are drawn directly.
  const bool coverage = PixelStyle != 0 || GradientInUse(ColorA, ColorB, !is32) || is32;
  FloatImage = std::make_unique<TBitmap>(tw, th, is32 ? pf32bit : pf24bit);
  if (GetImage()->PixelFormat() == pf8bit) {
    FloatImage->SetPixelFormat(pf8bit);
    FloatImage->SetPalette(GetImage()->Palette());
  }
  FloatMask = std::make_unique<TBitmap>(tw, th, pf1bit);
  const TSplitColor b = is32 ? SplitPseudoColor32(ColorB, AlphaB) : SplitPseudoColor(ColorB);
  const TSplitColor a = is32 ? SplitPseudoColor32(ColorA, AlphaA) : SplitPseudoColor(ColorA);
  // The background is colour B, in the picture and in the mask, before any text is drawn.
  if (is32)
    bmpFill32(*FloatImage, b.Pixel);
  else
    bmpFill(*FloatImage, b.Image);
  bmpFill(*FloatMask, b.Mask);
  if (coverage) {
    WorkBitmap = NewGrayBitmap8();
    WorkBitmap->SetSize(tw, th);
    std::memset(WorkBitmap->Bits(), 0, WorkBitmap->BufferSize());
    // Coverage: white text on black in a 24-bit picture, one channel kept.
    TBitmap grey(tw, th, pf24bit);
    TCanvas& gc = *grey.Canvas();
    gc.Brush.Style = bsSolid;
    gc.Brush.Color = 0;
    gc.FillRect(TRect{0, 0, tw, th});
    gc.Font = Font;
    gc.Font.Color = 0xFFFFFF;
    gc.Brush.Style = bsClear;
    // The negative offset moves the ink to the corner: with ink.Left at 3, the text starts at -3.
    gc.TextOut(-ink.Left, -ink.Top, Text);
    for (int y = 0; y < th; ++y) {
      const uint8_t* s = grey.ScanLine(y);
      uint8_t* d = WorkBitmap->ScanLine(y);
      for (int x = 0; x < tw; ++x) d[x] = s[3 * x];
    }
    PaintCoverageMap(*WorkBitmap, *FloatImage, TPoint{0, 0}, ColorA, ColorB, AlphaA, AlphaB,
                     TRect{0, 0, tw - 1, th - 1}, TPoint{0, 0}, FloatMask.get());
  } else {
    // The same text is drawn twice at the same offset, so picture and mask agree on its shape.
    for (auto [bitmap, colour] : {std::pair{FloatImage.get(), a.Image}, std::pair{FloatMask.get(), a.Mask}}) {
      TCanvas& c = *bitmap->Canvas();
      c.Font = Font;
      c.Font.Color = colour;
      c.Brush.Style = bsClear;
      c.TextOut(-ink.Left, -ink.Top, Text);
    }
  }
  StartPaste(tw, th);
}
