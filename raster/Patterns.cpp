// The pattern fills of BitmapAccess.h: checkers, checkerboards, diagonal stripes, the pattern
// styles and the horizontal two-colour gradient.

#include "raster/BitmapAccess.h"

#include "platform/Canvas.h"
#include "platform/Colors.h"
#include "platform/Exceptions.h"
#include "raster/RasterInternal.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// In these two formats a pixel is whole B, G, R bytes that PutPixel can write directly. For other
// formats the stripe functions use the canvas and bmpFillChessEx throws.
bool IsDirect(const TBitmap& bitmap) {
  return bitmap.PixelFormat() == pf24bit || bitmap.PixelFormat() == pf32bit;
}

// A colour written as B, G, R on 24-bit rows and B, G, R, 255 on 32-bit rows.
struct TOpaquePixel {
  uint8_t bytes[4];
  // Callers pass the colour through ColorToRGB first, since only the three channel bytes are taken
  // here.
  explicit TOpaquePixel(TColor color)
      : bytes{GetBValue(color), GetGValue(color), GetRValue(color), 0xFF} {}
};

// size must be 3 or 4. With 3 the copy stops before the 255 byte, which would otherwise land in
// the next pixel or past the row's last one.
inline void PutPixel(uint8_t* p, const TOpaquePixel& c, int size) {
  std::memcpy(p, c.bytes, static_cast<size_t>(size));
}

// Stripes of a 24-bit or 32-bit bitmap inside r, with the pattern of a W x H bitmap.
void FillStripesDirect(TBitmap& bitmap, int direction, int width, TColor evenColor,
                       TColor oddColor, const TRect& r, int64_t W, int64_t H) {
  const TOpaquePixel even(ColorToRGB(evenColor)), odd(ColorToRGB(oddColor));
  const int size = bitmap.PixelFormat() == pf32bit ? 4 : 3;
  // The stripes repeat every two stripe widths down: rows past the first period are copies.
  const int64_t period = 2 * int64_t{width};
  const size_t bytes = static_cast<size_t>(r.Right - r.Left) * size;
  for (int y = r.Top; y < r.Bottom; ++y) {
    uint8_t* p = bitmap.ScanLine(y) + static_cast<size_t>(r.Left) * size;
    // The source row lies at or below r.Top and was written earlier in this call, so rows must be
    // filled from top to bottom.
    if (y - r.Top >= period) {
      std::memcpy(p, bitmap.ScanLine(static_cast<int>(y - period)) + static_cast<size_t>(r.Left) * size,
                  bytes);
      continue;
    }
    // Direction 0 keeps x + y constant along a stripe, so stripes move left going down; otherwise
    // x - y is constant and they move right. Adding W + H keeps the sum positive, so the division
    // rounds the same way everywhere. With width 2 and direction 0, row 0 has x = 0, 1 even and 2,
    // 3 odd, while row 1 has x = 0 even and 1, 2 odd.
    const int64_t base = direction == 0 ? int64_t{y} : W + H - y;
    for (int x = r.Left; x < r.Right; ++x, p += size)
      PutPixel(p, ((base + x) / width) & 1 ? odd : even, size);
  }
}

}  // namespace

void bmpMakeChecker(TBitmap& bitmap, int width, int height, TColor background,
                    TColor foreground) {
  // No later line writes the background: the code relies on SetSize filling new pixels with the
  // brush colour. Shrinking to nothing first makes all the pixels new, and the brush must be set
  // before the bitmap grows.
  bitmap.SetSize(0, 0);
  bitmap.Canvas()->Brush.Color = background;
  bitmap.SetSize(width, height);
  if (bitmap.Empty()) return;
  const uint32_t raw = bitmap.ColorToRaw(ColorToRGB(foreground));
  const int bits = bitmap.BitsPerPixel();
  for (int y = 0; y < bitmap.Height(); ++y) {
    uint8_t* row = bitmap.ScanLine(y);
    // Starting at y & 1 puts the foreground where x + y is even, so the top left pixel is
    // foreground.
    for (int x = y & 1; x < bitmap.Width(); x += 2) FillRowRaw(row, bits, x, 1, raw);
  }
}

void bmpFillChessEx(TBitmap& bitmap, int cell, TColor color1, TColor color2, const TRect& rect,
                    int originX, int originY) {
  // Tested before the format, so a bitmap without rows returns quietly whatever its format.
  if (bitmap.Height() == 0) return;
  if (!IsDirect(bitmap)) throw Exception("not ready bmpFillChessEx");
  if (cell <= 0) return;
  const TRect r = ClipToBitmap(rect, bitmap);
  if (r.IsEmpty()) return;
  const TOpaquePixel c1(ColorToRGB(color1)), c2(ColorToRGB(color2));
  const int size = bitmap.PixelFormat() == pf32bit ? 4 : 3;
  const int64_t offsetX = int64_t{originX} - r.Left;
  const int64_t offsetY = int64_t{originY} - r.Top;
  for (int y = r.Top; y < r.Bottom; ++y) {
    // The row's parity is worked out once; pixels whose column parity equals it get color1. With
    // cell 8, origin 0 and a rect at the bitmap's corner, (0, 0) and (8, 8) get color1 and (8, 0)
    // gets color2.
    const int64_t rowParity = ((y - offsetY) / cell) & 1;
    uint8_t* p = bitmap.ScanLine(y) + static_cast<size_t>(r.Left) * size;
    for (int x = r.Left; x < r.Right; ++x, p += size)
      PutPixel(p, (((x - offsetX) / cell) & 1) == rowParity ? c1 : c2, size);
  }
}

void bmpFillStripes(TBitmap& bitmap, int direction, int width, TColor evenColor,
                    TColor oddColor) {
  if (bitmap.Empty() || width <= 0) return;
  const int W = bitmap.Width(), H = bitmap.Height();
  if (IsDirect(bitmap)) {
    FillStripesDirect(bitmap, direction, width, evenColor, oddColor, Rect(0, 0, W, H), W, H);
    return;
  }
  // Other formats are filled with the even colour, then the odd stripes are drawn over it as
  // adjacent one-pixel diagonals. The canvas keeps the changed brush and pen afterwards.
  TCanvas& canvas = *bitmap.Canvas();
  canvas.Brush.Color = ColorToRGB(evenColor);
  canvas.Brush.Style = bsSolid;
  canvas.Brush.Bitmap = nullptr;
  canvas.FillRect(Rect(0, 0, W, H));
  canvas.Pen.Color = ColorToRGB(oddColor);
  canvas.Pen.Width = 1;
  canvas.Pen.Style = psSolid;
  canvas.Pen.Mode = pmCopy;
  const int m = std::max(W, H);
  if (direction == 0) {
    // Line i covers the pixels with x + y = i - 1, and both its ends lie outside the bitmap. The
    // largest x + y inside is W + H - 2, which 2 * m is enough to reach.
    for (int i = 0; i <= 2 * m; ++i) {
      if (((i / width) & 1) == 0) continue;
      canvas.MoveTo(-1, i);
      canvas.LineTo(i, -1);
    }
  } else {
    // Line b covers the pixels with x - y = b. Adding m keeps the dividend from going negative,
    // and the end at x = m is already outside the bitmap.
    for (int b = -m; b <= m; ++b) {
      if ((((m + b) / width) & 1) == 0) continue;
      canvas.MoveTo(b, 0);
      canvas.LineTo(m, m - b);
    }
  }
}

void bmpFillStripesEx(TBitmap& bitmap, int direction, int width, TColor evenColor,
                      TColor oddColor, const TRect& rect) {
  if (bitmap.Empty() || width <= 0) return;
  const TRect r = ClipToBitmap(rect, bitmap);
  if (r.IsEmpty()) return;
  if (IsDirect(bitmap)) {
    // Passing the whole bitmap's size, not the rect's, keeps these stripes in line with those
    // bmpFillStripes draws on the same bitmap.
    FillStripesDirect(bitmap, direction, width, evenColor, oddColor, r, bitmap.Width(),
                      bitmap.Height());
    return;
  }
  // A 24-bit tile two stripes high repeats down the rect. A tile taller than the rect is cut to
  // it; its pattern stays that of the full tile.
  const int64_t period = 2 * int64_t{width};
  const int tileHeight = static_cast<int>(std::min<int64_t>(period, r.Height()));
  TBitmap tile;
  tile.SetPixelFormat(pf24bit);
  tile.SetSize(r.Width(), tileHeight);
  FillStripesDirect(tile, direction, width, evenColor, oddColor,
                    Rect(0, 0, r.Width(), tileHeight), r.Width(), period);
  TCanvas& canvas = *bitmap.Canvas();
  // With width 3 and a rect 20 rows high, the tile has 6 rows and is drawn at offsets 0, 6, 12 and
  // 18, the last time with only 2 rows.
  for (int y = r.Top; y < r.Bottom; y += tileHeight) {
    const int h = std::min(tileHeight, r.Bottom - y);
    canvas.BitBlt(r.Left, y, r.Width(), h, *tile.Canvas(), 0, 0, cmSrcCopy);
  }
}

void bmpFillPattern(TBitmap& bitmap, const TRect& rect, int style, TColor colorA, TColor colorB,
                    int originX, int originY) {
  // Styles 1 and 10 are the same board with the colours swapped. The origin matters only to the
  // checkerboards, and these throw on formats other than 24 and 32-bit. An unknown style draws
  // nothing.
  switch (style) {
    case 0: {
      TCanvas& canvas = *bitmap.Canvas();
      canvas.Brush.Color = ColorToRGB(colorA);
      canvas.Brush.Style = bsSolid;
      canvas.Brush.Bitmap = nullptr;
      canvas.FillRect(rect);
      break;
    }
    case 1: bmpFillChessEx(bitmap, 8, colorA, colorB, rect, originX, originY); break;
    case 2: bmpFillChessEx(bitmap, 4, colorB, colorA, rect, originX, originY); break;
    case 3: bmpFillStripesEx(bitmap, 0, 2, colorA, colorB, rect); break;
    case 4: bmpFillStripesEx(bitmap, 1, 2, colorA, colorB, rect); break;
    case 5: bmpFillStripesEx(bitmap, 0, 3, colorA, colorB, rect); break;
    case 6: bmpFillStripesEx(bitmap, 1, 3, colorA, colorB, rect); break;
    case 10: bmpFillChessEx(bitmap, 8, colorB, colorA, rect, originX, originY); break;
    default: break;
  }
}

void bmpHorizontalGradient(TBitmap& bitmap, TColor leftColor, TColor rightColor) {
  const TColor c1 = ColorToRGB(leftColor), c2 = ColorToRGB(rightColor);
  // Compared after ColorToRGB, so two different colour constants that resolve to the same value
  // count as equal. This case comes before the format check, so only a real gradient requires 24
  // bits.
  if (c1 == c2) {
    bmpFill(bitmap, c1);
    return;
  }
  if (bitmap.PixelFormat() != pf24bit) throw Exception("");
  if (bitmap.Empty()) return;
  const int W = bitmap.Width();
  std::vector<uint8_t> row(static_cast<size_t>(W) * 3);
  auto channel = [W](int a, int b, int h) {
    // Multiplying before dividing keeps the precision. The right colour itself is not reached:
    // from 0 to 200 over 4 pixels gives 0, 50, 100, 150.
    return static_cast<uint8_t>(std::clamp(a + (b - a) * h / W, 0, 255));
  };
  for (int h = 0; h < W; ++h) {
    uint8_t* p = row.data() + static_cast<size_t>(h) * 3;
    p[0] = channel(GetBValue(c1), GetBValue(c2), h);
    p[1] = channel(GetGValue(c1), GetGValue(c2), h);
    p[2] = channel(GetRValue(c1), GetRValue(c2), h);
  }
  // The rows are identical, so one is computed and copied. Only W * 3 bytes are written, leaving
  // any row padding alone.
  for (int y = 0; y < bitmap.Height(); ++y) std::memcpy(bitmap.ScanLine(y), row.data(), row.size());
}
