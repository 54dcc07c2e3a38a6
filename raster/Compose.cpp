/*
 * Lays 32-bit pixels with alpha, or one solid colour, over bitmaps and canvases. The destination
 * decides the arithmetic: 32-bit rows go through ComposePixel, which also works out a result
 * alpha, while 24-bit rows and pixels reached through a canvas blend each colour channel with
 * BlendChannel. The rectangle routines let Place cut the source rect to both bitmaps first and
 * then walk only the pixels that are left. DrawBitmapOnDC builds on the bitmap routines: it blends
 * or flattens in memory and then copies the finished picture to the canvas.
 */
#include "raster/Compose.h"

#include "platform/Canvas.h"
#include "platform/Colors.h"
#include "platform/Exceptions.h"
#include "platform/Graphics.h"
#include "raster/RasterInternal.h"

#include <algorithm>
#include <cstring>

namespace {

// One channel of the source s laid by alpha a over d: a * s div 255 + d - a * d div 255.
inline uint8_t BlendChannel(uint32_t a, uint32_t s, uint32_t d) {
  // The two divisions truncate separately, so they must not be merged into one. The sum stays
  // within 0..255 because the first term is at most a and the rest at most 255 - a. With a = 128,
  // s = 200, d = 100 it is 100 + 100 - 50 = 150; a = 0 gives d and a = 255 gives s.
  return static_cast<uint8_t>(a * s / 255 + d - a * d / 255);
}

// The three colour bytes of a 32-bit source pixel laid over three bytes B, G, R.
inline void BlendOver24(uint32_t s, uint8_t* d) {
  const uint32_t a = s >> 24;
  d[0] = BlendChannel(a, s & 0xFF, d[0]);
  d[1] = BlendChannel(a, (s >> 8) & 0xFF, d[1]);
  d[2] = BlendChannel(a, (s >> 16) & 0xFF, d[2]);
}

// The same over a TColor (R in the low byte).
inline TColor BlendOverColor(uint32_t s, TColor c) {
  const uint32_t a = s >> 24;
  // The source holds red in byte 2 and a TColor holds it in byte 0, so the channels are paired by
  // meaning and not by position.
  return RGB(BlendChannel(a, (s >> 16) & 0xFF, GetRValue(c)),
             BlendChannel(a, (s >> 8) & 0xFF, GetGValue(c)),
             BlendChannel(a, s & 0xFF, GetBValue(c)));
}

// Rects that do not meet give a result with Right <= Left or Bottom <= Top, so the result has to
// be tested with IsEmpty or used only as loop bounds.
TRect Intersect(const TRect& a, const TRect& b) {
  return TRect{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
               std::min(a.Bottom, b.Bottom)};
}

TRect BoundsOf(const TBitmap& b) { return Rect(0, 0, b.Width(), b.Height()); }

// The pixels of a rect placement: source pixel (u, v) of Source goes to (u + dx, v + dy).
struct Placement {
  // Lies inside the source bitmap and, once moved by (dx, dy), inside the destination, so the row
  // loops need no further bounds tests.
  TRect Source;
  int64_t dx = 0;
  int64_t dy = 0;
  bool Empty() const { return Source.IsEmpty(); }
};

// The source rect cut to the source, then to where it lands inside the destination.
Placement Place(const TBitmap& source, const TBitmap& dest, const TRect& sourceRect, int x,
                int y) {
  Placement p;
  TRect s = Intersect(sourceRect, BoundsOf(source));
  if (s.IsEmpty()) return p;
  // The offsets come from the uncut sourceRect, so that cutting its left or top edge does not move
  // the picture. With sourceRect.Left = -5 and x = 10, dx is 15 and source column 0 lands on
  // column 15. They are 64-bit because the difference of two ints may not fit an int.
  p.dx = int64_t(x) - sourceRect.Left;
  p.dy = int64_t(y) - sourceRect.Top;
  // The destination's edges are carried back into source coordinates: u + dx >= 0 becomes u >=
  // -dx, and u + dx < Width becomes u < Width - dx.
  const int64_t left = std::max<int64_t>(s.Left, -p.dx);
  const int64_t top = std::max<int64_t>(s.Top, -p.dy);
  const int64_t right = std::min<int64_t>(s.Right, dest.Width() - p.dx);
  const int64_t bottom = std::min<int64_t>(s.Bottom, dest.Height() - p.dy);
  if (right <= left || bottom <= top) return p;
  // Narrowing loses nothing here, since all four edges lie within s.
  p.Source = TRect{static_cast<int32_t>(left), static_cast<int32_t>(top),
                   static_cast<int32_t>(right), static_cast<int32_t>(bottom)};
  return p;
}

void ComposePlaced32(const TBitmap& source, TBitmap& dest, const Placement& p) {
  const int width = p.Source.Width();
  for (int v = p.Source.Top; v < p.Source.Bottom; ++v) {
    const uint8_t* s = source.ScanLine(v) + size_t(4) * p.Source.Left;
    // p.Source.Left + p.dx cannot be negative, because Place has already cut away what would land
    // left of the destination.
    uint8_t* d = dest.ScanLine(static_cast<int>(v + p.dy)) + size_t(4) * (p.Source.Left + p.dx);
    for (int i = 0; i < width; ++i)
      Store32(d + 4 * i, ComposePixelRect(Load32(s + 4 * i), Load32(d + 4 * i)));
  }
}

// Byte offset of pixel (x, y) of a 32-bit bitmap in its buffer when the whole pixel lies in it.
inline bool PixelOffset32(const TBitmap& b, int64_t x, int64_t y, int64_t& offset) {
  // Rows are stored bottom-up, so the last row comes first in the buffer. With height 10 and
  // stride 40, pixel (2, 9) is at offset 8 and pixel (2, 0) at 9 * 40 + 8 = 368.
  offset = (int64_t(b.Height()) - 1 - y) * b.Stride() + 4 * x;
  return offset >= 0 && offset + 4 <= b.BufferSize();
}

}  // namespace

// ---- Bitmaps and rectangles ----

void bmpAlphaCompose32(const TBitmap& source, TBitmap& dest) {
  if (!Is32(source) || !Is32(dest)) return;
  // Only the part common to both sizes is touched; the rest of a larger destination keeps its
  // pixels.
  const int w = std::min(source.Width(), dest.Width());
  const int h = std::min(source.Height(), dest.Height());
  for (int y = 0; y < h; ++y) {
    const uint8_t* s = source.ScanLine(y);
    uint8_t* d = dest.ScanLine(y);
    for (int x = 0; x < w; ++x)
      Store32(d + 4 * x, ComposePixel(Load32(s + 4 * x), Load32(d + 4 * x)));
  }
}

void bmpAlphaDraw(const TBitmap& source, TBitmap& dest) {
  if (!Is32(source)) return;
  if (Is32(dest)) {
    bmpAlphaCompose32(source, dest);
    return;
  }
  const int w = std::min(source.Width(), dest.Width());
  const int h = std::min(source.Height(), dest.Height());
  if (Is24(dest)) {
    for (int y = 0; y < h; ++y) {
      const uint8_t* s = source.ScanLine(y);
      uint8_t* d = dest.ScanLine(y);
      for (int x = 0; x < w; ++x) BlendOver24(Load32(s + 4 * x), d + 3 * x);
    }
    return;
  }
  // Formats without 24- or 32-bit rows are blended as colours: each pixel is read from the canvas,
  // blended and set again, which is much slower than working on rows.
  TCanvas& canvas = *dest.Canvas();
  for (int y = 0; y < h; ++y) {
    const uint8_t* s = source.ScanLine(y);
    for (int x = 0; x < w; ++x)
      canvas.SetPixel(x, y, BlendOverColor(Load32(s + 4 * x), canvas.GetPixel(x, y)));
  }
}

void bmpComposeRect32(const TBitmap& source, TBitmap& dest, const TRect& sourceRect, int x,
                      int y) {
  if (!Is32(source) || !Is32(dest)) return;
  const Placement p = Place(source, dest, sourceRect, x, y);
  if (!p.Empty()) ComposePlaced32(source, dest, p);
}

void bmpComposeRect32Checked(const TBitmap& source, TBitmap& dest, const TRect& sourceRect,
                             int x, int y) {
  if (!Is32(source) || !Is32(dest)) return;
  const Placement p = Place(source, dest, sourceRect, x, y);
  if (p.Empty()) return;
  const uint8_t* sBits = source.Bits();
  uint8_t* dBits = dest.Bits();
  for (int v = p.Source.Top; v < p.Source.Bottom; ++v) {
    for (int u = p.Source.Left; u < p.Source.Right; ++u) {
      int64_t so = 0, dOff = 0;
      // A pixel whose four bytes do not lie wholly inside either buffer is skipped, and the loop
      // goes on with the next one.
      if (!PixelOffset32(source, u, v, so) || !PixelOffset32(dest, u + p.dx, v + p.dy, dOff))
        continue;
      Store32(dBits + dOff, ComposePixelRect(Load32(sBits + so), Load32(dBits + dOff)));
    }
  }
}

void bmpAlphaDrawRect(const TBitmap& source, TBitmap& dest, const TRect& sourceRect, int x,
                      int y) {
  if (!Is32(source)) return;
  if (Is32(dest)) {
    bmpComposeRect32Checked(source, dest, sourceRect, x, y);
    return;
  }
  // Unlike bmpAlphaDraw there is no way through the canvas here: other destination formats are
  // left unchanged.
  if (!Is24(dest)) return;
  const Placement p = Place(source, dest, sourceRect, x, y);
  if (p.Empty()) return;
  const int width = p.Source.Width();
  for (int v = p.Source.Top; v < p.Source.Bottom; ++v) {
    const uint8_t* s = source.ScanLine(v) + size_t(4) * p.Source.Left;
    uint8_t* d = dest.ScanLine(static_cast<int>(v + p.dy)) + size_t(3) * (p.Source.Left + p.dx);
    for (int i = 0; i < width; ++i) BlendOver24(Load32(s + 4 * i), d + 3 * i);
  }
}

void bmpAlphaStretchEnlarge(TBitmap& source, TBitmap& dest, const TRect& sourceRect,
                            const TRect& destRect) {
  if (!Is32(source)) {
    dest.Canvas()->StretchBlt(destRect.Left, destRect.Top, destRect.Width(), destRect.Height(),
                              *source.Canvas(), sourceRect.Left, sourceRect.Top,
                              sourceRect.Width(), sourceRect.Height(), cmSrcCopy);
    return;
  }
  // Also keeps the division by sourceRect.Width() below from dividing by zero.
  if (sourceRect.IsEmpty()) return;
  const bool dest24 = Is24(dest);
  if (!dest24 && !Is32(dest)) throw Exception("not ready bmpAlphaStretchEnlarge");
  // The factor comes from the widths alone and serves both directions; the height of destRect
  // plays no part. A 30 pixel wide source rect in a 100 pixel wide destRect gives k = 3, so 90
  // columns are covered. A destRect narrower than the source rect gives 0 and nothing is drawn.
  const int64_t k = int64_t(destRect.Width()) / sourceRect.Width();
  if (k <= 0) return;
  // Only source pixels inside the source bitmap are read.
  const TRect s = Intersect(sourceRect, BoundsOf(source));
  for (int v = s.Top; v < s.Bottom; ++v) {
    const uint8_t* srcRow = source.ScanLine(v);
    // Blocks are placed relative to the uncut sourceRect, so a source rect reaching beyond the
    // bitmap still puts its visible pixels where they belong.
    const int64_t by = destRect.Top + (int64_t(v) - sourceRect.Top) * k;
    // The k by k block is cut to the destination before its rows are fetched, so ScanLine gets
    // only valid rows.
    const int64_t y0 = std::max<int64_t>(by, 0), y1 = std::min<int64_t>(by + k, dest.Height());
    for (int u = s.Left; u < s.Right; ++u) {
      const uint32_t sp = Load32(srcRow + 4 * u);
      const int64_t bx = destRect.Left + (int64_t(u) - sourceRect.Left) * k;
      const int64_t x0 = std::max<int64_t>(bx, 0), x1 = std::min<int64_t>(bx + k, dest.Width());
      for (int64_t y = y0; y < y1; ++y) {
        uint8_t* d = dest.ScanLine(static_cast<int>(y));
        for (int64_t x = x0; x < x1; ++x) {
          if (dest24)
            BlendOver24(sp, d + 3 * x);
          else
            Store32(d + 4 * x, ComposePixel(sp, Load32(d + 4 * x)));
        }
      }
    }
  }
}

void bmpStretchAlphaDraw(TBitmap& source, TBitmap& dest, int x, int y, int width, int height) {
  if (dest.Empty()) return;
  // Cleared to 0 so that whatever the stretch leaves uncovered stays out of the result.
  TBitmap work(dest.Width(), dest.Height(), pf32bit);
  for (int row = 0; row < work.Height(); ++row)
    std::memset(work.ScanLine(row), 0, size_t(work.Width()) * 4);
  if (!source.Empty())
    work.Canvas()->StretchBlt(x, y, width, height, *source.Canvas(), 0, 0, source.Width(),
                              source.Height(), cmSrcCopy);
  // The blend covers the whole of dest and not just the stretched area, which is why the work
  // bitmap has dest's size.
  bmpAlphaDraw(work, dest);
}

// ---- Solid colours ----

void bmpFillRectAlpha(uint32_t color, TBitmap& bitmap, const TRect& rect) {
  if (bitmap.Height() == 0) return;
  const TRect r = Intersect(rect, BoundsOf(bitmap));
  if (r.IsEmpty()) return;
  const uint32_t a = color >> 24;
  if (Is24(bitmap)) {
    for (int y = r.Top; y < r.Bottom; ++y) {
      uint8_t* d = bitmap.ScanLine(y) + size_t(3) * r.Left;
      for (int x = r.Left; x < r.Right; ++x, d += 3) {
        // A shortcut: with alpha 255 BlendOver24 would give the same three bytes, since the old
        // value cancels out.
        if (a == 255) {
          d[0] = static_cast<uint8_t>(color);
          d[1] = static_cast<uint8_t>(color >> 8);
          d[2] = static_cast<uint8_t>(color >> 16);
        } else {
          BlendOver24(color, d);
        }
      }
    }
    return;
  }
  if (Is32(bitmap)) {
    for (int y = r.Top; y < r.Bottom; ++y) {
      uint8_t* d = bitmap.ScanLine(y) + size_t(4) * r.Left;
      for (int x = r.Left; x < r.Right; ++x, d += 4)
        Store32(d, a == 255 ? color : ComposePixel(color, Load32(d)));
    }
    return;
  }
  TCanvas& canvas = *bitmap.Canvas();
  for (int y = r.Top; y < r.Bottom; ++y)
    for (int x = r.Left; x < r.Right; ++x)
      canvas.SetPixel(x, y, BlendOverColor(color, canvas.GetPixel(x, y)));
}

void bmpFillAlpha(uint32_t color, TBitmap& bitmap) {
  bmpFillRectAlpha(color, bitmap, BoundsOf(bitmap));
}

// Each pixel is the upper layer and the background the lower one, so the image can be rewritten in
// place. A background with alpha below 255 can leave pixels partly transparent, and one with alpha
// 0 changes nothing, as ComposePixel then returns the pixel itself.
void bmpFlattenOnColor32(TBitmap& image, uint32_t background) {
  if (!Is32(image)) return;
  for (int y = 0; y < image.Height(); ++y) {
    uint8_t* d = image.ScanLine(y);
    for (int x = 0; x < image.Width(); ++x)
      Store32(d + 4 * x, ComposePixel(Load32(d + 4 * x), background));
  }
}

void bmpFlattenAlpha(const TBitmap& source, TBitmap& dest, TColor background) {
  // Does nothing when source and dest are the same object; bmpFlattenOnColor32 is the routine that
  // works in place.
  if (!Is32(source) || &source == &dest) return;
  const int w = std::min(source.Width(), dest.Width());
  const int h = std::min(source.Height(), dest.Height());
  const uint8_t bg[3] = {GetBValue(background), GetGValue(background), GetRValue(background)};
  if (Is32(dest)) {
    // Opaque pixels stay as they are and clear ones become the background.
    const uint32_t clear = FlattenPixel32(0, background);
    for (int y = 0; y < h; ++y) {
      const uint8_t* s = source.ScanLine(y);
      uint8_t* d = dest.ScanLine(y);
      for (int x = 0; x < w; ++x) {
        const uint32_t v = Load32(s + 4 * x);
        const uint32_t a = v >> 24;
        // An opaque pixel already has the alpha 255 that FlattenPixel32 would set, and the clear
        // case is worked out once before the loops.
        Store32(d + 4 * x, a == 255 ? v : a == 0 ? clear : FlattenPixel32(v, background));
      }
    }
    return;
  }
  if (Is24(dest)) {
    for (int y = 0; y < h; ++y) {
      const uint8_t* s = source.ScanLine(y);
      uint8_t* d = dest.ScanLine(y);
      for (int x = 0; x < w; ++x) {
        // The background goes in first so that BlendOver24 finds it as the lower layer; what dest
        // held before has no influence.
        std::memcpy(d + 3 * x, bg, 3);
        BlendOver24(Load32(s + 4 * x), d + 3 * x);
      }
    }
    return;
  }
  TCanvas& canvas = *dest.Canvas();
  for (int y = 0; y < h; ++y) {
    const uint8_t* s = source.ScanLine(y);
    for (int x = 0; x < w; ++x)
      canvas.SetPixel(x, y, BlendOverColor(Load32(s + 4 * x), background));
  }
}

TColor BlendColor(uint32_t value, TColor color) { return BlendOverColor(value, color); }

uint32_t BlendColorSameOrder(uint32_t value, uint32_t color) {
  // The alpha of value only steers the blend; the top byte of the result is 0.
  const uint32_t a = value >> 24;
  return uint32_t(BlendChannel(a, value & 0xFF, color & 0xFF)) |
         (uint32_t(BlendChannel(a, (value >> 8) & 0xFF, (color >> 8) & 0xFF)) << 8) |
         (uint32_t(BlendChannel(a, (value >> 16) & 0xFF, (color >> 16) & 0xFF)) << 16);
}

uint32_t FlattenPixel32(uint32_t value, TColor background) {
  const uint32_t a = value >> 24;
  // Red moves from byte 0 of the TColor to byte 2 of the result. 0x80FF0000 over white gives red
  // 128 + 255 - 128 = 255 and green and blue 0 + 255 - 128 = 127, that is 0xFFFF7F7F.
  return uint32_t(BlendChannel(a, value & 0xFF, GetBValue(background))) |
         (uint32_t(BlendChannel(a, (value >> 8) & 0xFF, GetGValue(background))) << 8) |
         (uint32_t(BlendChannel(a, (value >> 16) & 0xFF, GetRValue(background))) << 16) |
         0xFF000000u;
}

// ---- Drawing surfaces ----

void DrawBitmapOnDC(TBitmap& bitmap, TCanvas& dc, int x, int y, int width, int height,
                    TColor background) {
  if (!Is32(bitmap) || width <= 0 || height <= 0 || bitmap.Empty() || dc.Bitmap() == nullptr)
    return;
  // Blending needs both pictures at the target size, so the bitmap is stretched first and the
  // canvas pixels are fetched into a 24-bit bitmap. These must be read before the last BitBlt
  // overwrites them.
  if (background == clNone) {
    TBitmap picture(width, height, pf32bit);
    picture.Canvas()->StretchBlt(0, 0, width, height, *bitmap.Canvas(), 0, 0, bitmap.Width(),
                                 bitmap.Height(), cmSrcCopy);
    TBitmap under(width, height, pf24bit);
    under.Canvas()->BitBlt(0, 0, width, height, dc, x, y, cmSrcCopy);
    bmpAlphaDraw(picture, under);
    dc.BitBlt(x, y, width, height, *under.Canvas(), 0, 0, cmSrcCopy);
    return;
  }
  TBitmap flat(bitmap.Width(), bitmap.Height(), pf24bit);
  // Flattening happens at the bitmap's own size, so the later stretch handles opaque colours only.
  // ColorToRGB comes first because bmpFlattenAlpha takes the channels straight out of the value.
  bmpFlattenAlpha(bitmap, flat, ColorToRGB(background));
  dc.StretchBlt(x, y, width, height, *flat.Canvas(), 0, 0, flat.Width(), flat.Height(),
                cmSrcCopy);
}
