// Rectangle, rounded-rectangle and ellipse coverage in 8-bit bitmaps, and the inward
// thickening of outlines.
#include "raster/Primitives.h"

#include "base/Geometry.h"
#include "platform/Canvas.h"
#include "platform/Colors.h"
#include "platform/Graphics.h"
#include "platform/SysUtils.h"
#include "raster/PrimitivesInternal.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// How a computed coverage value reaches the byte.
enum class TWriteRule {
  AsGiven,    // the value itself
  Cut80,      // 255 from 80 on, else 0
  KeepBelow10 // 255 from 10 on, else the byte stays
};

// The bytes of an 8-bit bitmap; writes outside it are dropped.
class TCoveragePlane {
public:
  // The size is read once, so the bitmap must keep it while the plane is in use. The rule governs
  // Put and, through it, Row and Column; Fill ignores it.
  TCoveragePlane(TBitmap& bitmap, TWriteRule rule)
      : bitmap_(bitmap), width_(bitmap.Width()), height_(bitmap.Height()), rule_(rule) {}

  void Put(int64_t x, int64_t y, int value) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    uint8_t& byte = bitmap_.ScanLine(int(y))[x];
    value = std::clamp(value, 0, 255);
    switch (rule_) {
      case TWriteRule::AsGiven:
        byte = uint8_t(value);
        break;
      case TWriteRule::Cut80:
        // A low value writes 0 and so can erase what an earlier step drew; the order of the
        // drawing steps matters.
        byte = value >= 80 ? 255 : 0;
        break;
      case TWriteRule::KeepBelow10:
        if (value >= 10) byte = 255;
        break;
    }
  }
  // Row y from x0 to x1, both included.
  void Row(int64_t y, int64_t x0, int64_t x1, int value) {
    for (int64_t x = std::max<int64_t>(x0, 0); x <= std::min<int64_t>(x1, width_ - 1); ++x)
      Put(x, y, value);
  }
  // Column x from y0 to y1, both included.
  void Column(int64_t x, int64_t y0, int64_t y1, int value) {
    for (int64_t y = std::max<int64_t>(y0, 0); y <= std::min<int64_t>(y1, height_ - 1); ++y)
      Put(x, y, value);
  }
  // The raw byte into every pixel of the rectangle, right and bottom excluded.
  void Fill(int64_t left, int64_t top, int64_t right, int64_t bottom, uint8_t raw) {
    for (int64_t y = std::max<int64_t>(top, 0); y < std::min<int64_t>(bottom, height_); ++y) {
      uint8_t* row = bitmap_.ScanLine(int(y));
      for (int64_t x = std::max<int64_t>(left, 0); x < std::min<int64_t>(right, width_); ++x)
        row[x] = raw;
    }
  }
  int64_t Width() const { return width_; }
  int64_t Height() const { return height_; }

private:
  TBitmap& bitmap_;
  int64_t width_;
  int64_t height_;
  TWriteRule rule_;
};

bool IsCoverageBitmap(const TBitmap& bitmap) {
  return bitmap.PixelFormat() == pf8bit && !bitmap.Empty();
}

// f reduced to limit - 1 once it reaches it, and at least 0.
int64_t LimitBand(int64_t f, int64_t limit) {
  if (f >= limit - 1) f = limit - 1;
  return std::max<int64_t>(f, 0);
}

double IntPart(double v) { return std::trunc(v); }
double FracPart(double v) { return v - std::trunc(v); }

}  // namespace

void AARectMask(TBitmap& bitmap, const TRect& rect, bool antiAlias, double width) {
  if (!IsCoverageBitmap(bitmap)) return;
  TCoveragePlane plane(bitmap, TWriteRule::AsGiven);
  if (rect.Left == rect.Right && rect.Top == rect.Bottom) {
    plane.Put(rect.Left, rect.Top, 255);
    return;
  }
  TRect r = NormalizeRect(rect);
  int64_t left = r.Left, top = r.Top, right = int64_t(r.Right) - 1, bottom = int64_t(r.Bottom) - 1;
  // f is the offset of the last full line: width 2.2 gives f = 1, hence two full lines on each
  // side. LimitBand keeps f inside a small rectangle.
  int64_t f = Round(width) - 1;
  f = LimitBand(f, right - left);
  f = LimitBand(f, bottom - top);
  for (int64_t y = top; y <= top + f; ++y) plane.Row(y, left, right, 255);
  for (int64_t y = bottom - f; y <= bottom; ++y) plane.Row(y, left, right, 255);
  for (int64_t x = left; x <= left + f; ++x) plane.Column(x, top, bottom, 255);
  for (int64_t x = right - f; x <= right; ++x) plane.Column(x, top, bottom, 255);
  if (!antiAlias) return;
  // The fraction goes to the line at offset a, written after the full lines so that it replaces
  // their 255. Width 2.2 puts 51 on the third line; width 2.8 rounds to three full lines and then
  // lowers the third to 204.
  int64_t q = Round(FracPart(width) * 255);
  if (q != 0) {
    int64_t a = int64_t(IntPart(width));
    plane.Row(top + a, left + a, right - a, int(q));
    plane.Row(bottom - a, left + a, right - a, int(q));
    plane.Column(left + a, top + a, bottom - a, int(q));
    plane.Column(right - a, top + a, bottom - a, int(q));
  }
  // The corners come last because the rows and columns above have already written them. A width of
  // 1 or less keeps them as drawn.
  if (width > 1) {
    plane.Put(left, top, 176);
    plane.Put(left, bottom, 176);
    plane.Put(right, top, 176);
    plane.Put(right, bottom, 176);
  }
}

void AARoundRect(TBitmap& bitmap, const TRect& rect, bool antiAlias, double width,
                 bool filled) {
  if (!IsCoverageBitmap(bitmap)) return;
  TCoveragePlane plane(bitmap, antiAlias ? TWriteRule::AsGiven : TWriteRule::Cut80);
  if (rect.Left == rect.Right && rect.Top == rect.Bottom) {
    plane.Put(rect.Left, rect.Top, 255);
    return;
  }
  if (!antiAlias && width <= 1.0) {
    DrawRoundRect(*bitmap.Canvas(), rect);
    return;
  }
  TRect r = NormalizeRect(rect);
  int64_t c = RoundRectCorner(r);
  // An even corner halves exactly into the radius k: a shorter side of 20 gives 13, raised to 14,
  // and k = 7.
  if (c % 2 != 0) ++c;
  if (c == 0) {
    AARectMask(bitmap, r, antiAlias, width);
    return;
  }
  int64_t left = r.Left, top = r.Top, right = int64_t(r.Right) - 1, bottom = int64_t(r.Bottom) - 1;
  int64_t k = c / 2;
  int64_t x0 = left + k, x1 = right - k, y0 = top + k, y1 = bottom - k;
  int64_t f = Round(width) - 1;
  f = LimitBand(f, x1 - x0);
  f = LimitBand(f, y1 - y0);

  double w0 = width;
  double w = w0 + 0.2;
  double half, outer;
  // WidthCurve may raise w, which is why w0 keeps the caller's width for the radii and the
  // fraction.
  WidthCurve(w, half, outer);
  if (w > 1.4) outer = 2.6;
  double ro = w0 > 1 ? double(k) - 0.1 : double(k) - 0.2;
  // ro and ri bound the full part of the ring. With k = 7 and width 3 they are 6.9 and 4.9; a thin
  // line has both equal.
  double ri = w0 > 1 ? ro - (w0 - 1) : ro;

  struct TCorner {
    int64_t left, top, right, bottom, cx, cy;
  };
  const TCorner corners[4] = {{left, top, left + k, top + k, left + k, top + k},
                              {right - k, top, right, top + k, right - k, top + k},
                              {right - k, bottom - k, right, bottom, right - k, bottom - k},
                              {left, bottom - k, left + k, bottom, left + k, bottom - k}};
  // The boxes include the arc centres, so they share edge pixels with the straight sides; those
  // are drawn afterwards and overwrite them.
  for (const TCorner& q : corners) {
    for (int64_t x = std::max<int64_t>(q.left, 0); x <= std::min(q.right, plane.Width() - 1);
         ++x) {
      for (int64_t y = std::max<int64_t>(q.top, 0); y <= std::min(q.bottom, plane.Height() - 1);
           ++y) {
        double ex = double(x - q.cx);
        double ey = double(y - q.cy);
        double e = std::sqrt(ex * ex + ey * ey);
        if (w0 <= 1) {
          // ro is k - 0.2 here, so t is the distance from the circle of radius k. For a filled
          // shape it stays negative inside, where the subtraction in EdgeCoverage turns it into a
          // large value and so full coverage.
          double t = e - 0.2 - ro;
          if (!filled) t = std::fabs(t);
          if (t >= w) continue;
          if (uint8_t v = EdgeCoverage(2 * t, outer)) plane.Put(x, y, v);
        } else {
          double h;
          // h is how far the pixel lies outside the full ring, 0 within it; filling extends the
          // ring to the centre.
          if ((ri <= e && e <= ro) || (filled && e <= ro))
            h = 0;
          else if (e < ri)
            h = ri - e;
          else
            h = e - ro;
          if (h > w) continue;
          int v = std::min(EdgeCoverage(2 * h, outer) * 255 / 236, 255);
          if (v > 0) plane.Put(x, y, v);
        }
      }
    }
  }

  for (int64_t y = top; y <= top + f; ++y) plane.Row(y, x0, x1, 255);
  for (int64_t y = bottom - f; y <= bottom; ++y) plane.Row(y, x0, x1, 255);
  for (int64_t x = left; x <= left + f; ++x) plane.Column(x, y0, y1, 255);
  for (int64_t x = right - f; x <= right; ++x) plane.Column(x, y0, y1, 255);

  if (antiAlias) {
    int64_t q = Round(FracPart(w0) * 255);
    if (q != 0) {
      int64_t a = Round(IntPart(w));
      plane.Row(top + a, x0, x1, int(q));
      plane.Row(bottom - a, x0, x1, int(q));
      plane.Column(left + a, y0, y1, int(q));
      plane.Column(right - a, y0, y1, int(q));
    }
  }
  // The inside of a filled shape, with or without anti-aliasing.
  if (filled) {
    TBitmap& b = bitmap;
    uint8_t raw = uint8_t(b.ColorToRaw(ColorToRGB(b.Canvas()->Pen.Color)));
    // Two overlapping rectangles form a cross that leaves out the corner arcs, whose coverage must
    // stay. The raw byte bypasses the write rule.
    plane.Fill(x0, top, x1, bottom, raw);
    plane.Fill(left, y0, right, y1, raw);
  }
}

void AAEllipse(TBitmap& bitmap, const TRect& rect, bool antiAlias, double width, bool filled) {
  AAEllipseBy(TEllipseMeasure::Scan, bitmap, rect, antiAlias, width, filled);
}

void AAEllipseBy(TEllipseMeasure measure, TBitmap& bitmap, const TRect& rect, bool antiAlias,
                 double width, bool filled) {
  if (!IsCoverageBitmap(bitmap)) return;
  TCoveragePlane plane(bitmap, antiAlias ? TWriteRule::AsGiven : TWriteRule::KeepBelow10);
  if (filled) width = 1.0;
  if (rect.Left == rect.Right && rect.Top == rect.Bottom) {
    plane.Put(rect.Left, rect.Top, 255);
    return;
  }
  if (!antiAlias && width <= 1.0) {
    TCanvas& canvas = *bitmap.Canvas();
    if (!filled) canvas.Brush.Style = bsClear;
    canvas.Ellipse(rect);
    return;
  }
  TRect r = NormalizeRect(rect);
  // With a side of 1 or 2 pixels the outline alone covers the box. The sums are 64-bit so that an
  // extreme coordinate cannot overflow.
  if (!(int64_t(r.Left) + 2 < r.Right && int64_t(r.Top) + 2 < r.Bottom)) {
    AARectMask(bitmap, r, antiAlias, width);
    return;
  }
  int64_t left = r.Left, top = r.Top, right = int64_t(r.Right) - 1, bottom = int64_t(r.Bottom) - 1;
  double rx = double(right - left) / 2;
  double ry = double(bottom - top) / 2;
  if (width > 1) {
    // The radii shrink so that the stroke grows inwards from the box: radius 5 at width 3 becomes
    // 4.5. The floor of 1 also keeps MakeEllipseOutline from dividing by zero.
    rx = std::max(rx + 1 - width / 2, 1.0);
    ry = std::max(ry + 1 - width / 2, 1.0);
  }
  double g = std::max(rx, ry);
  double cx = double(left + right) / 2;
  double cy = double(top + bottom) / 2;
  double w = width;
  double half, outer;
  WidthCurve(w, half, outer);

  const TEllipseOutline ellipse =
      MakeEllipseOutline(cx, cy, rx, ry, Round(std::sqrt(g) + g / 10) + 32);
  const int64_t firstRow = std::max<int64_t>(top, 0);
  const int64_t lastRow = std::min(bottom, plane.Height() - 1);
  // Built for the visible rows only, so Distance must not be asked for others. A reach of w
  // suffices, because a pixel at w or farther is judged below by the sign of d alone.
  TEllipseDistanceScan scan(ellipse, firstRow, lastRow, w, measure);
  for (int64_t x = std::max<int64_t>(left, 0); x <= std::min(right, plane.Width() - 1); ++x) {
    // Distance reads the column chosen here, so this call must come first.
    scan.Column(x);
    for (int64_t y = firstRow; y <= lastRow; ++y) {
      double d = scan.Distance(y);
      if (filled && d < 0)
        plane.Put(x, y, 255);
      else if (std::fabs(d) < w)
        if (uint8_t v = EdgeCoverage(2 * std::fabs(d), outer)) plane.Put(x, y, v);
    }
  }
}

void bmpThickenOutline8(TBitmap& bitmap, int32_t n, TColor background, TColor outline) {
  if (!IsCoverageBitmap(bitmap)) return;
  auto indexOf = [&](TColor color) -> uint8_t {
    TColor rgb = ColorToRGB(color);
    const std::vector<TColor>& palette = bitmap.Palette();
    for (size_t i = 0; i < palette.size(); ++i)
      if (palette[i] == rgb) return uint8_t(i);
    return 0;
  };
  const uint8_t back = indexOf(background);
  const uint8_t line = indexOf(outline);
  const int64_t h = bitmap.Height();
  const int64_t wd = bitmap.Width();
  // Outside the bitmap reads as index 0, which need not be the background; the scans therefore
  // test the border explicitly.
  auto get = [&](int64_t x, int64_t y) -> uint8_t {
    if (x < 0 || y < 0 || x >= wd || y >= h) return 0;
    return bitmap.ScanLine(int(y))[x];
  };
  auto set = [&](int64_t x, int64_t y) {
    if (x < 0 || y < 0 || x >= wd || y >= h) return;
    bitmap.ScanLine(int(y))[x] = line;
  };
  // The outline pixel itself counts towards n, so n = 1 adds nothing.
  const int64_t extend = n - 1;

  // Scans each column from both ends towards the middle and thickens only the first outline pixel
  // with background or the border before it; the break leaves inner lines alone. For h = 20 and n
  // = 3 the scans cover 0..9 and 19..11.
  for (int64_t x = 0; x < wd; ++x) {
    for (int64_t y = 0; y <= h / 2 - n / 2; ++y) {
      if (get(x, y) == line && (y == 0 || get(x, y - 1) == back)) {
        for (int64_t i = 1; i <= extend; ++i) set(x, y + i);
        break;
      }
    }
    for (int64_t y = h - 1; y >= h / 2 + n / 2; --y) {
      if (get(x, y) == line && (y == h - 1 || get(x, y + 1) == back)) {
        for (int64_t i = 1; i <= extend; ++i) set(x, y - i);
        break;
      }
    }
  }
  // The rows see the pixels the columns just added, so swapping the two passes can change the
  // result.
  for (int64_t y = 0; y < h; ++y) {
    for (int64_t x = 0; x <= wd / 2 - n / 2; ++x) {
      if (get(x, y) == line && (x == 0 || get(x - 1, y) == back)) {
        for (int64_t i = 1; i <= extend; ++i) set(x + i, y);
        break;
      }
    }
    for (int64_t x = wd - 1; x >= wd / 2 + n / 2; --x) {
      if (get(x, y) == line && (x == wd - 1 || get(x + 1, y) == back)) {
        for (int64_t i = 1; i <= extend; ++i) set(x - i, y);
        break;
      }
    }
  }

  if (n != 2 || wd < 3 || wd > 19 || h > 19) return;
  // Thickens diagonal steps, which the straight scans can leave thin. Starting one pixel in keeps
  // the neighbours tested inside the bitmap. A pixel with background to the right, below, and at
  // its upper left and lower right gains its upper-left neighbour; the other cases are the same
  // test turned.
  for (int64_t x = 1; x <= wd - 2; ++x) {
    for (int64_t y = 1; y <= h - 2; ++y) {
      if (get(x, y) != line) continue;
      auto isBack = [&](int64_t dx, int64_t dy) { return get(x + dx, y + dy) == back; };
      if (isBack(-1, -1) && isBack(1, 1) && isBack(0, 1) && isBack(1, 0))
        set(x - 1, y - 1);
      else if (isBack(-1, 1) && isBack(1, -1) && isBack(0, -1) && isBack(1, 0))
        set(x - 1, y + 1);
      else if (isBack(1, 1) && isBack(-1, -1) && isBack(0, -1) && isBack(-1, 0))
        set(x + 1, y + 1);
      else if (isBack(1, -1) && isBack(-1, 1) && isBack(-1, 0) && isBack(0, 1))
        set(x + 1, y - 1);
    }
  }
}
