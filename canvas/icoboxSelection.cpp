// The selection frame, snapping of frame rectangles to whole image pixels, and the floating
// selection: lift, apply, paste, copy, erase, move and the see-through options; its display.
#include <QImage>

#include <algorithm>
#include <cstring>

#include "canvas/icobox.h"
#include "document/IconFromBitmap.h"
#include "document/iconproject.h"
#include "document/subIcon.h"
#include "platform/Canvas.h"
#include "platform/Colors.h"
#include "platform/Graphics.h"
#include "raster/BitmapAccess.h"
#include "raster/ColorMath.h"
#include "raster/ColorReduce.h"
#include "raster/Compose.h"
#include "raster/MaskAlpha.h"

namespace {

// Alpha cut-off handed to the scaling, splitting and reducing calls below; the text coverage is
// scaled with 0 instead, so its faint values are not cut by this one.
constexpr int AlphaThreshold = 80;
// Floating selections larger than this are shown stretched without the filter.
constexpr int PlainDisplayLimit = 300;

// Returns -1, 0 or 1. ResizeBy multiplies a side length by it to keep the direction of a frame
// that was dragged across its opposite edge.
int Sign(int v) { return (v > 0) - (v < 0); }

// Orders the edges by swapping, so a drag up or to the left gives the same rect as the opposite
// drag.
TRect Normalized(TRect r) {
  if (r.Left > r.Right) std::swap(r.Left, r.Right);
  if (r.Top > r.Bottom) std::swap(r.Top, r.Bottom);
  return r;
}

// Rects that do not meet give a result with Right <= Left or Bottom <= Top. Nothing is clamped to
// zero size, so callers test IsEmpty or rely on loops that then run zero times.
TRect Intersect(const TRect& a, const TRect& b) {
  return TRect{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
               std::min(a.Bottom, b.Bottom)};
}

TRect Offset(TRect r, int dx, int dy) { return TRect{r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy}; }

// These two values are markers, not RGB colours, so they must be sorted out before a colour is
// masked to 24 bits or written as a pixel.
bool IsPseudo(int32_t c) { return c == ColorTransparent || c == ColorInverted; }

// Raw pixels of sourceRect copied to (x, y) of dest, clipped to both bitmaps; the formats must
// match.
void CopyRaw(const TBitmap& source, TBitmap& dest, TRect sourceRect, int x, int y) {
  // Clip to the source, then to the destination.
  const TRect s = Intersect(sourceRect, TRect{0, 0, source.Width(), source.Height()});
  // What the source clip cuts off at the left or top moves the destination by the same amount.
  // With sourceRect.Left = -2 and x = 5, source column 0 lands at 7, as it would without clipping.
  x += s.Left - sourceRect.Left;
  y += s.Top - sourceRect.Top;
  const TRect d = Intersect(TRect{x, y, x + s.Width(), y + s.Height()},
                            TRect{0, 0, dest.Width(), dest.Height()});
  if (d.IsEmpty()) return;
  // The destination clip in turn moves the start in the source: with s.Left = 0 and x = -3, d.Left
  // is 0 and reading starts at column 3.
  const int sx = s.Left + d.Left - x, sy = s.Top + d.Top - y;
  const int bits = source.BitsPerPixel();
  for (int row = 0; row < d.Height(); ++row) {
    // From 8 bits up a pixel fills whole bytes and a row can be copied at once. Below that several
    // pixels share a byte and the two rows may start at different bit positions, so they go one by
    // one.
    if (bits >= 8) {
      const int bpp = bits / 8;
      std::memcpy(dest.ScanLine(d.Top + row) + size_t(d.Left) * bpp,
                  source.ScanLine(sy + row) + size_t(sx) * bpp, size_t(d.Width()) * bpp);
    } else {
      for (int col = 0; col < d.Width(); ++col)
        dest.SetRawPixel(d.Left + col, d.Top + row, source.RawPixel(sx + col, sy + row));
    }
  }
}

// A bitmap of the rect of the source, same format and palette.
std::unique_ptr<TBitmap> CopyPart(const TBitmap& source, const TRect& r) {
  // The part has the full size of r even where r reaches beyond the source; CopyRaw leaves those
  // pixels as the new bitmap has them. Raw values are copied, so the palette has to come along for
  // them to keep their colours.
  auto part = std::make_unique<TBitmap>(r.Width(), r.Height(), source.PixelFormat());
  if (!source.Palette().empty()) part->SetPalette(source.Palette());
  CopyRaw(source, *part, r, 0, 0);
  return part;
}

// No mask, or a point beyond the right or bottom edge of a smaller mask, counts as not white,
// which means opaque. x and y must not be negative.
bool MaskWhite(const TBitmap* mask, int x, int y) {
  return mask && x < mask->Width() && y < mask->Height() && mask->PixelColor(x, y) != 0;
}

}  // namespace

// ---- Frame ----

void TibInternalHotSpot::SetBounds(int Left, int Top, int Width, int Height) {
  // A negative size means that the drag went left or up from the anchor, and the anchor pixel
  // stays covered: Left = 10 and Width = -4 become Left = 7 and Width = 4, columns 7 to 10.
  if (Width < 0) {
    Left = Left - (-Width) + 1;
    Width = -Width;
  }
  if (Height < 0) {
    Top = Top - (-Height) + 1;
    Height = -Height;
  }
  // An active frame keeps at least 2 by 2 pixels. The check runs here and not in SetActive, so
  // callers activate the frame first and set the bounds after that.
  if (Active) {
    Width = std::max(Width, 2);
    Height = std::max(Height, 2);
  }
  // Handles shrink with the frame so that they leave room between them: a width of 20 allows 20 /
  // 4 - 1 = 4, and a side below 8 gives 0, which makes all handle rects empty.
  wDrag = std::max(0, std::min({MaxHandle, Width / 4 - 1, Height / 4 - 1}));
  // Handle rects are relative to the frame's top left corner and run clockwise from there: even
  // indexes are corners, odd ones are sides. HandleAt, ResizeBy, the deltas table in MouseMove and
  // the cursor numbers depend on this order. The middle handles span 2 * (d / 2), so d = 5 makes
  // them 4 long.
  const int d = wDrag, h = d / 2, cx = Width / 2, cy = Height / 2;
  Handles[0] = {0, 0, d, d};
  Handles[1] = {cx - h, 0, cx + h, d};
  Handles[2] = {Width - d, 0, Width, d};
  Handles[3] = {Width - d, cy - h, Width, cy + h};
  Handles[4] = {Width - d, Height - d, Width, Height};
  Handles[5] = {cx - h, Height - d, cx + h, Height};
  Handles[6] = {0, Height - d, d, Height};
  Handles[7] = {0, cy - h, d, cy + h};
  BoundsRect = TRect{Left, Top, Left + Width, Top + Height};
  if (Box) Box->Invalidate();
}

// Switching either way drops a drag state and returns to the cursor of the box's mode. The bounds
// are not recalculated here.
void TibInternalHotSpot::SetActive(bool Value) {
  if (Value == Active) return;
  Active = Value;
  HandleIndex = -1;
  Cursor = Box ? Box->ModeCursor : 0;
  if (Box) Box->Invalidate();
}

void TibInternalHotSpot::SetVisible(bool Value) {
  if (Value == Visible) return;
  Visible = Value;
  if (Box) Box->Invalidate();
}

// Right and bottom edges are exclusive, and a hidden frame contains no point.
bool TibInternalHotSpot::Contains(TPoint c) const {
  return Visible && c.X >= BoundsRect.Left && c.X < BoundsRect.Right && c.Y >= BoundsRect.Top &&
         c.Y < BoundsRect.Bottom;
}

// Takes frame coordinates. Where handle rects overlap the highest index wins. Without a hit the
// one-pixel border acts as the side handle, which keeps small frames without handle rects
// resizable; X is tested first, so (0, 0) then gives 7 and not 1. The inside gives -1.
int TibInternalHotSpot::HandleAt(int X, int Y) const {
  int index = -1;
  for (int i = 0; i < 8; ++i) {
    const TRect& r = Handles[i];
    if (X >= r.Left && X < r.Right && Y >= r.Top && Y < r.Bottom) index = i;
  }
  if (index >= 0) return index;
  if (X == 0) return 7;
  if (Y == 0) return 1;
  if (X == Width() - 1) return 3;
  if (Y == Height() - 1) return 5;
  return -1;
}

// An inactive frame is transparent to the mouse: the event goes to the box in client coordinates.
// An active one starts a resize or a move, unless the left button is not down.
void TibInternalHotSpot::MouseDown(TShiftState Shift, TPoint Local, TPoint Screen) {
  const TPoint client{Local.X + BoundsRect.Left, Local.Y + BoundsRect.Top};
  if (!Active || !(Shift & ssLeft)) {
    Box->FrameMouseDown(Shift, client);
    return;
  }
  // The state at the press is kept, and each move is calculated from it instead of from the last
  // position, so rounding to image pixels does not add up during a drag.
  DownScreen = Screen;
  DownClient = Local;
  DownBounds = BoundsRect;
  if (Shift & ssCtrl) {
    // -2 is neither a handle nor idle. Paint tests for -1 and so shows the dragging colours, while
    // MouseMove tests for >= 0 and so moves the frame as a whole.
    HandleIndex = -2;
    Cursor = 0;
    Box->Invalidate();
    Box->FrameMouseDown(Shift, client);
    return;
  }
  HandleIndex = HandleAt(Local.X, Local.Y);
  // A press on the inside moves the frame. Moving makes Paint skip the frame until MouseUp clears
  // it.
  if (HandleIndex == -1) {
    Cursor = -25;
    Moving = true;
  } else {
    Cursor = 1 + HandleIndex;  // the size cursor of the handle (see CanvasCursor)
  }
  Box->Invalidate();
}

void TibInternalHotSpot::ResizeBy(int Dl, int Dt, int Dr, int Db, TShiftState Shift) {
  int L = DownBounds.Left + Dl, T = DownBounds.Top + Dt;
  int R = DownBounds.Right + Dr, B = DownBounds.Bottom + Db;
  const bool corner = HandleIndex == 0 || HandleIndex == 2 || HandleIndex == 4 || HandleIndex == 6;
  // Shift on a corner makes the frame square with the longer side. The edges at the dragged corner
  // give way and the opposite corner stays: for handle 4 with L = T = 0, R = 30 and B = 20, w is
  // 30 and B becomes 30.
  if ((Shift & ssShift) && corner) {
    const int w = std::abs(R - L), h = std::abs(B - T);
    const bool top = HandleIndex == 0 || HandleIndex == 2;
    const bool left = HandleIndex == 0 || HandleIndex == 6;
    // The comparison picks the edge to adjust: a wider rect changes its top or bottom, a taller
    // one its left or right. Sign keeps an edge on the side to which it was dragged.
    if (w >= h) {
      if (top)
        T = B - w * Sign(B - T);
      else
        B = T + w * Sign(B - T);
    } else if (left) {
      L = R - h * Sign(R - L);
    } else {
      R = L + h * Sign(R - L);
    }
  }
  const TRect snapped = Box->SnapFrameRect(TRect{L, T, R, B});
  // At zoom 1 the snapped rect is taken as it is (no extra pixel).
  SetBounds(snapped);
}

void TibInternalHotSpot::MouseMove(TShiftState Shift, TPoint Local, TPoint Screen) {
  const TPoint client{Local.X + BoundsRect.Left, Local.Y + BoundsRect.Top};
  if (!Active) {
    Box->FrameMouseMove(Shift, client);
    return;
  }
  if (Shift & ssLeft) {
    // The distance is measured on the screen, because Local is relative to the frame, which itself
    // moves during the drag.
    const int dx = Screen.X - DownScreen.X, dy = Screen.Y - DownScreen.Y;
    // One row for each handle, with the factors for left, top, right and bottom. Handle 2, the top
    // right corner, has {0, 1, 1, 0}: the top follows dy and the right edge follows dx.
    static const int deltas[8][4] = {{1, 1, 0, 0}, {0, 1, 0, 0}, {0, 1, 1, 0}, {0, 0, 1, 0},
                                     {0, 0, 1, 1}, {0, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 0}};
    if (HandleIndex >= 0) {
      const int* k = deltas[HandleIndex];
      ResizeBy(k[0] * dx, k[1] * dy, k[2] * dx, k[3] * dy, Shift);
    } else {
      // From a move just the snapped left and top are taken, and the size stays that of the press.
      // Otherwise rounding both edges could change the frame's size on the way.
      const int w = DownBounds.Width(), h = DownBounds.Height();
      const int left = DownBounds.Left + dx, top = DownBounds.Top + dy;
      const TRect s = Box->SnapFrameRect(TRect{left, top, left + w, top + h});
      SetBounds(s.Left, s.Top, w, h);
    }
    // TargetRect follows the frame with every move. ApplySelection compares it with SourceRect to
    // find out whether there is something to write.
    Box->TargetRect = Box->ClientRectToImage(BoundsRect);
    // The box is told of the position with no buttons set, so it does not take the frame's drag
    // for one of its own. BoundsRect has changed by now, hence the new sum instead of client.
    Box->FrameMouseMove(0, TPoint{Local.X + BoundsRect.Left, Local.Y + BoundsRect.Top});
    return;
  }
  // Without a button just the cursor is chosen: the move cursor, or that of the handle below the
  // mouse. Ctrl suppresses the handle cursors, in line with MouseDown, which does not look for a
  // handle then.
  Cursor = -25;
  if (!(Shift & ssCtrl)) {
    const int h = HandleAt(Local.X, Local.Y);
    if (h >= 0) Cursor = 1 + h;
  }
  Box->FrameMouseMove(Shift, client);
}

// An active frame just ends its drag, since bounds and TargetRect are already up to date from the
// last move. An inactive one passes the release on to the box.
void TibInternalHotSpot::MouseUp(TShiftState Shift, TPoint Local) {
  Moving = false;
  if (Active) {
    HandleIndex = -1;
    Box->Invalidate();
    return;
  }
  Cursor = Box->ModeCursor;
  Box->FrameMouseUp(Shift, TPoint{Local.X + BoundsRect.Left, Local.Y + BoundsRect.Top});
}

void TibInternalHotSpot::Paint(QImage& Target) const {
  if (!Visible || Moving) return;
  // The contrast colour is the inverse, except around middle grey, where the inverse is almost the
  // same colour: 0x808080 gives 0x7F7F7F, which is replaced by white.
  TColor inverse = ColorToRGB(Color) ^ 0xFFFFFF;
  if (inverse == 0x808080 || inverse == 0x7F7F7F) inverse = 0xFFFFFF;
  // Both colours change places during a drag, including the -2 state of a Ctrl press.
  const bool dragging = HandleIndex != -1;
  const TColor first = dragging ? ColorToRGB(Color) : inverse;
  const TColor second = dragging ? inverse : ColorToRGB(Color);
  // Clips to the target, as the frame may reach beyond the window, and sets the alpha byte to
  // opaque after the XOR. The target must have 32 bits per pixel.
  auto plot = [&](int x, int y, uint32_t pixel, bool xorMode) {
    if (x < 0 || y < 0 || x >= Target.width() || y >= Target.height()) return;
    uint32_t* row = reinterpret_cast<uint32_t*>(Target.scanLine(y));
    row[x] = (xorMode ? row[x] ^ pixel : pixel) | 0xFF000000u;
  };
  const TRect& b = BoundsRect;
  // The outline, pixel by pixel: i counts along it for the dots.
  auto outline = [&](TColor colour, bool dotted, bool xorMode) {
    const uint32_t p = SwapRedBlue24(colour);
    int i = 0;
    auto at = [&](int x, int y) {
      if (!dotted || (i & 1) == 0) plot(x, y, p, xorMode);
      ++i;
    };
    // The four loops go clockwise and share no corner, so in a frame of at least 2 by 2 each pixel
    // is visited once. The XOR style depends on that, since a second visit would undo the first,
    // and so does the even spacing of the dots.
    for (int x = b.Left; x < b.Right; ++x) at(x, b.Top);
    for (int y = b.Top + 1; y < b.Bottom; ++y) at(b.Right - 1, y);
    for (int x = b.Right - 2; x >= b.Left; --x) at(x, b.Bottom - 1);
    for (int y = b.Bottom - 2; y > b.Top; --y) at(b.Left, y);
  };
  switch (BorderStyle) {
    case asbsSolid: outline(first, false, false); break;
    case asbsDot:
      // The dotted style is a solid line in the first colour with every other pixel overwritten by
      // the second, so it stays visible on light and dark images.
      outline(first, false, false);
      outline(second, true, false);
      break;
    case asbsInverted: outline(0xFFFFFF, false, true); break;
    default: break;
  }
  if (!Active) return;
  const uint32_t fill = SwapRedBlue24(ColorToRGB(Color)), edge = SwapRedBlue24(inverse);
  // Handle rects are relative to the frame, so its left and top are added here. Each handle gets a
  // one-pixel rim in the contrast colour.
  for (const TRect& h : Handles)
    for (int y = h.Top; y < h.Bottom; ++y)
      for (int x = h.Left; x < h.Right; ++x) {
        const bool border = x == h.Left || y == h.Top || x == h.Right - 1 || y == h.Bottom - 1;
        plot(b.Left + x, b.Top + y, border ? edge : fill, false);
      }
}

// ---- Snapping ----

namespace {
// The remainder of a client coordinate in its cell, with the sign of the dividend.
int Remainder(int c, int offset, int scale) { return (c - offset) % scale; }
// Moves a pixel index away from zero when the coordinate lies inside the pixel instead of on its
// start. At scale 8 a coordinate 4 into pixel 2 gives 3, while one exactly on its start stays 2.
int RoundEdge(int pixel, int r) { return r > 0 ? pixel + 1 : r < 0 ? pixel - 1 : pixel; }
}  // namespace

TPoint TibDrawBox::SnapClientPoint(TPoint P) const {
  TPoint p = ClientToImage(P);
  p.X = RoundEdge(p.X, Remainder(P.X, HorzOffset() + OriginX, Scale));
  p.Y = RoundEdge(p.Y, Remainder(P.Y, VertOffset() + OriginY, Scale));
  // Stays on the last pixel, not on the edge behind it. The inner max keeps the upper limit at 0
  // for an empty image, because std::clamp needs a low limit that is not above the high one.
  p.X = std::clamp(p.X, 0, std::max(0, ImageRect.Right - 1));
  p.Y = std::clamp(p.Y, 0, std::max(0, ImageRect.Bottom - 1));
  return ImageToClient(p);
}

namespace {
// Right and bottom are exclusive edges and may therefore equal the image size. A rect wholly
// outside collapses to an empty one on the border.
void LimitTo(TRect& r, const TRect& image) {
  r.Left = std::clamp(r.Left, 0, image.Right);
  r.Right = std::clamp(r.Right, 0, image.Right);
  r.Top = std::clamp(r.Top, 0, image.Bottom);
  r.Bottom = std::clamp(r.Bottom, 0, image.Bottom);
}
}  // namespace

// Turns a drag into whole image pixels: left and top stay on the pixel they hit, right and bottom
// are rounded out to include a pixel that was partly covered. Both results describe the same rect,
// in image and in client coordinates.
void TibDrawBox::FrameRectFromDrag(const TRect& R, TRect& ImageOut, TRect& ClientOut) const {
  const TRect c = Normalized(R);
  TRect r = ClientRectToImage(c);
  // A click without movement is not rounded, so it does not grow into a selection of one pixel.
  if (!(c.Left == c.Right && c.Top == c.Bottom)) {
    r.Right = RoundEdge(r.Right, Remainder(c.Right, HorzOffset() + OriginX, Scale));
    r.Bottom = RoundEdge(r.Bottom, Remainder(c.Bottom, VertOffset() + OriginY, Scale));
  }
  LimitTo(r, ImageRect);
  ImageOut = r;
  ClientOut = ImageRectToClient(r);
}

void TibDrawBox::SquareFrameRectFromDrag(const TRect& R, TRect& ImageOut, TRect& ClientOut) const {
  // The rect is not normalised first, unlike in FrameRectFromDrag, because the signs of width and
  // height tell in which direction the square has to grow from the start point.
  TRect r = ClientRectToImage(R);
  if (!(R.Left == R.Right && R.Top == R.Bottom)) {
    r.Right = RoundEdge(r.Right, Remainder(R.Right, HorzOffset() + OriginX, Scale));
    r.Bottom = RoundEdge(r.Bottom, Remainder(R.Bottom, VertOffset() + OriginY, Scale));
  }
  const int w = r.Right - r.Left, h = r.Bottom - r.Top;
  // The longer side wins: w = -3 and h = 5 give side 5, with Right = Left - 5 and Bottom = Top +
  // 5. The limit to the image comes last and works edge by edge, so at the border the result can
  // be oblong.
  const int side = std::max(std::abs(w), std::abs(h));
  r.Right = r.Left + side * (w < 0 ? -1 : 1);
  r.Bottom = r.Top + side * (h < 0 ? -1 : 1);
  r = Normalized(r);
  LimitTo(r, ImageRect);
  ImageOut = r;
  ClientOut = ImageRectToClient(r);
}

TRect TibDrawBox::SnapFrameRect(const TRect& R) const {
  // At scale 1 client and image pixels have the same size, so there is nothing to round.
  if (Scale == 1) return R;
  TRect c = Normalized(R);
  // The last covered pixel is rounded instead of the exclusive edge, so a frame already on the
  // grid stays as it is: at scale 8 with no offset, Right = 16 becomes 15, lies in pixel 1 with
  // remainder 7, and goes back up to 2, which is 16 again.
  --c.Right;
  --c.Bottom;
  TRect r = ClientRectToImage(c);
  if (!(c.Left == c.Right && c.Top == c.Bottom)) {
    r.Right = RoundEdge(r.Right, Remainder(c.Right, HorzOffset() + OriginX, Scale));
    r.Bottom = RoundEdge(r.Bottom, Remainder(c.Bottom, VertOffset() + OriginY, Scale));
  }
  // A frame covers at least one image pixel in each direction. There is no limit to the image
  // here, so a frame may be moved partly outside it.
  r.Right = std::max(r.Right, r.Left + 1);
  r.Bottom = std::max(r.Bottom, r.Top + 1);
  return ImageRectToClient(r);
}

// ---- Selection operations ----

void TibDrawBox::LiftSelection() {
  if (!HasImage()) return;
  // Copies the pixels and leaves the image untouched. The source is cleared later, by the apply
  // kernels, so a selection that is not moved changes nothing.
  FloatImage = CopyPart(*GetImage(), SourceRect);
  // FloatMask exists after every lift, at the size of FloatImage, even if the image has no mask of
  // its own.
  if (EditedMask())
    FloatMask = CopyPart(*EditedMask(), SourceRect);
  else
    FloatMask = std::make_unique<TBitmap>(SourceRect.Width(), SourceRect.Height(), pf1bit);
}

void TibDrawBox::SelectAll() {
  if (!HasImage()) return;
  SetMode(0);
  // The earlier selection has to be written before LiftSelection replaces its floating pixels, or
  // its move would be lost.
  ApplySelection();
  TRect image, client;
  FrameRectFromDrag(ImageRectToClient(ImageRect), image, client);
  SourceRect = image;
  Frame.SetBounds(client);
  LiftSelection();
  // Equal rects mean that the selection has not moved, and ApplySelection then writes nothing.
  TargetRect = SourceRect;
  Frame.SetVisible(true);
  Frame.SetActive(true);
  // Repeats the bounds now that the frame is active, as the minimum size applies to active frames
  // alone.
  Frame.SetBounds(client);
}

void TibDrawBox::ApplySelection() {
  // A selection still at its source is already in the image, so neither an undo step nor a write
  // is needed. In that case the frame is just taken away.
  if (SubIcon && HasImage() && Frame.Active && SourceRect != TargetRect) {
    // The undo step has to be stored before the kernels change the image.
    SaveUndo("Area");
    const TRect target = ClientRectToImage(Frame.BoundsRect);
    if (Is32())
      ApplyFloat32(*GetImage(), EditedMask(), SourceRect, target, ResampleFilter);
    else
      ApplyFloatIndexed(*GetImage(), EditedMask(), SourceRect, target, ResampleFilter);
    ImageChanged();
  }
  Frame.SetVisible(false);
  Frame.SetActive(false);
}

namespace {

// Fills the part of rect inside the bitmap with a raw value.
void FillRaw(TBitmap& b, TRect r, uint32_t raw) {
  // Clipping makes a source rect beside the image, as StartPaste and DetachSelection set it, a
  // fill of nothing.
  r = Intersect(r, TRect{0, 0, b.Width(), b.Height()});
  for (int y = r.Top; y < r.Bottom; ++y)
    for (int x = r.Left; x < r.Right; ++x) b.SetRawPixel(x, y, raw);
}

}  // namespace

// Writes the floating selection into a 32-bit bitmap: clear the source, keep the pixels below,
// scale the floating ones to Dest, then combine both pixel by pixel. Target may be the image or
// PaintFloat's copy of a part, so all rects are relative to Target and may reach beyond it.
void TibDrawBox::ApplyFloat32(TBitmap& Target, TBitmap* TargetMask, TRect Source, TRect Dest,
                              int Filter) {
  // The handle is freed just when the image itself is about to change. PaintFloat passes a copy
  // and leaves the handle alone.
  if (SubIcon && &Target == GetImage()) SubIcon->FreeHandle();
  const TSplitColor b = SplitPseudoColor32(ColorB, AlphaB);
  // With CopyDrag the source pixels stay in place. Otherwise the area takes colour B; the pseudo
  // colours have alpha 0 and differ in their RGB part, white for inverted and black for
  // transparent.
  if (!CopyDrag && !Source.IsEmpty()) {
    FillRaw(Target, Source, IsPseudo(ColorB) ? (ColorB == ColorInverted ? 0x00FFFFFFu : 0u) : b.Pixel);
    if (TargetMask)
      FillRaw(*TargetMask, Source,
              TargetMask->ColorToRaw(IsPseudo(ColorB) || AlphaB == 0 ? 0xFFFFFF : 0));
  }
  if (Dest.IsEmpty() || FloatImage->Empty()) {
    WorkBitmap.reset();
    return;
  }
  const bool options = ImageTransparency || BlendImages;
  const TRect clip = Intersect(Dest, TRect{0, 0, Target.Width(), Target.Height()});
  std::unique_ptr<TBitmap> under;
  // Taken after the source was cleared. Where source and target overlap, see-through pixels thus
  // show the cleared area and not the pixels that were just moved away.
  if (options && !clip.IsEmpty()) under = CopyPart(Target, clip);
  // The floating pixels at the target's size.
  TBitmap drawn;
  // Floating pixels of the same size and format are used as they are, which keeps an unscaled move
  // exact to the bit. Everything else goes through the scaler.
  if (FloatImage->PixelFormat() == pf32bit && Dest.Width() == FloatImage->Width() &&
      Dest.Height() == FloatImage->Height()) {
    drawn.Assign(FloatImage.get());
  } else {
    TBitmap mask(Dest.Width(), Dest.Height(), pf1bit);
    drawn.SetPixelFormat(pf32bit);
    drawn.SetSize(Dest.Width(), Dest.Height());
    DrawScaledWithMask(*FloatImage, FloatMask.get(), drawn, nullptr,
                       TRect{0, 0, Dest.Width(), Dest.Height()}, ConvertModeNearest,
                       AlphaThreshold, Filter);
    // Floating pixels without alpha get it from their mask, which is brought to the same size
    // first, with filter 0.
    if (FloatImage->PixelFormat() != pf32bit) {
      TBitmap stretchedMask(Dest.Width(), Dest.Height(), pf1bit);
      if (!FloatMask->Empty())
        DrawScaledWithMask(*FloatMask, nullptr, stretchedMask, nullptr,
                           TRect{0, 0, Dest.Width(), Dest.Height()}, ConvertModeNearest,
                           AlphaThreshold, 0);
      bmpTo32WithMask(drawn, &stretchedMask, drawn);
    }
  }
  // The coverage of placed text at the target's size.
  std::unique_ptr<TBitmap> coverage;
  // WorkBitmap holds the coverage, where 0 means that the text does not touch the pixel. It is
  // scaled to the target as well, so that it can be indexed like drawn.
  if (WorkBitmap && !WorkBitmap->Empty()) {
    coverage = std::make_unique<TBitmap>(Dest.Width(), Dest.Height(), pf8bit);
    DrawScaledWithMask(*WorkBitmap, nullptr, *coverage, nullptr,
                       TRect{0, 0, Dest.Width(), Dest.Height()}, ConvertModeNearest, 0, 0);
  }
  const uint32_t bPixel = b.Pixel;
  for (int y = clip.Top; y < clip.Bottom; ++y) {
    const uint32_t* s = reinterpret_cast<const uint32_t*>(drawn.ScanLine(y - Dest.Top));
    uint32_t* d = reinterpret_cast<uint32_t*>(Target.ScanLine(y));
    // Two origins are in use: drawn and coverage start at Dest, under starts at clip. With
    // Dest.Left = -3 and clip.Left = 0, the first column reads s[3] but u[0].
    const uint32_t* u = under ? reinterpret_cast<const uint32_t*>(under->ScanLine(y - clip.Top)) : nullptr;
    const uint8_t* c = coverage ? coverage->ScanLine(y - Dest.Top) : nullptr;
    for (int x = clip.Left; x < clip.Right; ++x) {
      const uint32_t v = s[x - Dest.Left];
      uint32_t out = v;
      // Without options the floating pixel replaces what is below, alpha included. With them,
      // coverage decides first and a pixel not touched by text stays. Otherwise BlendImages
      // composes by alpha, and ImageTransparency skips the pixels equal to colour B, or those with
      // alpha 0 if B is transparent.
      if (u) {
        const uint32_t under0 = u[x - clip.Left];
        if (c) {
          const bool clear = c[x - Dest.Left] == 0;
          if (clear)
            out = under0;
          else if (BlendImages)
            out = ComposePixel(v, under0);
        } else if (BlendImages) {
          out = ComposePixel(v, under0);
        } else if (ColorB == ColorTransparent ? (v >> 24) == 0 : v == bPixel) {
          out = under0;
        }
      }
      d[x] = out;
      // The mask is kept in step with the alpha of the written pixel: white for alpha 0, black for
      // the rest. It may be smaller than the target, hence the range check.
      if (TargetMask && x < TargetMask->Width() && y < TargetMask->Height())
        TargetMask->SetRawPixel(x, y, TargetMask->ColorToRaw(out == 0 || (out >> 24) == 0 ? 0xFFFFFF : 0));
    }
  }
  // The coverage serves one apply. PaintFloat, which runs this for display, keeps a copy and puts
  // it back.
  WorkBitmap.reset();
}

// The counterpart of ApplyFloat32 for images with a separate mask. It writes all floating pixels
// first and then puts back those that should be see-through; an 8-bit target may pass through a
// deeper format on the way and returns to 8 bits at the end.
void TibDrawBox::ApplyFloatIndexed(TBitmap& Target, TBitmap* TargetMask, TRect Source,
                                   TRect Dest, int Filter) {
  if (SubIcon && &Target == GetImage()) SubIcon->FreeHandle();
  const TSplitColor b = SplitPseudoColor(ColorB);
  if (!CopyDrag && !Source.IsEmpty()) {
    // A pseudo colour is a pair of image and mask values, so both bitmaps are filled together.
    FillRaw(Target, Source, Target.ColorToRaw(b.Image));
    if (TargetMask) FillRaw(*TargetMask, Source, TargetMask->ColorToRaw(b.Mask));
  }
  if (Dest.IsEmpty() || FloatImage->Empty()) {
    WorkBitmap.reset();
    return;
  }
  const bool options = ImageTransparency || BlendImages;
  const TRect clip = Intersect(Dest, TRect{0, 0, Target.Width(), Target.Height()});
  std::unique_ptr<TBitmap> under, underMask;
  if (options && !clip.IsEmpty()) {
    under = CopyPart(Target, clip);
    if (TargetMask) underMask = CopyPart(*TargetMask, clip);
  }
  // An 8-bit image takes colours that its palette lacks through 24 (or 32) bits.
  std::vector<TColor> palette;
  const TPixelFormat original = Target.PixelFormat();
  // With LockRGB the image stays at 8 bits and its palette, and the floating colours have to fit
  // into that.
  if (original == pf8bit && !LockRGB) {
    palette = Target.Palette();
    // Blending by alpha needs 32 bits, so the work goes to ApplyFloat32. It gets an empty source
    // because the source was cleared above, and the block for the other formats is then skipped,
    // since Target has 32 bits.
    if (FloatImage->PixelFormat() == pf32bit && BlendImages) {
      bmpTo32WithMask(Target, TargetMask, Target);
      ApplyFloat32(Target, TargetMask, TRect{}, Dest, Filter);
    } else {
      TListLongint colours;
      // A failed collection, or a single colour that is not in the palette, moves the image to 24
      // bits. If the palette has all of them, it stays at 8 bits and needs no reduction
      // afterwards.
      if (!bmpCollectColorsMax(*FloatImage, colours, 256)) {
        Target.SetPixelFormat(pf24bit);
      } else {
        for (int i = 0; i < colours.Count(); ++i)
          if (std::find(palette.begin(), palette.end(), TColor(colours.Get(i))) == palette.end()) {
            Target.SetPixelFormat(pf24bit);
            break;
          }
      }
    }
  }
  if (Target.PixelFormat() != pf32bit) {
    // The floating pixels and mask drawn into the target rect.
    TBitmap drawn(Dest.Width(), Dest.Height(), Target.PixelFormat());
    // CopyRaw below copies raw values, so drawn has to share format and palette with Target.
    if (!Target.Palette().empty()) drawn.SetPalette(Target.Palette());
    TBitmap drawnMask(Dest.Width(), Dest.Height(), pf1bit);
    DrawScaledWithMask(*FloatImage, FloatMask->Empty() ? nullptr : FloatMask.get(), drawn,
                       &drawnMask, TRect{0, 0, Dest.Width(), Dest.Height()}, ConvertModeNearest,
                       AlphaThreshold, Filter);
    std::unique_ptr<TBitmap> coverage;
    if (WorkBitmap && !WorkBitmap->Empty()) {
      coverage = std::make_unique<TBitmap>(Dest.Width(), Dest.Height(), pf8bit);
      DrawScaledWithMask(*WorkBitmap, nullptr, *coverage, nullptr,
                         TRect{0, 0, Dest.Width(), Dest.Height()}, ConvertModeNearest, 0, 0);
    }
    // Dest may reach beyond the image; CopyRaw clips it and moves the start of the source to
    // match.
    CopyRaw(drawn, Target, TRect{0, 0, Dest.Width(), Dest.Height()}, Dest.Left, Dest.Top);
    if (TargetMask)
      CopyRaw(drawnMask, *TargetMask, TRect{0, 0, Dest.Width(), Dest.Height()}, Dest.Left, Dest.Top);
    if (options) {
      const TColor bColour = static_cast<TColor>(ColorB) & 0xFFFFFF;
      for (int y = clip.Top; y < clip.Bottom; ++y)
        for (int x = clip.Left; x < clip.Right; ++x) {
          const int fx = x - Dest.Left, fy = y - Dest.Top;
          // A white mask with a black image pixel is transparent, and with a white one it inverts
          // the background. Several of the tests below therefore look at mask and colour together.
          const bool white = drawnMask.PixelColor(fx, fy) != 0;
          const TColor colour = drawn.PixelColor(fx, fy);
          bool see;
          // Text hides nothing where its coverage is 0. Elsewhere, transparent pixels give way if
          // blending is on, while inverting ones, white in mask and image, are kept.
          if (coverage)
            see = coverage->ScanLine(fy)[fx] == 0 || (BlendImages && white && colour != 0xFFFFFF);
          else if (ColorB == ColorTransparent)
            see = white && colour != 0xFFFFFF;
          else if (ImageTransparency)
            see = ColorB == ColorInverted ? white && colour != 0 : colour == bColour && !white;
          else
            see = white;
          if (!see) continue;
          // Goes through the colour instead of the raw value, because Target may have changed from
          // 8 to 24 bits since under was copied. The mask keeps its format, so its raw values fit.
          Target.SetRawPixel(x, y, Target.ColorToRaw(under->PixelColor(x - clip.Left, y - clip.Top)));
          if (TargetMask && underMask)
            TargetMask->SetRawPixel(x, y, underMask->RawPixel(x - clip.Left, y - clip.Top));
        }
    }
  }
  WorkBitmap.reset();
  // Reached when an 8-bit image was deepened above. The old palette is passed as the given colours
  // for the reduction, and a 32-bit result first has its alpha split back into the mask.
  if (Target.PixelFormat() != original) {
    // Back to 8 bits with the saved palette as the given colours.
    TListLongint given;
    for (TColor c : palette) given.Add(static_cast<int32_t>(c));
    TBitmap reduced;
    TBitmap colour;
    if (Target.PixelFormat() == pf32bit && TargetMask) {
      bmpSplitAlpha(Target, colour, TargetMask, AlphaThreshold, true);
    } else {
      colour.Assign(&Target);
    }
    ConvertImage(colour, nullptr, reduced, nullptr, pf8bit, colour.Width(), colour.Height(),
                 ConvertModeDither, AlphaThreshold, false, 0, &given, true);
    Target.Assign(&reduced);
  }
}

// Shows FloatImage and FloatMask, which the caller has filled, as a floating selection of the
// given size. The pixels are first brought into a form that the kernel for this image can use,
// then the frame is placed; the image itself changes when the selection is applied.
void TibDrawBox::StartPaste(int Width, int Height) {
  if (Width == 0 || Height == 0 || !HasImage()) return;
  SaveUndo("Paste");
  if (Mode != 0) SetMode(0);
  const bool is32 = Is32();
  if (!is32) {
    if (FloatImage->PixelFormat() == pf1bit && GetImage()->PixelFormat() != pf1bit)
      FloatImage->SetPixelFormat(pf4bit);
    if (FloatImage->PixelFormat() == pf32bit) {
      bmpOpaqueIfNoAlpha(*FloatImage);
      // For an 8-bit image that is not locked the 32-bit pixels are kept, so that
      // ApplyFloatIndexed can still blend them. In the other cases alpha is split into colour and
      // mask here.
      if (LockRGB || GetImage()->PixelFormat() != pf8bit) {
        TBitmap colour;
        bmpSplitAlpha(*FloatImage, colour, FloatMask.get(), AlphaThreshold, true);
        FloatImage->Assign(&colour);
      }
    }
  } else if (FloatImage->PixelFormat() != pf32bit) {
    bmpTo32WithMask(*FloatImage, FloatMask->Empty() ? nullptr : FloatMask.get(), *FloatImage);
  }
  // A mask of another size, such as the empty one from PastePicture, is rebuilt: from alpha for
  // 32-bit pixels, otherwise filled with 0, which means opaque.
  if (FloatMask->Width() != FloatImage->Width() || FloatMask->Height() != FloatImage->Height()) {
    FloatMask->SetSize(FloatImage->Width(), FloatImage->Height());
    if (FloatImage->PixelFormat() == pf32bit)
      bmpMaskFromAlpha(*FloatImage, *FloatMask, 1);
    else
      bmpFill(*FloatMask, 0);
  }
  const int iw = GetImage()->Width();
  // The source is put just right of the image, because pasted pixels have no origin in it.
  // Clearing the source is then clipped to nothing, and PaintFloat sees from Left that there is no
  // area to vacate.
  SourceRect = TRect{iw, 0, iw + FloatImage->Width(), FloatImage->Height()};
  const TPoint first = ClientToImage(TPoint{0, 0});
  TargetRect = TRect{0, 0, Width, Height};
  // The paste appears at the first pixel shown in the window, but not left of or above the image
  // when that is scrolled away from the corner.
  TargetRect = Offset(TargetRect, std::max(0, first.X), std::max(0, first.Y));
  if (!FloatImage->Empty()) {
    Frame.SetVisible(true);
    Frame.SetActive(true);
    Frame.SetBounds(ImageRectToClient(TargetRect));
  } else {
    Frame.SetVisible(false);
    Frame.SetActive(false);
  }
  Invalidate();
}

bool TibDrawBox::PasteFromClipboard() {
  if (!HasImage()) return false;
  TBitmap colour, mask;
  if (PasteClipboardToBitmaps(nullptr, &colour, &mask, clNone)) {
    FloatImage->Assign(&colour);
    FloatMask->Assign(&mask);
    StartPaste(FloatImage->Width(), FloatImage->Height());
    return true;
  }
  return PasteMetafile(0, 0);
}

bool TibDrawBox::PasteMetafile(int, int) { return false; }

void TibDrawBox::PastePicture(TGraphic& Picture, int Width, int Height) {
  if (!HasImage()) return;
  auto rendered = std::make_unique<TBitmap>();
  RenderMetafile32(Picture, *rendered, Width, Height);
  FloatImage = std::move(rendered);
  // The rendered picture carries its transparency in alpha. The size 0 of this mask makes
  // StartPaste derive a fitting one.
  FloatMask = std::make_unique<TBitmap>(0, 0, pf1bit);
  StartPaste(FloatImage->Width(), FloatImage->Height());
}

void TibDrawBox::GetSelectionBitmaps(TBitmap& ImageOut, TBitmap& MaskOut) const {
  // An unstretched selection is handed out as it is; otherwise image and mask are stretched to the
  // target's size, so the copy matches the size seen on screen.
  if (TargetRect.Width() == FloatImage->Width() && TargetRect.Height() == FloatImage->Height()) {
    ImageOut.Assign(FloatImage.get());
    MaskOut.Assign(FloatMask.get());
    return;
  }
  const int w = TargetRect.Width(), h = TargetRect.Height();
  ImageOut.SetPixelFormat(FloatImage->PixelFormat());
  if (!FloatImage->Palette().empty()) ImageOut.SetPalette(FloatImage->Palette());
  ImageOut.SetSize(w, h);
  MaskOut.SetPixelFormat(pf1bit);
  MaskOut.SetSize(w, h);
  ImageOut.Canvas()->StretchDraw(TRect{0, 0, w, h}, FloatImage.get());
  // With an empty mask there is nothing to stretch, and MaskOut stays as SetSize made it.
  if (!FloatMask->Empty()) MaskOut.Canvas()->StretchDraw(TRect{0, 0, w, h}, FloatMask.get());
}

void TibDrawBox::CopyToClipboard() {
  TBitmap colour, mask;
  GetSelectionBitmaps(colour, mask);
  if (colour.Empty()) return;
  const int bits = colour.BitsPerPixel();
  // The background for see-through pixels depends on the colour depth; depths other than 1 and 4
  // bits share Back8bpp.
  const TColor back = bits == 1 ? Back1bpp : bits == 4 ? Back4bpp : Back8bpp;
  TBitmap shown;
  if (colour.PixelFormat() == pf32bit) {
    // The flattening writes into a bitmap of the picture's size.
    shown.SetPixelFormat(pf24bit);
    shown.SetSize(colour.Width(), colour.Height());
    bmpFlattenAlpha(colour, shown, back);
  } else {
    bmpRenderOnColor(colour, mask, shown, back);
  }
  // The clipboard gets the picture flattened onto the background and also the colour and mask
  // bitmaps, which keep the transparency.
  CopyBitmapsToClipboard(&shown, &colour, &mask);
}

void TibDrawBox::EraseSelection() {
  if (!HasImage()) return;
  SaveUndo("Erase");
  // Without an active frame the whole image is erased. After a paste or a detach SourceRect lies
  // beside the image, so the fills write nothing and just the floating pixels are dropped.
  const TRect area = Frame.Active ? SourceRect : ImageRect;
  if (Is32()) {
    const TSplitColor b = SplitPseudoColor32(ColorB, AlphaB);
    FillRaw(*GetImage(), area, b.Pixel);
    if (TBitmap* mask = EditedMask()) FillRaw(*mask, area, mask->ColorToRaw(b.Mask));
  } else {
    const TSplitColor b = SplitPseudoColor(ColorB);
    FillRaw(*GetImage(), area, GetImage()->ColorToRaw(b.Image));
    if (TBitmap* mask = EditedMask()) FillRaw(*mask, area, mask->ColorToRaw(b.Mask));
  }
  Frame.SetVisible(false);
  Frame.SetActive(false);
  ImageChanged();
}

void TibDrawBox::MoveSelection(int Dx, int Dy) {
  // Without an active selection the shift is passed to Roll.
  if (!Frame.Active) {
    Roll(Dx, Dy);
    return;
  }
  const TPoint centre{Frame.Width() / 2, Frame.Height() / 2};
  // Plays a mouse drag, so that snapping and TargetRect are handled by the same code as a real
  // one. The screen point is arbitrary, since just the difference counts: Dx = 2 at scale 8 is a
  // drag of 16 client pixels.
  const TPoint screen{1000, 1000};
  Frame.MouseDown(ssLeft, centre, screen);
  Frame.MouseMove(ssLeft, TPoint{centre.X + Dx * Scale, centre.Y + Dy * Scale},
                  TPoint{screen.X + Dx * Scale, screen.Y + Dy * Scale});
  Frame.MouseUp(ssLeft, centre);
}

void TibDrawBox::DetachSelection() {
  if (!HasImage()) return;
  const int iw = GetImage()->Width();
  // With the source beside the image, the next apply writes the floating pixels without clearing
  // the place they were lifted from.
  SourceRect = TRect{iw, 0, iw + FloatImage->Width(), FloatImage->Height()};
  Frame.SetBounds(ImageRectToClient(TargetRect));
}

void TibDrawBox::SetImageTransparency(bool Value) {
  if (Value == ImageTransparency) return;
  ImageTransparency = Value;
  // The two options exclude each other: switching one on switches the other off, though both can
  // be off. SetBlendImages does the same the other way round.
  if (Value) BlendImages = false;
  if (Frame.Visible) Invalidate();
}

void TibDrawBox::SetBlendImages(bool Value) {
  if (Value == BlendImages) return;
  BlendImages = Value;
  if (Value) ImageTransparency = false;
  if (Frame.Visible) Invalidate();
}

void TibDrawBox::SetResampleFilter(uint8_t Value) {
  if (Value == ResampleFilter) return;
  ResampleFilter = Value;
  if (Frame.Visible) Invalidate();
}

// ---- Display of the floating selection ----

// The selection is shown as applying it would leave the image: the apply kernel runs on a copy
// of the part of the image that the source and target touch, and that part is drawn, so what
// is shown and what apply writes cannot differ.
void TibDrawBox::PaintFloat() {
  if (!HasImage() || CurrentLayerHidden()) return;
  const TRect imageRect{0, 0, GetImage()->Width(), GetImage()->Height()};
  const TRect target = ClientRectToImage(Frame.BoundsRect);
  // The region to redraw is the target plus, if the source is vacated, the box around both, so the
  // cleared source is shown in the same pass.
  TRect region = Intersect(target, imageRect);
  const bool vacate = !CopyDrag && SourceRect.Left < GetImage()->Width();
  if (vacate) {
    const TRect s = Intersect(SourceRect, imageRect);
    if (!s.IsEmpty())
      region = region.IsEmpty() ? s
                                : TRect{std::min(region.Left, s.Left), std::min(region.Top, s.Top),
                                        std::max(region.Right, s.Right),
                                        std::max(region.Bottom, s.Bottom)};
  }
  // Only what the window shows.
  const TRect visible = ClientRectToImage(TRect{0, 0, BackBuffer->Width() + Scale, BackBuffer->Height() + Scale});
  // The visible rect was widened by one Scale, so an image pixel cut by the window's edge is
  // included. Working on the visible part keeps the copy small at high zoom.
  region = Intersect(region, visible);
  if (region.IsEmpty()) return;
  auto part = CopyPart(*GetImage(), region);
  std::unique_ptr<TBitmap> partMask = EditedMask() ? CopyPart(*EditedMask(), region) : nullptr;
  const int filter = target.Width() > PlainDisplayLimit || target.Height() > PlainDisplayLimit
                         ? 0 : ResampleFilter;
  // The kernels free the coverage of placed text: it is kept for the apply.
  std::unique_ptr<TBitmap> keep;
  // Both kernels reset WorkBitmap at their end, so the display works with a stand-by copy. Without
  // it the first repaint would lose the coverage that the later apply needs.
  if (WorkBitmap) {
    keep = std::make_unique<TBitmap>();
    keep->Assign(WorkBitmap.get());
  }
  // The kernels expect rects relative to their target: with region.Left = 10, a source at 12
  // becomes 2. Negative values are fine, as the kernels clip.
  const TRect s = Offset(SourceRect, -region.Left, -region.Top);
  const TRect t = Offset(target, -region.Left, -region.Top);
  if (Is32())
    ApplyFloat32(*part, partMask.get(), s, t, filter);
  else
    ApplyFloatIndexed(*part, partMask.get(), s, t, filter);
  WorkBitmap = std::move(keep);
  PaintRegion(*part, partMask.get(), region);
  if (PreviewBitmap) {
    PreviewRegion(*part, partMask.get(), region);
    PreviewFlush();
  }
}

bool TibDrawBox::CurrentLayerHidden() const {
  if (!Layers) return false;
  // A layer index without a layer counts as shown.
  const TIconLayer* layer = Layers->GetLayer(LayerIndex);
  return layer && layer->Hidden;
}

uint32_t TibDrawBox::ShownPixel32(uint32_t Value, int X, int Y) const {
  // With fewer than two layers the pixel stands for itself. Otherwise the layers supply the shown
  // pixel, with Value passed for the current layer, so unsaved changes appear between the other
  // layers.
  if (!Layers || Layers->Count() < 2) return Value;
  return Layers->PixelWithSubstitute(X, Y, Value, clNone, LayerIndex);
}

void TibDrawBox::PaintRegion(const TBitmap& image, const TBitmap* mask, const TRect& region,
                             const TBitmap* coverage) {
  const int S = Scale;
  const bool pattern = TransparencyStyle != 0 && PatternBuffer;
  const uint32_t back = SwapRedBlue24(ColorToRGB(TransparencyColor));
  const int sw = Screen.width(), sh = Screen.height();
  const bool is32 = image.PixelFormat() == pf32bit;
  for (int py = region.Top; py < region.Bottom; ++py)
    for (int px = region.Left; px < region.Right; ++px) {
      const int ix = px - region.Left, iy = py - region.Top;
      // A pixel with coverage 0 is skipped, and the screen keeps what it has there.
      if (coverage && coverage->ScanLine(iy)[ix] == 0) continue;
      const TPoint c = ImageToClient(TPoint{px, py});
      // Each image pixel becomes a cell of Scale by Scale client pixels, clipped to the screen
      // image so that the writes below stay inside it.
      const TRect cell = Intersect(TRect{c.X, c.Y, c.X + S, c.Y + S}, TRect{0, 0, sw, sh});
      if (cell.IsEmpty()) continue;
      const uint32_t v = is32 ? ShownPixel32(image.RawPixel(ix, iy), px, py)
                              : SwapRedBlue24(image.PixelColor(ix, iy));
      // Non-32-bit pixels are shown as icons are drawn, with AND then XOR. A white mask keeps the
      // background and the colour is XORed onto it: black leaves green 0x00FF00 as it is, white
      // turns it into 0xFF00FF. A black mask clears the background, so the colour shows.
      const uint32_t andv = !is32 && MaskWhite(mask, ix, iy) ? 0xFFFFFF : 0;
      for (int y = cell.Top; y < cell.Bottom; ++y) {
        uint32_t* d = reinterpret_cast<uint32_t*>(Screen.scanLine(y));
        const uint32_t* p = pattern ? reinterpret_cast<const uint32_t*>(PatternBuffer->ScanLine(y)) : nullptr;
        for (int x = cell.Left; x < cell.Right; ++x) {
          const uint32_t under = (p ? p[x] : back) & 0xFFFFFF;
          const uint32_t out = !is32 ? (under & andv) ^ v
                               : (v >> 24) == 255 ? v
                                                  : FlattenPixel32(v, SwapRedBlue24(under));
          d[x] = out | 0xFF000000u;
        }
      }
    }
  // The cells have overwritten the grid in this region, so it is drawn again on top.
  if (GridVisible())
    GridLines([&](int y) { return reinterpret_cast<uint32_t*>(Screen.scanLine(y)); }, sw, sh, region);
  const TRect client = Intersect(ImageRectToClient(region), TRect{0, 0, sw, sh});
  if (!client.IsEmpty()) viewport()->update(client.Left, client.Top, client.Width() + 1, client.Height() + 1);
}

void TibDrawBox::PreviewRegion(const TBitmap& image, const TBitmap* mask, const TRect& region,
                               const TBitmap* coverage) {
  if (!PreviewBitmap || !PreviewBack || !PreviewBase) return;
  TBitmap& preview = *PreviewBitmap;
  // Starts from the base picture, so the traces of the last preview disappear. The raw copy needs
  // equal formats as well as the equal sizes tested here.
  if (PreviewBase->Width() == preview.Width() && PreviewBase->Height() == preview.Height())
    CopyRaw(*PreviewBase, preview, TRect{0, 0, preview.Width(), preview.Height()}, 0, 0);
  const bool is32 = image.PixelFormat() == pf32bit;
  for (int py = std::max(region.Top, 0); py < std::min(region.Bottom, preview.Height()); ++py)
    for (int px = std::max(region.Left, 0); px < std::min(region.Right, preview.Width()); ++px) {
      const int ix = px - region.Left, iy = py - region.Top;
      if (coverage && coverage->ScanLine(iy)[ix] == 0) continue;
      // Pixels beyond the backdrop are composed over black.
      const TColor under = px < PreviewBack->Width() && py < PreviewBack->Height()
                               ? PreviewBack->PixelColor(px, py) : 0;
      TColor out;
      if (is32) {
        out = BlendColor(ShownPixel32(image.RawPixel(ix, iy), px, py), under);
      } else {
        const TColor colour = image.PixelColor(ix, iy);
        // The same AND and XOR rule as in PaintRegion: under a white mask, black shows the
        // backdrop and white inverts it.
        out = MaskWhite(mask, ix, iy) ? (under ^ colour) & 0xFFFFFF : colour;
      }
      preview.SetRawPixel(px, py, preview.ColorToRaw(out));
    }
}

void TibDrawBox::SetPreviewBitmap(TBitmap* Bitmap) {
  // The bitmap is not owned and has to stay alive until another one or null is set. The backdrop
  // and base belong to the box: they are created empty here when missing, and freed with null.
  PreviewBitmap = Bitmap;
  if (Bitmap) {
    if (!PreviewBack) PreviewBack = std::make_unique<TBitmap>(0, 0, pf24bit);
    if (!PreviewBase) PreviewBase = std::make_unique<TBitmap>(0, 0, pf24bit);
  } else {
    PreviewBack.reset();
    PreviewBase.reset();
  }
}

void TibDrawBox::SetPreviewControl(QWidget* Control) { PreviewControl = Control; }

void TibDrawBox::PreviewVacate(TBitmap* Bitmap, const TRect& Source, bool Vacate) {
  if (!Bitmap || !Vacate || !PreviewBack) return;
  const TRect r = Intersect(Source, TRect{0, 0, Bitmap->Width(), Bitmap->Height()});
  for (int y = r.Top; y < r.Bottom; ++y)
    for (int x = r.Left; x < r.Right; ++x) {
      const TColor back = x < PreviewBack->Width() && y < PreviewBack->Height()
                              ? PreviewBack->PixelColor(x, y) : 0;
      // Shows what clearing with colour B will look like: the backdrop for transparent, its
      // inverse for inverted, otherwise the colour itself.
      const TColor c = ColorB == ColorTransparent ? back
                       : ColorB == ColorInverted  ? back ^ 0xFFFFFF
                                                  : static_cast<TColor>(ColorB) & 0xFFFFFF;
      Bitmap->SetRawPixel(x, y, Bitmap->ColorToRaw(c));
    }
}

void TibDrawBox::PreviewBlendPixel(TPoint P, uint32_t Argb) {
  if (!PreviewBitmap || !PreviewBack || P.X < 0 || P.Y < 0 || P.X >= PreviewBitmap->Width() ||
      P.Y >= PreviewBitmap->Height())
    return;
  const TColor back = P.X < PreviewBack->Width() && P.Y < PreviewBack->Height()
                          ? PreviewBack->PixelColor(P.X, P.Y) : 0;
  // Blends over the backdrop and not over the pixel already in the preview, so drawing the same
  // point twice does not make it denser.
  PreviewBitmap->SetRawPixel(P.X, P.Y, PreviewBitmap->ColorToRaw(BlendColor(Argb, back)));
}

void TibDrawBox::PreviewShape() {
  // Both bitmaps must have 24 bits, otherwise the preview is left alone.
  if (!PreviewBitmap || !PreviewBack || PreviewBitmap->PixelFormat() != pf24bit ||
      PreviewBack->PixelFormat() != pf24bit)
    return;
  // The shape is placed by the corner of SourceRect with the size of FloatImage, unscaled, and
  // WorkBitmap limits it to the covered pixels.
  PreviewRegion(*FloatImage, FloatMask.get(),
                TRect{SourceRect.Left, SourceRect.Top, SourceRect.Left + FloatImage->Width(),
                      SourceRect.Top + FloatImage->Height()},
                WorkBitmap.get());
  PreviewFlush();
}

void TibDrawBox::PreviewFlush() {
  if (PreviewControl) PreviewControl->update();
}

// The four variants share one routine: PaintFloat picks the kernel by Is32, and PaintRegion
// chooses between pattern and plain colour for the background.
void TibDrawBox::PaintFloatPlain() { PaintFloat(); }
void TibDrawBox::PaintFloatPattern() { PaintFloat(); }
void TibDrawBox::PaintFloatPlain32() { PaintFloat(); }
void TibDrawBox::PaintFloatPattern32() { PaintFloat(); }
