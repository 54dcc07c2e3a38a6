// The tools of the canvas: the mouse state machine of the tool modes, the colour picker and the
// live previews (hover outlines, free-hand steps, shape previews) drawn as cells into the
// window image.
#include <QFocusEvent>
#include <QGuiApplication>

#include <cstring>
#include <exception>

#include "base/Geometry.h"
#include "base/Paths.h"
#include "canvas/Cursors.h"
#include "canvas/ShapeMasks.h"
#include "canvas/icobox.h"
#include "platform/Colors.h"
#include "platform/Graphics.h"
#include "raster/BitmapAccess.h"
#include "raster/ColorMath.h"
#include "raster/Compose.h"
#include "raster/Gradient.h"
#include "raster/Primitives.h"

namespace {

// Radii for the spray tool, picked by SpraySize clamped to 0..3; a size of 2 gives radius 8.
// MouseDown stores the result in a control point, not in a field of its own.
constexpr int SprayRadius[4] = {4, 6, 8, 12};

// Pseudo-colours stand for an effect and have no RGB value, so they must not be masked to 24 bits
// or have their channels swapped. ColorNoneValue is not one of them.
bool IsPseudo(int32_t c) { return c == ColorTransparent || c == ColorInverted; }

// Right and Bottom lie outside the rectangle: with Left 0 and Right 16, X 15 is inside and X 16 is
// not.
bool InRect(const TRect& r, TPoint p) {
  return p.X >= r.Left && p.X < r.Right && p.Y >= r.Top && p.Y < r.Bottom;
}

// Turns excluded right and bottom edges into the last pixel inside, so 0,0,32,32 becomes
// 0,0,31,31. The gradient set-up takes rectangles in this form.
TRect Inclusive(const TRect& r) { return TRect{r.Left, r.Top, r.Right - 1, r.Bottom - 1}; }

// Packs a point into one map key, X in the high half: (1, 2) becomes 0x0000000100000002. The cast
// through uint32_t keeps a negative Y from sign-extending over the X half.
uint64_t Key(TPoint p) { return (uint64_t(uint32_t(p.X)) << 32) | uint32_t(p.Y); }

// Does no range check and assumes four bytes per pixel, so callers must have a 32-bit image and a
// point inside it.
uint32_t& Pixel32(TBitmap& b, TPoint p) {
  return reinterpret_cast<uint32_t*>(b.ScanLine(p.Y))[p.X];
}

bool IsShapeMode(int m) { return m >= 10 && m <= 15; }

// Left wins when both buttons are down, and a state with neither left nor right counts as the
// middle button.
TibDrawBox::TMouseButton ButtonOf(TShiftState s) {
  if (s & ssLeft) return TibDrawBox::TMouseButton::Left;
  if (s & ssRight) return TibDrawBox::TMouseButton::Right;
  return TibDrawBox::TMouseButton::Middle;
}

// a over b by alpha, for the colours of the replacer cells.
TColor BlendByAlpha(int32_t a, TColor b, uint8_t alpha) {
  if (a == ColorTransparent) return b;
  if (a == ColorInverted) return b ^ 0xFFFFFF;
  TColor out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const int ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
    // Each channel stays within 0..255, so nothing carries into its neighbour. With alpha 128, ca
    // 200 and cb 100 this is 100 + 100 - 50 = 150; alpha 0 gives b exactly and alpha 255 gives a.
    out |= TColor(cb + alpha * ca / 255 - alpha * cb / 255) << shift;
  }
  return out;
}

}  // namespace

// ---- Routing ----

void TibDrawBox::FrameMouseDown(TShiftState Shift, TPoint Client) {
  MouseDown(ButtonOf(Shift), Shift, Client);
}
void TibDrawBox::FrameMouseMove(TShiftState Shift, TPoint Client) { MouseMove(Shift, Client); }
void TibDrawBox::FrameMouseUp(TShiftState Shift, TPoint Client) {
  // The button comes from Shift here too, so the state passed on release must still hold the
  // released button; without it the release counts as the middle one.
  MouseUp(ButtonOf(Shift), Shift, Client);
}

// Repeated calls are harmless because Captured guards the grab. The curve and arc tools call this
// between their clicks, when no button is held.
void TibDrawBox::CaptureMouse() {
  if (Captured || !viewport()->isVisible()) return;
  // Platforms without a pointer (offscreen) cannot grab; the stages run the same.
  if (QGuiApplication::platformName() != "offscreen") viewport()->grabMouse();
  Captured = true;
}

// The flag is cleared before the grab is given back, so a nested call returns at once. Dragging
// and the control points are left alone; ending an action is the job of MouseUp and SetMode.
void TibDrawBox::ReleaseCapture() {
  if (!Captured) return;
  Captured = false;
  if (QGuiApplication::platformName() != "offscreen") viewport()->releaseMouse();
}

void TibDrawBox::focusOutEvent(QFocusEvent* event) {
  ReleaseCapture();
  QAbstractScrollArea::focusOutEvent(event);
}

// A window that is no longer the active one gives the mouse back too.
void TibDrawBox::changeEvent(QEvent* event) {
  if (event->type() == QEvent::ActivationChange && !isActiveWindow()) ReleaseCapture();
  QAbstractScrollArea::changeEvent(event);
}

void TibDrawBox::hideEvent(QHideEvent* event) {
  ReleaseCapture();
  QAbstractScrollArea::hideEvent(event);
}

// ---- Colours ----

void TibDrawBox::GetStrokeColors32(TShiftState Shift, int32_t& Paint, int32_t& Other,
                                   uint32_t& Paint32, uint32_t& Other32) const {
  // Pseudo-colours become 0 whatever their alpha. Other colours get red and blue swapped and the
  // alpha in the top byte: 0x0000FF with alpha 128 becomes 0x80FF0000.
  uint8_t paintAlpha, otherAlpha;
  GetStrokeColors(Shift, Paint, Other, paintAlpha, otherAlpha);
  auto argb = [](int32_t c, uint8_t a) {
    return IsPseudo(c) ? 0u : SwapRedBlue24(TColor(c) & 0xFFFFFF) | (uint32_t(a) << 24);
  };
  Paint32 = argb(Paint, paintAlpha);
  Other32 = argb(Other, otherAlpha);
}

// A click outside the image changes neither the colours nor the mode, so the picker stays selected
// until a pixel is hit.
void TibDrawBox::PickColor(bool ToA, TPoint Point, TShiftState) {
  if (!HasImage() || !InRect(ImageRect, Point)) return;
  TBitmap& image = *GetImage();
  // A 32-bit pixel sets the alpha along with the colour; the other formats go through the mask, so
  // the picked value can also be transparent or inverted.
  if (Is32()) {
    const uint32_t argb = Pixel32(image, Point);
    const int32_t colour = int32_t(SwapRedBlue24(argb & 0xFFFFFF));
    ToA ? SetColorA(colour) : SetColorB(colour);
    ToA ? SetAlphaA(uint8_t(argb >> 24)) : SetAlphaB(uint8_t(argb >> 24));
  } else {
    const int32_t colour = GetMaskedPixel(image, EditedMask(), Point);
    ToA ? SetColorA(colour) : SetColorB(colour);
  }
  // Goes back to the tool used before the picker. SetMode then stores the picker's own mode in
  // PrevMode.
  SetMode(PrevMode);
}

// ---- Mouse ----

void TibDrawBox::StartStroke() {
  // The hover cells are restored first, while StrokePoints still lists them; clearing the list
  // before this would lose track of what is painted.
  int restored;
  RestoreCells(nullptr, restored, GridVisible());
  Dragging = true;
  StrokePoints.Clear();
  StrokeCoverage.Clear();
  StrokeIndex.clear();
  ControlPoints.Clear();
  // Point 0 keeps the press position for the whole stroke, points 1 and 2 are the ends of the
  // current segment. With all three equal, the first segment is a single point or stamp.
  for (int i = 0; i < 3; ++i) ControlPoints.Add(DownPoint);
  RestorePreview();
}

// Moves the segment on by one mouse step, so consecutive segments share an end and leave no gap.
// After a press at (5,5), moves to (8,5) and (9,6) give the segments (5,5)-(8,5) and (8,5)-(9,6).
// CursorPixel must already hold the new position, and point 1 must be written before point 2 is
// replaced.
void TibDrawBox::AdvanceStroke() {
  ControlPoints.Put(1, ControlPoints.Get(2));
  ControlPoints.Put(2, CursorPixel);
}

void TibDrawBox::MouseDown(TMouseButton Button, TShiftState Shift, TPoint Client) {
  // The state of the press is kept for later: MouseMove and MouseUp measure drags from DownClient,
  // and the commits take their colours from DownShift. Each further click of a curve or arc
  // replaces it.
  DownShift = Shift;
  DownClient = Client;
  DownPoint = ClientToImage(Client);
  const bool right = Button == TMouseButton::Right;
  // A right press redraws the hovered cell with the colours for the right button. Setting X to -1
  // then makes the outline code forget the point, so later previews do not restore that cell as an
  // old outline.
  auto rightOutline = [&] {
    if (right) ShowPixelOutline(DownPoint);
    OutlinePoint.X = -1;
  };
  TRect image, client;
  switch (Mode) {
    case 0:
      if (Button != TMouseButton::Left) break;
      // A press inside the visible frame starts no new rectangle; it just records whether Ctrl is
      // held.
      if (Frame.Visible && Frame.Contains(Client)) {
        CopyDrag = (Shift & ssCtrl) != 0;
        break;
      }
      FrameRectFromDrag(TRect{Client.X, Client.Y, Client.X, Client.Y}, image, client);
      if (Frame.Visible) {
        // The old selection is applied before its frame is deactivated and given the bounds of the
        // new drag.
        ApplySelection();
        Frame.SetActive(false);
        Frame.SetBounds(client);
        Dragging = true;
        Dirty = true;
        Frame.SetVisible(true);
        Invalidate();
        CopyDrag = false;
      } else {
        Dragging = true;
        Frame.SetActive(false);
        Frame.SetBounds(client);
        Frame.SetVisible(true);
      }
      break;
    case 2:
    case 18:
      // Mode 18 is mode 2 with Shift forced on. Shift skips the colour test, so the brush replaces
      // every pixel it covers that passes the pixel style.
      if (Mode == 18) DownShift |= ssShift;
      StartStroke();
      OutlinePoint.X = -1;
      Is32() ? LiveReplace32(DownShift) : LiveReplace(DownShift);
      break;
    case 3:
      StartStroke();
      // For the spray, point 2 is no position: its X carries the radius, which BuildSegment reads
      // as to.X. This is why MouseMove updates just point 1 in mode 3 and does not call
      // AdvanceStroke.
      ControlPoints.Put(2, TPoint{SprayRadius[std::clamp(SpraySize, 0, 3)], 0});
      OutlinePoint.X = -1;
      LiveStroke(DownShift);
      break;
    case 4:
    case 5:
      StartStroke();
      OutlinePoint.X = -1;
      LiveStroke(DownShift);
      break;
    case 6: {
      const bool left = Button == TMouseButton::Left;
      // The fill is complete on the press. Dragging is not set, so MouseUp has nothing to commit.
      // The left button fills with A and passes B as the second colour; other buttons swap the
      // colours and their alphas.
      FloodFill(DownPoint.X, DownPoint.Y, (Shift & ssShift) != 0, left ? ColorA : ColorB,
                left ? ColorB : ColorA, left ? AlphaA : AlphaB, left ? AlphaB : AlphaA);
      RememberOutline(DownPoint);
      break;
    }
    case 8:
      Dragging = true;
      rightOutline();
      break;
    case 9:
    case 19:
      Dragging = true;
      // Later clicks of a curve or arc in progress must keep the points placed so far, so just the
      // first press resets them.
      if (CurveStage != 0) break;
      rightOutline();
      ControlPoints.Clear();
      // A curve starts with its two ends and gets its inner points in MouseUp; an arc holds all
      // three points from the start.
      for (int i = 0; i < (Mode == 9 ? 2 : 3); ++i) ControlPoints.Add(DownPoint);
      CurveStage = 1;
      break;
    default:
      if (!IsShapeMode(Mode)) break;
      Dragging = true;
      // The smooth ellipse is previewed as blended cells by ShowEllipsePreview. The other shapes
      // are previewed through the frame and ShapePreview, starting from an empty drag rectangle at
      // the press point.
      if (!(Mode == 12 && Is32() && SmoothLines)) {
        Frame.SetVisible(GridVisible());
        FrameRectFromDrag(TRect{Client.X, Client.Y, Client.X, Client.Y}, image, client);
        SourceRect = image;
        Frame.SetBounds(client);
        ShapePreview = true;
      }
      rightOutline();
      break;
  }
}

void TibDrawBox::MouseMove(TShiftState Shift, TPoint Client) {
  // Must come first, because AdvanceStroke and the previews below work from CursorPixel.
  CursorPixel = ClientToImage(Client);
  UpdateCursor();
  const TPoint p = CursorPixel;
  auto dragRect = [&](TRect& image, TRect& client) {
    // The rectangle is rebuilt from the press point on each move, so pressing or releasing Shift
    // during the drag switches between square and free at once.
    const TRect drag{DownClient.X, DownClient.Y, Client.X, Client.Y};
    (Shift & ssShift) ? SquareFrameRectFromDrag(drag, image, client)
                      : FrameRectFromDrag(drag, image, client);
  };
  TRect image, client;
  switch (Mode) {
    case 0:
      if (!Frame.Visible || !Dragging) break;
      dragRect(image, client);
      SourceRect = image;
      TargetRect = image;
      if (client != Frame.BoundsRect) Frame.SetBounds(client);
      break;
    case 2:
    case 18: {
      const TShiftState shift = Mode == 18 ? Shift | ssShift : Shift;
      if (Dragging) {
        AdvanceStroke();
        Is32() ? LiveReplace32(shift) : LiveReplace(shift);
        break;
      }
      const TShiftState old = DownShift;
      // Only the Shift bit follows the keyboard while hovering; the button bits of the last press
      // stay. Shift changes which pixels are shown as replaced, so StrokePoints is emptied to keep
      // ShowReplacerOutline from taking an equal stamp as already drawn.
      DownShift = (DownShift & ~ssShift) | (shift & ssShift);
      if (old != DownShift) {
        Invalidate();
        StrokePoints.Clear();
      }
      ShowReplacerOutline(p);
      break;
    }
    case 3:
      if (!Dragging) break;
      // Moves the spray centre and leaves the radius in point 2 untouched.
      ControlPoints.Put(1, p);
      LiveStroke(Shift);
      break;
    case 4:
    case 5:
      if (Dragging) {
        AdvanceStroke();
        LiveStroke(Shift);
      } else {
        Mode == 4 ? ShowPixelOutline(p) : ShowBrushOutline(p);
      }
      break;
    case 6:
      ShowPixelOutline(p);
      break;
    case 8:
      Dragging ? ShowLinePreview(p) : ShowPixelOutline(p);
      break;
    case 9:
      // Dragging stays true between the clicks of a curve, so the preview follows the mouse with
      // no button held; the plain pixel outline appears just before the first press.
      if (!Dragging || ControlPoints.Count() < 2) {
        if (!Dragging) ShowPixelOutline(p);
        break;
      }
      // The meaning of the indices depends on the stage. In stage 1 there are two points and index
      // 1 is the far end. In stage 2 there are four, and both inner points move together. In stage
      // 3 only the second inner point moves.
      if (CurveStage == 1 || CurveStage == 2) ControlPoints.Put(1, p);
      if (CurveStage == 2 || CurveStage == 3) ControlPoints.Put(2, p);
      ShowCurvePreview();
      break;
    case 19:
      if (!Dragging || ControlPoints.Count() < 3) {
        if (!Dragging) ShowPixelOutline(p);
        break;
      }
      // Stage 1 moves the end of the arc, stage 2 the point between the ends.
      ControlPoints.Put(CurveStage == 1 ? 2 : 1, p);
      ShowArcPreview();
      break;
    default:
      if (!IsShapeMode(Mode)) break;
      if (!Dragging) {
        ShowPixelOutline(p);
      } else if (Mode == 12 && Is32() && SmoothLines) {
        const TPoint end = (Shift & ssShift) ? ConstrainToDiagonal(DownPoint, p) : p;
        ShowEllipsePreview(end);
        // CursorPixel takes the constrained end too, so it agrees with the ellipse on screen.
        CursorPixel = end;
      } else {
        dragRect(image, client);
        SourceRect = image;
        if (client != Frame.BoundsRect) {
          Frame.SetBounds(client);
          Invalidate();
        }
      }
      break;
  }
}

void TibDrawBox::MouseUp(TMouseButton Button, TShiftState Shift, TPoint Client) {
  const TPoint up = ClientToImage(Client);
  if (!Dragging) {
    // The picker does not set Dragging on its press, so it is served here. The left button sets
    // colour A, the others colour B.
    if (Mode == 1) PickColor(Button == TMouseButton::Left, up, Shift);
    return;
  }
  const bool right = Button == TMouseButton::Right;
  // Stays true where pixels of the image were committed; steps that only place a point or a frame
  // clear it and skip the outline and change notice at the end.
  bool committed = true;
  TRect image, client;
  const TRect drag{DownClient.X, DownClient.Y, Client.X, Client.Y};
  switch (Mode) {
    case 0:
      Dragging = false;
      (Shift & ssShift) ? SquareFrameRectFromDrag(drag, image, client)
                        : FrameRectFromDrag(drag, image, client);
      SourceRect = image;
      Frame.SetBounds(client);
      TargetRect = SourceRect;
      Frame.SetActive(true);
      // The bounds are set again from the image rectangle once the frame is active, so the
      // finished frame follows whole pixels and not the raw drag.
      Frame.SetBounds(ImageRectToClient(TargetRect));
      // A click or a drag with no width or height selects nothing: the frame goes away, and the
      // inactive state keeps LiftSelection from running on an empty rectangle.
      if (SourceRect.Left == SourceRect.Right || SourceRect.Top == SourceRect.Bottom) {
        Frame.SetVisible(false);
        Frame.SetActive(false);
      }
      if (Frame.Active) LiftSelection();
      committed = false;
      break;
    case 2:
    case 3:
    case 4:
    case 5:
    case 8:
    case 18:
      Dragging = false;
      if (right) ReleaseCapture();
      if (Mode == 18) DownShift |= ssShift;
      // The commits use the state of the press, so a right-button stroke keeps its colours
      // although the button is already up.
      if (Mode == 3)
        CommitSpray(DownShift);
      else if (Mode == 4 || Mode == 5)
        CommitPen(DownShift);
      else if (Mode == 8)
        CommitLine(DownPoint, up, DownShift);
      else
        CommitColorReplace(DownShift);
      // The index describes the live stroke, which is over; the next stroke builds its own.
      StrokeIndex.clear();
      break;
    case 9:
      if (CurveStage == 0 || ControlPoints.Count() < 2) {
        Dragging = false;
        committed = false;
      } else if (CurveStage == 1) {
        // Both inner points start at the release point. A drag from (2,2) to (10,2) turns the list
        // [(2,2), (10,2)] into [(2,2), (10,2), (10,2), (10,2)], with the far end now at index 3.
        ControlPoints.Insert(1, up);
        ControlPoints.Insert(2, up);
        CurveStage = 2;
        // No button is held until the next click, so the mouse is captured to keep the moves
        // coming. The last stage releases it.
        CaptureMouse();
        committed = false;
      } else if (CurveStage == 2) {
        ControlPoints.Put(2, up);
        CurveStage = 3;
        CaptureMouse();
        committed = false;
      } else {
        Dragging = false;
        ReleaseCapture();
        CommitCurve(ControlPoints, DownShift);
        ControlPoints.Clear();
        CurveStage = 0;
      }
      break;
    case 19:
      if (CurveStage == 0 || ControlPoints.Count() < 3) {
        Dragging = false;
        committed = false;
      } else if (CurveStage == 2 ||
          (CurveStage == 1 && ControlPoints.Get(2) == ControlPoints.Get(0))) {
        // An arc ends with its second release, or with the first one when the end never left the
        // start. A press and release at (4,4) without a move has three equal points and is
        // committed at once.
        Dragging = false;
        ReleaseCapture();
        CommitArc(ControlPoints, DownShift);
        ControlPoints.Clear();
        CurveStage = 0;
      } else {
        if (CurveStage == 1) {
          // The release fixes the end of the arc; the moves that follow bend it through index 1.
          ControlPoints.Put(2, up);
          CurveStage = 2;
          CaptureMouse();
        }
        committed = false;
      }
      break;
    default:
      if (!IsShapeMode(Mode)) {
        committed = false;
        break;
      }
      Dragging = false;
      if (right) ReleaseCapture();
      if (Mode == 12 && Is32() && SmoothLines) {
        const TPoint end = (Shift & ssShift) ? ConstrainToDiagonal(DownPoint, up) : up;
        CommitSmoothEllipse(DownPoint, end, DownShift);
      } else {
        (Shift & ssShift) ? SquareFrameRectFromDrag(drag, image, client)
                          : FrameRectFromDrag(drag, image, client);
        // CommitDraw works on the image rectangle of the final drag, taken again here because the
        // release may differ from the last move. The frame is hidden before the shape is drawn,
        // and SourceRect is emptied so that it does not outlive the action.
        SourceRect = image;
        Frame.SetBounds(client);
        Frame.SetVisible(false);
        CommitDraw(SourceRect, Button == TMouseButton::Left);
        SourceRect = TRect{0, 0, 0, 0};
      }
      break;
  }
  if (!committed) return;
  // The release pixel becomes the current outline point, so the next move away from it restores
  // that cell from the image.
  RememberOutline(up);
  ImageChanged();
}

// ---- Selecting a mode ----

void TibDrawBox::HideOutline() {
  // Brush and replacer outlines are point sets kept in StrokePoints. Asking for one far outside
  // the image gives an empty set, and the change from the old set restores its cells. During a
  // drag StrokePoints holds the stroke itself and must not be touched.
  if (Mode == 5) {
    if (!Dragging) ShowBrushOutline(TPoint{-1000, -1000});
  } else if (Mode == 2 || Mode == 18) {
    if (!Dragging) ShowReplacerOutline(TPoint{-1000, -1000});
  } else if (OutlinePoint.X >= 0) {
    // A point outside the image restores the old cell and paints no new one.
    ShowPixelOutline(TPoint{-1, -1});
  }
}

void TibDrawBox::SetMode(int Value) {
  // Must run before Mode changes, since HideOutline chooses by the old mode how to remove the
  // outline.
  HideOutline();
  ModeCursor = ModeCursorId(Value);
  if (Value == 0) CopyDrag = false;
  if (Value == 8 || Value == 19) OutlinePoint.X = -1;
  // An action in progress (a stroke, a shape, a curve or arc between its clicks) ends with
  // the tool: nothing may stay dragging into the next one.
  if (Dragging && (Value != Mode || Value == 9 || Value == 19)) {
    Dragging = false;
    int restored;
    // Restores the cells of the abandoned preview before the lists that describe them are cleared.
    RestoreCells(nullptr, restored, GridVisible());
    StrokePoints.Clear();
    StrokeCoverage.Clear();
    StrokeIndex.clear();
    ControlPoints.Clear();
    CurveStage = 0;
    if (Value != 0) Frame.SetVisible(false);
    Invalidate();
  }
  // Choosing the curve or arc tool again also drops its points, so the next press starts a new one
  // at stage 0.
  if (Value == 9 || Value == 19) {
    ControlPoints.Clear();
    CurveStage = 0;
  }
  if (Value == 12 || Value == 13) {
    try {
      LoadCircleShapes(GetProgramFolder() + "data/circles.shp");
    } catch (const std::exception&) {
      // A file that cannot be opened leaves the platform outline in use.
    }
  }
  // A pending selection is applied before another tool takes over, while Mode still has its old
  // value and the frame has not yet been hidden.
  if (Value != 0) ApplySelection();
  Frame.SetVisible(false);
  ReleaseCapture();
  // PrevMode changes only with a real change of mode. With mode 4 left for the picker, selecting
  // the picker twice still returns to 4 after a pick. The event is raised last, when Mode and
  // PrevMode both hold their new values.
  if (Value != Mode) {
    PrevMode = Mode;
    Mode = static_cast<uint8_t>(Value);
    UpdateCursor();
    RaiseEvent(OnChangeMode);
  }
  ShapePreview = false;
}

// ---- Preview bitmap ----

void TibDrawBox::RestorePreview() {
  // The copy below is raw memory, so size and pixel format must agree; otherwise the preview is
  // left as it is.
  if (!PreviewBitmap || !PreviewBase || PreviewBitmap->Width() != PreviewBase->Width() ||
      PreviewBitmap->Height() != PreviewBase->Height() ||
      PreviewBitmap->PixelFormat() != PreviewBase->PixelFormat() || !PreviewBitmap->Bits())
    return;
  std::memcpy(PreviewBitmap->Bits(), PreviewBase->Bits(), PreviewBitmap->BufferSize());
}

namespace {
// The free-hand steps advance the preview's base with every pixel they draw (the same as
// copying the whole preview after the step, at the cost of the pixels drawn).
void ToBase(TBitmap* preview, TBitmap* base, TPoint p) {
  if (!preview || !base || p.X < 0 || p.Y < 0 || p.X >= preview->Width() ||
      p.Y >= preview->Height() || p.X >= base->Width() || p.Y >= base->Height() ||
      preview->PixelFormat() != base->PixelFormat())
    return;
  // Copies what the preview holds now, so the pixel must be plotted first. The raw value is valid
  // in the base because both formats are equal.
  base->SetRawPixel(p.X, p.Y, preview->RawPixel(p.X, p.Y));
}
}  // namespace

void TibDrawBox::PlotPreviewMasked(TPoint P, TColor Value, int32_t Paint) {
  if (!PreviewBitmap || !PreviewBack || P.X < 0 || P.Y < 0 || P.X >= PreviewBitmap->Width() ||
      P.Y >= PreviewBitmap->Height())
    return;
  // The preview has no transparency of its own, so transparent shows the background and inverted
  // its complement: a background of 0x00FF80 gives 0xFF007F. Beyond the edge of the background 0
  // is used.
  const TColor back = P.X < PreviewBack->Width() && P.Y < PreviewBack->Height()
                          ? PreviewBack->PixelColor(P.X, P.Y) : 0;
  const TColor v = Paint == ColorTransparent ? back
                   : Paint == ColorInverted  ? back ^ 0xFFFFFF
                                             : Value;
  PreviewBitmap->SetRawPixel(P.X, P.Y, PreviewBitmap->ColorToRaw(v));
}

void TibDrawBox::PlotPreviewArgb(TPoint P, uint32_t Argb) { PreviewBlendPixel(P, Argb); }

// ---- Point sets ----

TColor TibDrawBox::ShownColor(int32_t Colour, TPoint P, bool UseGradientHere) const {
  // The gradient comes before the colour tests and must have been set up by the caller.
  // ColorNoneValue shows the colour already displayed at the point.
  if (UseGradientHere) return TColor(Gradient->GetColorAt(P.X, P.Y)) & 0xFFFFFF;
  if (Colour == ColorNoneValue) return GetDisplayColorAt(P);
  if (Colour == ColorTransparent) return TransparencyColor;
  if (Colour == ColorInverted) return TransparencyColor ^ 0xFFFFFF;
  return TColor(Colour);
}

bool TibDrawBox::Qualifies(TPoint P, int32_t Paint, int32_t Other) const {
  // Compares with the image, not with the cells on screen, so what the live stroke has painted
  // there does not affect the test. Pseudo-colours are compared whole, since masking would turn
  // them into ordinary colours.
  const int32_t c = GetMaskedPixel(*GetImage(), EditedMask(), P);
  auto same = [&](int32_t colour) { return c == (IsPseudo(colour) ? colour : colour & 0xFFFFFF); };
  return same(Paint) || same(Other);
}

// Swaps one complete preview for another: the old cells are restored while StrokePoints still
// lists them, the new points are painted into the window and the preview bitmap, and StrokePoints
// then takes the new set for the next call.
void TibDrawBox::ShowPointSet(const TListPoint& Points, TShiftState Shift) {
  const bool inset = GridVisible();
  int restored;
  RestoreCells(&Points, restored, inset);
  if (Points.Count() > 0) {
    int32_t paint, other;
    uint8_t paintAlpha, otherAlpha;
    GetStrokeColors(Shift, paint, other, paintAlpha, otherAlpha);
    const bool gradient = GradientInUse(paint, other, true);
    if (gradient)
      SetUpGradient((Shift & ssShift) ? Inclusive(ImageRect) : PointsBounds(Points),
                    SplitPseudoColor(paint).Image, SplitPseudoColor(other).Image);
    // Each shape preview starts from the base again; otherwise the earlier positions of a dragged
    // line would pile up in the preview bitmap.
    RestorePreview();
    for (int i = 0; i < Points.Count(); ++i) {
      const TPoint p = Points.Get(i);
      const TColor shown = ShownColor(paint, p, gradient);
      PaintCell(p, inset, paint, shown);
      PlotPreviewMasked(p, shown, paint);
    }
    PreviewFlush();
  }
  StrokePoints.Assign(&Points);
  StrokeCoverage.Clear();
}

void TibDrawBox::ShowPointSet32(const TListPoint& Points, const TListByte& Coverage,
                                TShiftState Shift) {
  const bool inset = GridVisible();
  int restored;
  RestoreCells32(&Points, restored, inset);
  if (Points.Count() > 0 && HasImage()) {
    int32_t paint, other;
    uint8_t paintAlpha, otherAlpha;
    GetStrokeColors(Shift, paint, other, paintAlpha, otherAlpha);
    const bool gradient = GradientInUse(paint, other, false);
    TSplitColor ps, os;
    SplitColorPair32(paint, other, paintAlpha, otherAlpha, gradient, ps, os);
    if (gradient)
      SetUpGradient((Shift & ssShift) ? Inclusive(ImageRect) : PointsBounds(Points), ps.Pixel,
                    os.Pixel);
    RestorePreview();
    TBitmap& image = *GetImage();
    // Coverage runs parallel to Points; an empty list means the points are blended without a
    // coverage value.
    const bool coverage = Coverage.Count() > 0;
    for (int i = 0; i < Points.Count(); ++i) {
      const TPoint p = Points.Get(i);
      // Pixel32 does not check its point, so points outside the bitmap must be dropped before the
      // read.
      if (!InRect(TRect{0, 0, image.Width(), image.Height()}, p)) continue;
      // Blending starts from the image pixel, not from the shown cell, so redrawing a translucent
      // preview does not make it denser.
      const uint32_t e = Pixel32(image, p);
      const uint32_t c = gradient ? uint32_t(Gradient->GetColorAt(p.X, p.Y)) : ps.Pixel;
      const uint32_t v = coverage && i < Coverage.Count() ? BlendPixel32Coverage(Coverage.Get(i), c, e)
                                                          : BlendPixel32(c, e);
      PaintCellArgb(p, inset, v);
      PlotPreviewArgb(p, v);
    }
    PreviewFlush();
  }
  StrokePoints.Assign(&Points);
  StrokeCoverage.Clear();
}

void TibDrawBox::ShowShapePoints(TListPoint& Points, TListByte& Coverage) {
  // The filter gets the coverage list along with the points so that both stay in step when points
  // are removed.
  FilterByPixelStyle(Points, Coverage.Count() > 0 ? &Coverage : nullptr, 0, DownPoint);
  // StrokePoints is the set on screen; a mouse move that yields the same pixels costs no redraw.
  if (Points.IsEqual(StrokePoints)) return;
  if (Is32())
    ShowPointSet32(Points, Coverage, DownShift);
  else
    ShowPointSet(Points, DownShift);
}

void TibDrawBox::ShowLinePreview(TPoint End) {
  TListPoint points;
  TListByte coverage;
  // Smooth edges need partial alpha, so they are limited to 32-bit images. A width of 3 in another
  // format still takes the wide-line routine, with smooth off.
  const bool smooth = SmoothLines && Is32();
  if (smooth || LineWidth != 1.0)
    AALinePoints(DownPoint, End, ImageRect, points, coverage, LineWidth, smooth);
  else
    LinePointsClipped(DownPoint, End, ImageRect, points);
  ShowShapePoints(points, coverage);
}

void TibDrawBox::ShowEllipsePreview(TPoint End) {
  TListPoint points;
  TListByte coverage;
  const bool smooth = SmoothLines && Is32();
  if (smooth) AAEllipsePoints(DownPoint, End, ImageRect, points, coverage, LineWidth, true, false);
  ShowShapePoints(points, coverage);
}

void TibDrawBox::ShowCurvePreview() {
  TListPoint points;
  TListByte coverage;
  const bool smooth = SmoothLines && Is32();
  if (smooth || LineWidth != 1.0)
    AABezierPoints(ControlPoints, ImageRect, points, coverage, LineWidth, smooth, WorkBitmap.get());
  else
    BezierPoints(ControlPoints, ImageRect, points, WorkBitmap.get());
  ShowShapePoints(points, coverage);
}

void TibDrawBox::ShowArcPreview() {
  TListPoint points;
  TListByte coverage;
  const bool smooth = SmoothLines && Is32();
  if (smooth || LineWidth != 1.0)
    AACurvePoints(ControlPoints, ImageRect, points, coverage, LineWidth, smooth);
  else
    CurvePoints(ControlPoints, ImageRect, points);
  ShowShapePoints(points, coverage);
}

// ---- Free-hand steps ----

void TibDrawBox::SyncStrokeIndex() {
  // Only the counts are compared. Code that replaces StrokePoints by another set of the same size
  // must clear StrokeIndex as well, as StartStroke does, or the index will describe the old
  // points.
  if (int(StrokeIndex.size()) == StrokePoints.Count()) return;
  StrokeIndex.clear();
  for (int i = 0; i < StrokePoints.Count(); ++i) StrokeIndex.emplace(Key(StrokePoints.Get(i)), i);
}

// Reduces Points to those the stroke has not covered and enters them in the index under the
// positions they are about to get. The caller must then append them to StrokePoints in the same
// order, or index and list drift apart.
void TibDrawBox::KeepNewStrokePoints(TListPoint& Points) {
  SyncStrokeIndex();
  TListPoint kept;
  int next = StrokePoints.Count();
  for (int i = 0; i < Points.Count(); ++i) {
    const TPoint p = Points.Get(i);
    // emplace fails for a known key, which also removes repeats within Points. With three stroke
    // points, the input A, old, A, B keeps A as number 3 and B as number 4.
    if (StrokeIndex.emplace(Key(p), next).second) {
      kept.Add(p);
      ++next;
    }
  }
  Points.Assign(&kept);
}

void TibDrawBox::BuildSegment(TListPoint& Points, TListByte* Weights, bool UseGradientHere,
                              uint32_t Stop0, uint32_t Stop1) {
  // These are the ends of the current segment, except in mode 3, where the second one holds the
  // spray radius.
  const TPoint from = ControlPoints.Get(1), to = ControlPoints.Get(2);
  switch (Mode) {
    case 3: {
      SprayPoints(from, to.X, ImageRect, Points);
      if (!UseGradientHere) break;
      const TRect bounds = PointsBounds(Points);
      // Without Shift the gradient spans the image. With Shift it spans the sprayed area: the
      // first burst sets the rectangle, and later bursts join theirs to the one the gradient
      // already has. Pixels drawn earlier keep the colour they got then.
      const TRect r = !(DownShift & ssShift)      ? Inclusive(ImageRect)
                      : StrokePoints.Count() == 0 ? bounds
                                                  : BoundsOfRects(Gradient->Rect, bounds);
      SetUpGradient(r, Stop0, Stop1);
      break;
    }
    case 5:
      if (Weights)
        LineStampWeighted(BrushWeights, from, to, ImageRect, Points, *Weights);
      else
        LineStampPoints(BrushPoints, from, to, ImageRect, Points);
      // The gradient is set up once, on the first segment while StrokePoints is still empty, and
      // serves the rest of the stroke.
      if (UseGradientHere && StrokePoints.Count() == 0)
        SetUpGradient(Inclusive(ImageRect), Stop0, Stop1);
      break;
    default:
      LinePointsClipped(from, to, ImageRect, Points);
      if (UseGradientHere && StrokePoints.Count() == 0)
        SetUpGradient(Inclusive(ImageRect), Stop0, Stop1);
      break;
  }
  // The press point is passed for each segment, not the segment's own start, so the pixel style
  // has one reference point throughout the stroke.
  FilterByPixelStyle(Points, Weights, 0, ControlPoints.Get(0));
}

void TibDrawBox::LiveStroke(TShiftState Shift) {
  if (!HasImage() || ControlPoints.Count() < 3) return;
  if (Is32()) {
    LiveStroke32(Shift);
    return;
  }
  int32_t paint, other;
  uint8_t paintAlpha, otherAlpha;
  GetStrokeColors(Shift, paint, other, paintAlpha, otherAlpha);
  const bool gradient = GradientInUse(paint, other, true);
  TListPoint points;
  BuildSegment(points, nullptr, gradient, SplitPseudoColor(paint).Image,
               SplitPseudoColor(other).Image);
  // Drops pixels the stroke already has, so each one is painted once however often the mouse
  // crosses it.
  KeepNewStrokePoints(points);
  const bool inset = GridVisible();
  for (int i = 0; i < points.Count(); ++i) {
    const TPoint p = points.Get(i);
    const TColor shown = ShownColor(paint, p, gradient);
    PaintCell(p, inset, paint, shown);
    PlotPreviewMasked(p, shown, paint);
    // Makes the step part of the base, so that it survives a later restore of the preview from the
    // base.
    ToBase(PreviewBitmap, PreviewBase.get(), p);
  }
  if (points.Count() > 0) PreviewFlush();
  // Appended last: BuildSegment relies on an empty list to recognise the first segment, and
  // KeepNewStrokePoints has already numbered these points for this order.
  for (int i = 0; i < points.Count(); ++i) StrokePoints.Add(points.Get(i));
}

void TibDrawBox::LiveStroke32(TShiftState Shift) {
  if (!HasImage() || ControlPoints.Count() < 3) return;
  int32_t paint, other;
  uint8_t paintAlpha, otherAlpha;
  GetStrokeColors(Shift, paint, other, paintAlpha, otherAlpha);
  const bool gradient = GradientInUse(paint, other, false);
  TSplitColor ps, os;
  SplitColorPair32(paint, other, paintAlpha, otherAlpha, gradient, ps, os);
  // A brush without BrushPoints is described by BrushWeights, which gives each pixel a coverage.
  const bool weighted = Mode == 5 && BrushPoints.Count() == 0;
  TListPoint points;
  TListByte weights;
  BuildSegment(points, weighted ? &weights : nullptr, gradient, ps.Pixel, os.Pixel);
  TBitmap& image = *GetImage();
  const bool inset = GridVisible();
  // A negative coverage means none is given. The pixel beneath is read from the image, so a cell
  // drawn a second time with another weight is blended afresh, not over its first result.
  auto draw = [&](TPoint p, int coverage) {
    const uint32_t e = Pixel32(image, p);
    const uint32_t c = gradient ? uint32_t(Gradient->GetColorAt(p.X, p.Y)) : ps.Pixel;
    const uint32_t v = coverage >= 0 ? BlendPixel32Coverage(uint8_t(coverage), c, e)
                                     : BlendPixel32(c, e);
    PaintCellArgb(p, inset, v);
    PlotPreviewArgb(p, v);
    ToBase(PreviewBitmap, PreviewBase.get(), p);
  };
  if (weighted) {
    // The index is brought up to date before the merge. The merge reports the points to draw and
    // their weights in added and addedWeights; unlike the path below, nothing is appended to
    // StrokePoints here.
    SyncStrokeIndex();
    TListPoint added;
    TListByte addedWeights;
    MergeStrokePoints(points, &weights, &added, &addedWeights);
    for (int i = 0; i < added.Count(); ++i) draw(added.Get(i), addedWeights.Get(i));
    if (added.Count() > 0) PreviewFlush();
    return;
  }
  KeepNewStrokePoints(points);
  for (int i = 0; i < points.Count(); ++i) draw(points.Get(i), -1);
  if (points.Count() > 0) PreviewFlush();
  for (int i = 0; i < points.Count(); ++i) StrokePoints.Add(points.Get(i));
}

void TibDrawBox::LiveReplace(TShiftState Shift) {
  if (!HasImage() || ControlPoints.Count() < 3) return;
  if (Is32()) {
    LiveReplace32(Shift);
    return;
  }
  TListPoint points;
  LineStampPoints(BrushPoints, ControlPoints.Get(1), ControlPoints.Get(2), ImageRect, points);
  FilterByPixelStyle(points, nullptr, 0, ControlPoints.Get(0));
  KeepNewStrokePoints(points);
  int32_t paint, other;
  uint8_t paintAlpha, otherAlpha;
  GetStrokeColors(Shift, paint, other, paintAlpha, otherAlpha);
  const bool inset = GridVisible();
  for (int i = 0; i < points.Count(); ++i) {
    const TPoint p = points.Get(i);
    // Pixels of neither stroke colour are skipped unless Shift is held, yet they still join
    // StrokePoints below, so the stroke does not test them again.
    if (!(Shift & ssShift) && !Qualifies(p, paint, other)) continue;
    const TColor shown = ShownColor(other, p, false);
    PaintCell(p, inset, other, shown);
    PlotPreviewMasked(p, shown, other);
    ToBase(PreviewBitmap, PreviewBase.get(), p);
  }
  if (points.Count() > 0) PreviewFlush();
  for (int i = 0; i < points.Count(); ++i) StrokePoints.Add(points.Get(i));
}

void TibDrawBox::LiveReplace32(TShiftState Shift) {
  if (!HasImage() || ControlPoints.Count() < 3) return;
  TListPoint points;
  LineStampPoints(BrushPoints, ControlPoints.Get(1), ControlPoints.Get(2), ImageRect, points);
  FilterByPixelStyle(points, nullptr, 0, ControlPoints.Get(0));
  KeepNewStrokePoints(points);
  int32_t paint, other;
  uint8_t paintAlpha, otherAlpha;
  GetStrokeColors(Shift, paint, other, paintAlpha, otherAlpha);
  TSplitColor ps, os;
  SplitColorPair32(paint, other, paintAlpha, otherAlpha, false, ps, os);
  TBitmap& image = *GetImage();
  const bool inset = GridVisible();
  for (int i = 0; i < points.Count(); ++i) {
    const TPoint p = points.Get(i);
    const uint32_t raw = Pixel32(image, p);
    // The whole pixel is compared, alpha included: 0x80FF0000 does not match 0xFFFF0000 although
    // the colour is the same.
    if (!(Shift & ssShift) && raw != ps.Pixel && raw != os.Pixel) continue;
    PaintCellArgb(p, inset, os.Pixel);
    PlotPreviewArgb(p, os.Pixel);
    ToBase(PreviewBitmap, PreviewBase.get(), p);
  }
  if (points.Count() > 0) PreviewFlush();
  for (int i = 0; i < points.Count(); ++i) StrokePoints.Add(points.Get(i));
}

// ---- Hover outlines ----

void TibDrawBox::RememberOutline(TPoint P) {
  OutlinePoint = P;
  OutlineColor = (DownShift & ssRight) ? ColorB : ColorA;
}

void TibDrawBox::ShowPixelOutline(TPoint P) {
  if (Is32()) {
    ShowPixelOutline32(P);
    return;
  }
  int32_t paint, other;
  uint8_t paintAlpha, otherAlpha;
  GetStrokeColors(DownShift, paint, other, paintAlpha, otherAlpha);
  int32_t value = paint;
  // Where the pixel style forbids drawing, no cell is painted, but the old outline is still
  // removed. Only the pen of mode 4 previews its gradient colour.
  if (!PixelStyleAllows(PixelStyle, P.X, P.Y, 0, 0, 0)) {
    value = ColorNoneValue;
  } else if (Mode == 4 && GradientInUse(paint, other, true)) {
    SetUpGradient(Inclusive(ImageRect), SplitPseudoColor(paint).Image, SplitPseudoColor(other).Image);
    value = Gradient->GetColorAt(P.X, P.Y) & 0xFFFFFF;
  }
  const bool moved = P != OutlinePoint;
  const bool restoreOld = moved && InRect(ImageRect, OutlinePoint) && HasImage();
  const bool inside = InRect(ImageRect, P) && HasImage();
  // Something must have changed and there must be a cell to paint or restore. In an image 16 wide,
  // moving from X 15 to 16 restores the old cell; moving on to 17 returns here, as both points are
  // outside.
  if (!((moved || value != OutlineColor) && (inside || restoreOld))) return;
  const bool inset = GridVisible();
  if (restoreOld) RestoreCell(OutlinePoint, inset);
  if (inside && value != ColorNoneValue) PaintCell(P, inset, value, ShownColor(value, P, false));
  OutlinePoint = P;
  OutlineColor = value;
}

void TibDrawBox::ShowPixelOutline32(TPoint P) {
  int32_t paint, other;
  uint8_t paintAlpha, otherAlpha;
  GetStrokeColors(DownShift, paint, other, paintAlpha, otherAlpha);
  const bool inside = InRect(ImageRect, P) && HasImage();
  // Includes the bounds test, so the pixel is read below only when the point is inside the image.
  const bool allowed = inside && PixelStyleAllows(PixelStyle, P.X, P.Y, 0, 0, 0);
  int32_t value = ColorNoneValue;
  uint32_t blended = 0;
  if (allowed) {
    const bool gradient = Mode == 4 && GradientInUse(paint, other, false);
    TSplitColor ps, os;
    SplitColorPair32(paint, other, paintAlpha, otherAlpha, gradient, ps, os);
    uint32_t c = ps.Pixel;
    if (gradient) {
      SetUpGradient(Inclusive(ImageRect), ps.Pixel, os.Pixel);
      c = uint32_t(Gradient->GetColorAt(P.X, P.Y));
    }
    blended = BlendPixel32(c, Pixel32(*GetImage(), P));
    // This value is used just to notice a change of colour at the same point; the cell itself is
    // painted from blended.
    value = paint == ColorNoneValue
                ? int32_t(TransparencyColor)
                : int32_t(BlendColorSameOrder(blended, SwapRedBlue24(ColorToRGB(TransparencyColor))));
  }
  const bool moved = P != OutlinePoint;
  const bool restoreOld = moved && InRect(ImageRect, OutlinePoint) && HasImage();
  if (!((moved || value != OutlineColor) && (inside || restoreOld))) return;
  const bool inset = GridVisible();
  if (restoreOld) RestoreCell(OutlinePoint, inset);
  if (allowed) PaintCellArgb(P, inset, blended);
  OutlinePoint = P;
  OutlineColor = value;
}

void TibDrawBox::ShowBrushOutline(TPoint P) {
  TListPoint points;
  TListByte weights;
  const bool weighted = Is32() && BrushPoints.Count() == 0;
  if (weighted)
    LineStampWeighted(BrushWeights, P, P, ImageRect, points, weights);
  else
    LineStampPoints(BrushPoints, P, P, ImageRect, points);
  FilterByPixelStyle(points, weighted ? &weights : nullptr, 0, P);
  if (!points.IsEqual(StrokePoints)) {
    // Shift is added so that a gradient spans the whole image, as it does in the stroke of mode 5,
    // and not the few pixels under the brush.
    if (Is32())
      ShowPointSet32(points, weights, DownShift | ssShift);
    else
      ShowPointSet(points, DownShift | ssShift);
  }
  OutlinePoint = P;
}

void TibDrawBox::ShowReplacerOutline(TPoint P) {
  TListPoint points;
  LineStampPoints(BrushPoints, P, P, ImageRect, points);
  FilterByPixelStyle(points, nullptr, 0, P);
  // The replacer stamps BrushPoints in both formats; the cells are redrawn when the filtered stamp
  // differs from the one shown.
  if (!points.IsEqual(StrokePoints))
    Is32() ? ShowReplacerCells32(points, DownShift) : ShowReplacerCells(points, DownShift);
  OutlinePoint = P;
}

void TibDrawBox::ShowReplacerCells(const TListPoint& Points, TShiftState Shift) {
  const bool inset = GridVisible();
  int restored;
  RestoreCells(&Points, restored, inset);
  int32_t paint, other;
  uint8_t paintAlpha, otherAlpha;
  GetStrokeColors(Shift, paint, other, paintAlpha, otherAlpha);
  if (HasImage())
    for (int i = 0; i < Points.Count(); ++i) {
      const TPoint p = Points.Get(i);
      if ((Shift & ssShift) || Qualifies(p, paint, other))
        PaintCell(p, inset, other, ShownColor(other, p, false));
    }
  // The full stamp is stored, including pixels that did not qualify, because ShowReplacerOutline
  // compares full stamps. The preview bitmap is not touched while hovering.
  StrokePoints.Assign(&Points);
  StrokeCoverage.Clear();
}

void TibDrawBox::ShowReplacerCells32(const TListPoint& Points, TShiftState Shift) {
  const bool inset = GridVisible();
  int restored;
  RestoreCells32(&Points, restored, inset);
  int32_t paint, other;
  uint8_t paintAlpha, otherAlpha;
  GetStrokeColors(Shift, paint, other, paintAlpha, otherAlpha);
  TSplitColor ps, os;
  SplitColorPair32(paint, other, paintAlpha, otherAlpha, false, ps, os);
  // The replacement colour mixed with the transparency colour by its alpha. It is used when
  // TransparencyStyle is 0, where the cell is filled flat; other styles let PaintCellArgb draw the
  // pixel with its alpha.
  const TColor shown = BlendByAlpha(other, ColorToRGB(TransparencyColor), otherAlpha);
  if (HasImage()) {
    TBitmap& image = *GetImage();
    for (int i = 0; i < Points.Count(); ++i) {
      const TPoint p = Points.Get(i);
      const uint32_t raw = Pixel32(image, p);
      if (!(Shift & ssShift) && raw != ps.Pixel && raw != os.Pixel) continue;
      if (TransparencyStyle != 0)
        PaintCellArgb(p, inset, os.Pixel);
      else
        FillScreenRect(CellRect(p, inset), SwapRedBlue24(shown));
    }
  }
  StrokePoints.Assign(&Points);
  StrokeCoverage.Clear();
}
