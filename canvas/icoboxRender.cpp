// The back buffer: background, the zoomed image over its transparency display, the image frame
// and the grids; the cell painters that write into the window image.
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "canvas/icobox.h"
#include "platform/Canvas.h"
#include "platform/Colors.h"
#include "platform/Graphics.h"
#include "raster/BitmapAccess.h"
#include "raster/ColorMath.h"
#include "raster/Compose.h"

namespace {

// Rects that do not overlap give a result with Right below Left or Bottom below Top; it is not
// normalised to zero.
TRect Intersect(const TRect& a, const TRect& b) {
  return TRect{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
               std::min(a.Bottom, b.Bottom)};
}

// Resolves the colour and swaps it into the bitmap's channel order: 0x0000FF, red as a TColor,
// becomes 0xFF0000.
uint32_t ToPixel(TColor c) { return SwapRedBlue24(ColorToRGB(c)); }

// Valid for 32-bit bitmaps only, since it addresses a row as whole 32-bit pixels.
uint32_t* Row(TBitmap& b, int y) { return reinterpret_cast<uint32_t*>(b.ScanLine(y)); }

// In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int Round(double v) { return static_cast<int>(std::nearbyint(v)); }

}  // namespace

// Fills the part of R inside the bitmap with the transparency pattern. The phase counts from the
// unclipped corner of R, so clipping does not shift the pattern.
void TibDrawBox::DrawTransparency(TBitmap& Bitmap, const TRect& R, int PhaseY, int PhaseX) const {
  const TRect r = Intersect(R, TRect{0, 0, Bitmap.Width(), Bitmap.Height()});
  if (r.IsEmpty()) return;
  // The pattern's origin is the rect's corner moved by the phase; the fills count their
  // origin from the clipped rect.
  const int originX = R.Left + PhaseX, originY = R.Top + PhaseY;
  const int style = TransparencyStyle;
  const int period = style == 2 ? 8 : 16;
  // The shortcut needs an origin at or before the clipped corner, so that the remainder below is
  // never negative, and a rect taller than one period, or copying would gain nothing.
  if ((style == 1 || style == 2 || style == 10) && Bitmap.PixelFormat() == pf32bit &&
      r.Height() > period && r.Top >= originY && r.Left >= originX) {
    // A checkerboard repeats every two cells down: one period is filled and copied.
    TBitmap strip(r.Width(), period, pf32bit);
    // Row 0 of the strip is the pattern's origin row and column 0 is r.Left. With originY 5 and a
    // period of 16, row 25 copies strip row 4.
    bmpFillPattern(strip, TRect{0, 0, r.Width(), period}, style, TransparencyColor,
                   TransparencyColor2, originX - r.Left, 0);
    for (int y = r.Top; y < r.Bottom; ++y)
      std::memcpy(Row(Bitmap, y) + r.Left, Row(strip, (y - originY) % period), r.Width() * 4);
    return;
  }
  bmpFillPattern(Bitmap, r, style, TransparencyColor, TransparencyColor2, originX + r.Left,
                 originY + r.Top);
}

void TibDrawBox::FillTransparencyRect(const TRect& R) { DrawTransparency(*BackBuffer, R, 0, 0); }

// Decides whether overlay lines are dotted. A 32 by 32 image is still small at scale 3, where 3 *
// 64 is exactly 192, and large at scale 4, where it is 256. The 64-bit type keeps the area product
// from overflowing.
bool TibDrawBox::LargeOverlay() const {
  const int64_t w = ViewImage->Width(), h = ViewImage->Height();
  return w * h * Scale > 4096 || Scale * (w + h) > 192;
}

void TibDrawBox::HLine(TBitmap& b, int x, int y, int len, TColor c, bool dotted,
                       TColor gap) const {
  if (y < 0 || y >= b.Height()) return;
  const int from = std::max(x, 0), to = std::min(x + len, b.Width());
  uint32_t* row = Row(b, y);
  const uint32_t on = ToPixel(c), off = ToPixel(gap);
  // Dots count from the unclipped x, so they stay fixed to the line when its start is cut off:
  // from x = -3, column 0 is the fourth pixel and gets the gap colour.
  for (int i = from; i < to; ++i) row[i] = (!dotted || ((i - x) & 1) == 0) ? on : off;
}

void TibDrawBox::VLine(TBitmap& b, int x, int y, int len, TColor c, bool dotted,
                       TColor gap) const {
  if (x < 0 || x >= b.Width()) return;
  const int from = std::max(y, 0), to = std::min(y + len, b.Height());
  const uint32_t on = ToPixel(c), off = ToPixel(gap);
  // Same rule as in HLine, counted from the unclipped y.
  for (int i = from; i < to; ++i) Row(b, i)[x] = (!dotted || ((i - y) & 1) == 0) ? on : off;
}

// Composes the back buffer in layers: background, zoomed image, frame, then the grids. The image
// part either blends over the pattern or copies ViewImage enlarged.
void TibDrawBox::RebuildBackBuffer() {
  // Cleared before the early returns, so a box with nothing to draw does not stay dirty.
  Dirty = false;
  if (!SubIcon && !HasImage()) return;
  TBitmap& bb = *BackBuffer;
  const int cw = bb.Width(), ch = bb.Height();
  if (cw == 0 || ch == 0) return;
  const int W = ViewImage->Width(), H = ViewImage->Height(), S = Scale;
  // Client position of the image's top left corner, which is negative when that corner is scrolled
  // out of sight.
  const int X0 = HorzOffset() + OriginX, Y0 = VertOffset() + OriginY;
  const TRect area{X0, Y0, X0 + W * S, Y0 + H * S};
  const TRect clip = Intersect(area, TRect{0, 0, cw, ch});
  // The background is skipped when image and frame hide it. The frame takes two pixels at the left
  // and top and three at the right and bottom, as DrawImageFrame adds a line there.
  if (area.Left > 2 || area.Top > 2 || area.Right < cw - 3 || area.Bottom < ch - 3)
    bmpFillRect32(bb, ToPixel(Color), TRect{0, 0, cw, ch});
  // Until ViewImage and the image have the same size, ViewImage is shown by the plain copy below.
  const bool image = HasImage() && W == GetImage()->Width() && H == GetImage()->Height();
  if (!clip.IsEmpty()) {
    std::vector<int> column(clip.Width());
    // Image column for each visible screen column, divided once and not per pixel: with X0 at -20
    // and a scale of 8, screen column 0 shows image column 2.
    for (int x = clip.Left; x < clip.Right; ++x) column[x - clip.Left] = (x - X0) / S;
    if (TransparencyStyle != 0 && image) {
      if (!PatternBuffer) PatternBuffer = std::make_unique<TBitmap>(0, 0, pf32bit);
      if (PatternBuffer->Width() != cw || PatternBuffer->Height() != ch)
        PatternBuffer->SetSize(cw, ch);
      TBitmap& pb = *PatternBuffer;
      // Styles without a pattern keep what the area showed; a pattern is drawn again only
      // when it or the area moved or changed.
      const int style = TransparencyStyle;
      const bool patterned = (style >= 1 && style <= 6) || style == 10;
      // Holds what the drawn pattern depends on: style, colours, position, clip and buffer size. A
      // new input to the pattern must be added here, or an outdated pattern stays.
      const std::vector<int> key{style, int(TransparencyColor), int(TransparencyColor2), X0, Y0,
                                 clip.Left, clip.Top, clip.Right, clip.Bottom, cw, ch};
      if (!patterned || key != PatternKey) {
        if (!patterned)
          for (int y = clip.Top; y < clip.Bottom; ++y)
            std::memcpy(Row(pb, y) + clip.Left, Row(bb, y) + clip.Left, clip.Width() * 4);
        DrawTransparency(pb, clip, Y0 - clip.Top, X0 - clip.Left);
        // Cleared for styles without a pattern, because they overwrite the buffer; a later return
        // to the same pattern must not find its old key.
        PatternKey = patterned ? key : std::vector<int>{};
        // Which pattern rows repeat the row above, found once per drawn pattern.
        PatternRowRepeats.assign(size_t(ch), false);
        const size_t bytes = size_t(clip.Width()) * 4;
        // Starts at the second row, since the first has none above it in the clip.
        for (int y = clip.Top + 1; y < clip.Bottom; ++y)
          PatternRowRepeats[size_t(y)] =
              std::memcmp(Row(pb, y) + clip.Left, Row(pb, y - 1) + clip.Left, bytes) == 0;
      }
      const bool is32 = GetImage()->PixelFormat() == pf32bit;
      // The patterns have two colours: each visible pixel is blended over both once per
      // image row, and the zoomed cells pick the one under them.
      const uint32_t c1 = SwapRedBlue24(ColorToRGB(TransparencyColor));
      const uint32_t c2 = SwapRedBlue24(ColorToRGB(TransparencyColor2));
      const int firstSx = column.front(), lastSx = column.back();
      // Sized for the visible image columns only, hence the index sx - firstSx.
      std::vector<uint32_t> over1(lastSx - firstSx + 1), over2(lastSx - firstSx + 1);
      int lastSy = -1;
      const size_t rowBytes = size_t(clip.Width()) * 4;
      for (int y = clip.Top; y < clip.Bottom; ++y) {
        const int sy = (y - Y0) / S;
        const uint32_t* p = Row(pb, y) + clip.Left;
        uint32_t* d = Row(bb, y) + clip.Left;
        // A row of the same image row over the same pattern row as the one above repeats it.
        if (y > clip.Top && (y - 1 - Y0) / S == sy && PatternRowRepeats[size_t(y)]) {
          // The row above is already finished in the back buffer, so it can be copied whole. The
          // first row is excluded because what lies above it is not part of this pass.
          std::memcpy(d, Row(bb, y - 1) + clip.Left, rowBytes);
          continue;
        }
        if (is32) {
          // With layers, their composition without a background.
          const TBitmap& source = Layers && LayerComposite && LayerComposite->Width() == W
                                      ? *LayerComposite : *GetImage();
          const uint32_t* s = Row(const_cast<TBitmap&>(source), sy);
          // At scale 16 the blend runs once for the 16 screen rows of an image row. The colours
          // are swapped back because FlattenPixel32 takes its background in TColor order.
          if (sy != lastSy) {
            lastSy = sy;
            for (int sx = firstSx; sx <= lastSx; ++sx) {
              over1[sx - firstSx] = FlattenPixel32(s[sx], SwapRedBlue24(c1)) & 0xFFFFFF;
              over2[sx - firstSx] = FlattenPixel32(s[sx], SwapRedBlue24(c2)) & 0xFFFFFF;
            }
          }
          for (int i = 0; i < clip.Width(); ++i) {
            const int sx = column[i];
            const uint32_t v = s[sx];
            const uint32_t a = v >> 24;
            const uint32_t under = p[i] & 0xFFFFFF;
            // Alpha 0 shows the pattern and 255 the pixel itself. Between them the blend prepared
            // for the pattern colour below is used; a background that is neither colour, as with
            // styles without a pattern, is blended on the spot.
            d[i] = a == 0     ? p[i]
                   : a == 255 ? v
                   : under == c1 ? over1[sx - firstSx]
                   : under == c2 ? over2[sx - firstSx]
                                 : FlattenPixel32(v, SwapRedBlue24(under));
          }
        } else {
          const uint32_t* andv = &DisplayAnd[size_t(sy) * W];
          const uint32_t* xorv = &DisplayXor[size_t(sy) * W];
          // AND 0 shows the XOR colour, AND 0xFFFFFF with XOR 0 shows the pattern, and with XOR
          // 0xFFFFFF it shows the pattern inverted: 0xC0C0C0 becomes 0x3F3F3F.
          for (int i = 0; i < clip.Width(); ++i)
            d[i] = (p[i] & andv[column[i]]) ^ xorv[column[i]];
        }
      }
    } else {
      int lastSy = -1;
      for (int y = clip.Top; y < clip.Bottom; ++y) {
        const int sy = (y - Y0) / S;
        uint32_t* d = Row(bb, y) + clip.Left;
        // Screen rows of one image row are identical here, so just the first is expanded and the
        // rest are copied.
        if (sy == lastSy) {
          std::memcpy(d, Row(bb, y - 1) + clip.Left, clip.Width() * 4);
          continue;
        }
        lastSy = sy;
        const uint32_t* s = Row(*ViewImage, sy);
        // At scale 1 the visible columns are consecutive, so one copy replaces the lookup.
        if (S == 1)
          std::memcpy(d, s + column[0], clip.Width() * 4);
        else
          for (int i = 0; i < clip.Width(); ++i) d[i] = s[column[i]];
      }
    }
  }
  // The overlays must follow the image, which would paint over them; among themselves, later ones
  // cover earlier ones.
  DrawImageFrame();
  DrawPixelGrid();
  if (PerspectiveGrid) DrawPerspectiveGrid();
  if (LargeGrid) DrawLargeGrid();
  if (CenterLines) DrawCenterLines();
}

void TibDrawBox::DrawImageFrame() {
  const int W = ViewImage->Width(), H = ViewImage->Height();
  const int X0 = HorzOffset() + OriginX, Y0 = VertOffset() + OriginY;
  // Lies two pixels outside the image on each side, so the bevel covers no image pixel.
  const TRect R{X0 - 2, Y0 - 2, X0 + W * Scale + 2, Y0 + H * Scale + 2};
  TColor topLeft = ColorToRGB(clBtnHighlight);
  // A white highlight would vanish on a white background, so it is mixed with the button face
  // colour.
  if (ColorToRGB(Color) == 0xFFFFFF && topLeft == 0xFFFFFF)
    topLeft = MixColors(clBtnFace, 0xFFFFFF);
  TCanvas& canvas = *BackBuffer->Canvas();
  // Frame3D works on a copy, so R still gives the outer edge for the lines below.
  TRect r = R;
  Frame3D(canvas, r, topLeft, ColorToRGB(clBtnShadow), 2);
  canvas.Pen.Style = psSolid;
  canvas.Pen.Width = 1;
  canvas.Pen.Color = ColorToRGB(clWindowFrame);
  canvas.MoveTo(R.Left, R.Bottom);
  canvas.LineTo(R.Right, R.Bottom);
  canvas.LineTo(R.Right, R.Top);
}

// Draws the lines around the given cells into any 32-bit target, reached through row(y). Cells are
// image coordinates; lines outside width and height are left out.
void TibDrawBox::GridLines(const std::function<uint32_t*(int)>& row, int width, int height,
                           const TRect& cells) {
  const int S = Scale;
  const int X0 = HorzOffset() + OriginX, Y0 = VertOffset() + OriginY;
  const bool patterned = GridPatternH != nullptr;
  const int top = Y0 + cells.Top * S, left = X0 + cells.Left * S;
  const int tall = cells.Height() * S, wide = cells.Width() * S;
  // The visible part of the pattern column and row, both phases.
  auto patternAt = [&](TBitmap* pattern, bool vertical, int i) -> uint32_t {
    if (!pattern || pattern->Empty()) return ToPixel(ColorGrid);
    const int n = vertical ? pattern->Height() : pattern->Width();
    // Past the end of the pattern its last pixel is repeated.
    const int k = std::clamp(i, 0, n - 1);
    return SwapRedBlue24(vertical ? pattern->PixelColor(0, k) : pattern->PixelColor(k, 0));
  };
  // Visible range counted from the first line pixel: with top -30, tall 100 and height 50 it runs
  // from 30 to 80. The push_back order below relies on it, as the lists start at vFrom and hFrom.
  const int vFrom = std::max(0, -top), vTo = std::min(tall, height - top);
  const int hFrom = std::max(0, -left), hTo = std::min(wide, width - left);
  std::vector<uint32_t> vPat[2], hPat[2];
  if (patterned)
    for (int phase = 0; phase < 2; ++phase) {
      for (int r = vFrom; r < vTo; ++r) vPat[phase].push_back(patternAt(GridPatternV, true, r + phase));
      for (int c = hFrom; c < hTo; ++c) hPat[phase].push_back(patternAt(GridPatternH, false, c + phase));
    }
  const uint32_t solid = ToPixel(ColorGrid);
  // The right edge is included, because n cells have n + 1 lines.
  for (int k = cells.Left; k <= cells.Right; ++k) {
    const int x = X0 + k * S;
    if (x < 0 || x >= width) continue;
    // Even lines read the pattern one pixel further on, so neighbouring lines alternate.
    const int phase = (k % 2 == 0) ? 1 : 0;
    for (int r = vFrom; r < vTo; ++r)
      row(top + r)[x] = patterned ? vPat[phase][r - vFrom] : solid;
  }
  for (int k = cells.Top; k <= cells.Bottom; ++k) {
    const int y = Y0 + k * S;
    // With no visible columns the copy length below would be zero or negative, so the line is
    // skipped.
    if (y < 0 || y >= height || hFrom >= hTo) continue;
    const int phase = (k % 2 == 0) ? 1 : 0;
    // left may be negative; hFrom is then at least -left, which brings the first write back to
    // column 0.
    uint32_t* line = row(y) + left;
    if (patterned)
      std::memcpy(line + hFrom, hPat[phase].data(), (hTo - hFrom) * 4);
    else
      std::fill(line + hFrom, line + hTo, solid);
  }
}

void TibDrawBox::DrawPixelGrid() {
  if (!ShowGrid) return;
  // A patterned grid needs a scale of 4 and a plain one 3; below that no grid is drawn.
  if (GridPatternH ? Scale < 4 : Scale < 3) return;
  TBitmap& b = *BackBuffer;
  GridLines([&](int y) { return Row(b, y); }, b.Width(), b.Height(),
            TRect{0, 0, ViewImage->Width(), ViewImage->Height()});
}

void TibDrawBox::DrawPixelGridRect(const TRect& R) {
  if (!GridVisible()) return;
  TBitmap& b = *BackBuffer;
  GridLines([&](int y) { return Row(b, y); }, b.Width(), b.Height(), R);
}

void TibDrawBox::DrawLargeGrid() {
  const int W = ViewImage->Width(), H = ViewImage->Height(), S = Scale;
  if (W == 0 || H == 0 || (LargeGridWidth <= 0 && LargeGridHeight <= 0)) return;
  const int X0 = HorzOffset() + OriginX, Y0 = VertOffset() + OriginY;
  const bool dotted = LargeOverlay();
  const TColor gap = ContrastColor(ColorGrid);
  // Includes the line at the left edge and the last one that fits: width 40 in steps of 16 gives
  // lines at 0, 16 and 32. A step of zero or less turns this direction off and avoids dividing by
  // it.
  if (LargeGridWidth > 0)
    for (int g = 0; g <= W / LargeGridWidth; ++g)
      VLine(*BackBuffer, X0 + g * S * LargeGridWidth, Y0, H * S, ColorGrid, dotted, gap);
  if (LargeGridHeight > 0)
    for (int g = 0; g <= H / LargeGridHeight; ++g)
      HLine(*BackBuffer, X0, Y0 + g * S * LargeGridHeight, W * S, ColorGrid, dotted, gap);
}

void TibDrawBox::DrawCenterLines() {
  const int W = ViewImage->Width(), H = ViewImage->Height(), S = Scale;
  if (W == 0 || H == 0) return;
  const int X0 = HorzOffset() + OriginX, Y0 = VertOffset() + OriginY;
  const bool dotted = LargeOverlay();
  // Lines at one, two and three quarters: 32 pixels at scale 10 give 80, 160 and 240. Multiplying
  // by i before dividing leaves a single rounding.
  for (int i = 1; i <= 3; ++i) {
    VLine(*BackBuffer, X0 + Round(i * double(S) * W / 4), Y0, H * S, ColorGrid, dotted, 0x0000FF);
    HLine(*BackBuffer, X0, Y0 + Round(i * double(S) * H / 4), W * S, ColorGrid, dotted, 0x0000FF);
  }
}

// Draws a fan of lines that meet in one point, (A, B) in image pixels, crossed by evenly spaced
// verticals.
void TibDrawBox::DrawPerspectiveGrid() {
  const int W = ViewImage->Width(), H = ViewImage->Height();
  // The division is whole-numbered: 159 by 32 gives 4 and is drawn, 160 by 32 gives 5 and is not.
  if (W == 0 || H == 0 || W / H > 4) return;
  const double s = Scale;
  const int X0 = HorzOffset() + OriginX, Y0 = VertOffset() + OriginY;
  TCanvas& canvas = *BackBuffer->Canvas();
  canvas.Pen.Color = ColorToRGB(ColorGrid);
  canvas.Pen.Width = 1;
  canvas.Pen.Style = LargeOverlay() ? psDot : psSolid;
  canvas.Brush.Style = bsSolid;
  canvas.Brush.Color = ContrastColor(ColorGrid);
  // The meeting point scales with the height: for H = 100 it is A = 440 and B = -7.
  const double A = Round(H * 4.4), B = Round(H * -0.066);
  const double a0 = std::atan(-0.015), a1 = std::atan(0.3135294117647059);
  // Low images get fewer lines, about one per four screen pixels: a height of 20 gives 5. Zero
  // skips the loop and the division by n.
  const int n = s * H < 32 ? Round(s * H / 4) : 8;
  const int right = X0 + int(W * s), bottom = Y0 + int(H * s);
  if (n > 0) {
    // The angle is divided evenly, not the slope, so t is taken anew for each line.
    const double step = (a1 - a0) / n;
    for (int i = 1; i <= n; ++i) {
      const double t = std::tan(a0 + i * step);
      // A line follows y = (A - x) * t + B; ys is its height at the left edge, x = 0, and ye at
      // the right edge, x = W.
      int ys = Y0 + Round((A * t + B) * s);
      const int ye = Y0 + Round(((A - W) * t + B) * s);
      int xs = X0;
      if (ys > bottom) {
        ys = bottom;
        // Solves the line for y = H when it starts below the image. For H = 100 and t = 0.3135, x
        // is 440 - 107 / 0.3135, about 99; a narrower image skips the line. t is positive here,
        // since ys could not pass the bottom otherwise.
        xs = X0 + Round((A - (H - B) / t) * s);
        if (xs > right) continue;
      }
      canvas.MoveTo(xs, ys);
      canvas.LineTo(right, ye);
    }
  }
  // m is the number of sections, so m - 1 lines are drawn: a width of 24 on screen gives 3
  // sections and 2 lines.
  const int m = s * W <= 32 ? Round(s * W / 8) : 8;
  for (int k = 1; k < m; ++k) {
    const int x = X0 + Round(k * s * W / m);
    canvas.MoveTo(x, Y0);
    canvas.LineTo(x, bottom);
  }
  // The pen belongs to the back buffer's canvas and would stay dotted for whatever draws next.
  canvas.Pen.Style = psSolid;
}

// ---- Cells in the window image ----

// One update of the viewport for all the cells a live operation drew (a region of many small
// rects costs more to build than the blit it saves).
void TibDrawBox::MarkCellsDirty(const TRect& R) {
  if (R.IsEmpty()) return;
  // An empty DirtyCells means that no update is queued. The first rect queues one, and later rects
  // merely widen the area until it runs from the event loop.
  if (DirtyCells.IsEmpty()) {
    DirtyCells = R;
    QMetaObject::invokeMethod(this, [this] {
      // Copied and cleared before the update, so a cell marked afterwards queues a new call.
      const TRect r = DirtyCells;
      DirtyCells = TRect{0, 0, 0, 0};
      viewport()->update(r.Left, r.Top, r.Width(), r.Height());
    }, Qt::QueuedConnection);
    return;
  }
  DirtyCells = TRect{std::min(DirtyCells.Left, R.Left), std::min(DirtyCells.Top, R.Top),
                     std::max(DirtyCells.Right, R.Right), std::max(DirtyCells.Bottom, R.Bottom)};
}

TRect TibDrawBox::CellRect(TPoint p, bool inset) const {
  const TPoint c = ImageToClient(p);
  TRect r{c.X, c.Y, c.X + Scale, c.Y + Scale};
  // The inset leaves the left and top pixel lines to the grid. At scale 1 it would leave nothing
  // of the cell, so it is not applied.
  if (inset && Scale >= 2) {
    ++r.Left;
    ++r.Top;
  }
  return r;
}

void TibDrawBox::FillScreenRect(const TRect& r0, uint32_t pixel) {
  // Must come first, as the clip below takes its size from Screen.
  EnsureComposed();
  const TRect r = Intersect(r0, TRect{0, 0, Screen.width(), Screen.height()});
  for (int y = r.Top; y < r.Bottom; ++y) {
    uint32_t* row = reinterpret_cast<uint32_t*>(Screen.scanLine(y));
    // The top byte is forced to opaque, because ToPixel and FlattenPixel32 results need not carry
    // it.
    std::fill(row + r.Left, row + r.Right, pixel | 0xFF000000u);
  }
  MarkCellsDirty(r);
}

// Colour decides how the cell is painted, and Value is the display colour for the plain case.
// Pseudo colours show the pattern if a style is set and RebuildBackBuffer has created its buffer.
void TibDrawBox::PaintCell(TPoint P, bool Inset, int32_t Colour, TColor Value) {
  EnsureComposed();
  const bool pseudo = Colour == ColorTransparent || Colour == ColorInverted;
  const TRect cell = CellRect(P, Inset);
  if (TransparencyStyle == 0 || !pseudo || !PatternBuffer) {
    FillScreenRect(cell, ToPixel(Value));
    return;
  }
  const TRect r = Intersect(cell, TRect{0, 0, std::min(Screen.width(), PatternBuffer->Width()),
                                        std::min(Screen.height(), PatternBuffer->Height())});
  // Inverting is an XOR with white, 0xC0C0C0 to 0x3F3F3F, and transparent an XOR with 0. This
  // matches the AND and XOR display in RebuildBackBuffer, so a later rebuild gives the same cell.
  const uint32_t flip = Colour == ColorInverted ? 0xFFFFFF : 0;
  for (int y = r.Top; y < r.Bottom; ++y) {
    const uint32_t* p = Row(*PatternBuffer, y);
    uint32_t* d = reinterpret_cast<uint32_t*>(Screen.scanLine(y));
    for (int x = r.Left; x < r.Right; ++x) d[x] = (p[x] ^ flip) | 0xFF000000u;
  }
  MarkCellsDirty(r);
}

void TibDrawBox::PaintCellArgb(TPoint P, bool Inset, uint32_t Argb) {
  EnsureComposed();
  const TRect cell = CellRect(P, Inset);
  // Style 0 has no pattern, so the pixel is blended over the plain transparency colour.
  if (TransparencyStyle == 0)
    FillScreenRect(cell, FlattenPixel32(Argb, ColorToRGB(TransparencyColor)));
  else
    FillCellArgb(cell, Argb, 0, 0);
}

void TibDrawBox::FillCellArgb(const TRect& R, uint32_t Argb, int PhaseY, int PhaseX) {
  // The pattern is the one of the back buffer at the same place: it is anchored at the image
  // corner already, so the phase is implied.
  (void)PhaseY;
  (void)PhaseX;
  const uint32_t a = Argb >> 24;
  // An opaque colour hides the pattern, and without a buffer there is none to read; both cases
  // fill with a single colour.
  if (a == 255 || !PatternBuffer) {
    FillScreenRect(R, a == 255 ? Argb : FlattenPixel32(Argb, ColorToRGB(TransparencyColor)));
    return;
  }
  const TRect r = Intersect(R, TRect{0, 0, std::min(Screen.width(), PatternBuffer->Width()),
                                     std::min(Screen.height(), PatternBuffer->Height())});
  for (int y = r.Top; y < r.Bottom; ++y) {
    const uint32_t* p = Row(*PatternBuffer, y);
    uint32_t* d = reinterpret_cast<uint32_t*>(Screen.scanLine(y));
    // Alpha 0 copies the pattern and other values blend over it pixel by pixel, with the
    // background swapped into TColor order for FlattenPixel32.
    for (int x = r.Left; x < r.Right; ++x)
      d[x] = (a == 0 ? p[x] : FlattenPixel32(Argb, SwapRedBlue24(p[x]))) | 0xFF000000u;
  }
  MarkCellsDirty(r);
}

void TibDrawBox::FillTransparencyBitmap(TBitmap& Bitmap) const {
  if (Bitmap.Empty()) return;
  DrawTransparency(Bitmap, TRect{0, 0, Bitmap.Width(), Bitmap.Height()}, 0, 0);
}

void TibDrawBox::FillTransparencyDC(const TRect& R, int PhaseY, int PhaseX) {
  EnsureComposed();
  const TRect r = Intersect(R, TRect{0, 0, Screen.width(), Screen.height()});
  if (r.IsEmpty()) return;
  // Has the full size of R, not the clipped one, so the phase still counts from R's own corner;
  // the copy below skips the hidden part.
  TBitmap scratch(R.Width(), R.Height(), pf32bit);
  DrawTransparency(scratch, TRect{0, 0, R.Width(), R.Height()}, PhaseY, PhaseX);
  for (int y = r.Top; y < r.Bottom; ++y) {
    const uint32_t* s = Row(scratch, y - R.Top) + (r.Left - R.Left);
    uint32_t* d = reinterpret_cast<uint32_t*>(Screen.scanLine(y));
    for (int x = 0; x < r.Width(); ++x) d[r.Left + x] = s[x] | 0xFF000000u;
  }
  MarkCellsDirty(r);
}

// Takes a live cell back by copying from the back buffer. This works because the cell painters
// write to Screen and leave the back buffer as composed.
void TibDrawBox::RestoreCell(TPoint P, bool Inset) {
  EnsureComposed();
  // The two pictures may differ in size, so the copy is limited to what both have.
  const int w = std::min(Screen.width(), BackBuffer->Width());
  const int h = std::min(Screen.height(), BackBuffer->Height());
  const TRect cell = Intersect(CellRect(P, Inset), TRect{0, 0, w, h});
  for (int y = cell.Top; y < cell.Bottom; ++y) {
    const uint32_t* s = Row(*BackBuffer, y);
    uint32_t* d = reinterpret_cast<uint32_t*>(Screen.scanLine(y));
    for (int x = cell.Left; x < cell.Right; ++x) d[x] = s[x] | 0xFF000000u;
  }
  MarkCellsDirty(cell);
}

// Restores the stroke's cells except those in Keep, and returns in Count how many were restored,
// not how many were kept.
void TibDrawBox::RestoreCells(const TListPoint* Keep, int& Count, bool Inset) {
  EnsureComposed();
  Count = 0;
  for (int i = 0; i < StrokePoints.Count(); ++i) {
    const TPoint p = StrokePoints.Get(i);
    // Keep is searched linearly, so it is consulted only until 33 cells are restored. After that
    // its cells are restored too, and a caller must be ready to paint them again.
    if (Keep && Count <= 32 && Keep->IndexOf(p) >= 0) continue;
    ++Count;
    RestoreCell(p, Inset);
  }
}

// The back buffer holds the 32-bit colours blended over the display already.
void TibDrawBox::RestoreCells32(const TListPoint* Keep, int& Count, bool Inset) {
  // Copying from the back buffer needs no colour or alpha, so the 32-bit case can share the same
  // loop.
  RestoreCells(Keep, Count, Inset);
}
