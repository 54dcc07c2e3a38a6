/*
 * Draws lines, shapes, fills and text into a TBitmap in software. Drawing calls take the clip
 * rectangle, turn pen and brush into raw pixel values of the bitmap's format, and write through
 * RopWriter. Shapes are made as rows of spans with both ends included, which are cut to the clip
 * before they are written. Lines and polygon outlines share PaintPath, while rectangles, ellipses
 * and rounded rectangles share PaintClosedShape. Pen modes combine raw values, not RGB colours, so
 * in palette formats they act on indexes. Text comes as coverage masks from one renderer shared by
 * the canvases.
 */
#include "platform/Canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <utility>

#include "platform/CanvasGeometry.h"
#include "platform/CanvasPaint.h"
#include "platform/Colors.h"
#include "platform/Graphics.h"
#include "platform/SysUtils.h"

namespace {

// Held as a plain pointer and not deleted here, so the renderer must outlive its use. While it is
// null, text measures zero and draws nothing.
ITextRenderer* gTextRenderer = nullptr;

TRect Intersect(const TRect& a, const TRect& b) {
  TRect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
          std::min(a.Bottom, b.Bottom)};
  // Disjoint rectangles give the zero rectangle, not one with its sides crossed.
  if (r.IsEmpty()) return TRect{};
  return r;
}

bool Inside(const TRect& r, int x, int y) {
  return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
}

// Resolves system colours first, then drops the top byte, so equal colours compare equal.
TColor Rgb(TColor color) { return ColorToRGB(color) & 0xFFFFFF; }

// Dash patterns of the styled one-pixel pens: on, off, on, off, ... pixels.
const std::vector<int>* DashPattern(TPenStyle style) {
  static const std::vector<int> dash{18, 6};
  static const std::vector<int> dot{3, 3};
  static const std::vector<int> dashDot{9, 6, 3, 6};
  static const std::vector<int> dashDotDot{9, 3, 3, 3, 3, 3};
  switch (style) {
    case psDash: return &dash;
    case psDot: return &dot;
    case psDashDot: return &dashDot;
    case psDashDotDot: return &dashDotDot;
    // Null means an unbroken line. The other results point at static vectors and stay valid.
    default: return nullptr;
  }
}

// Writes raw values through a pen mode.
struct RopWriter {
  TBitmap& bitmap;
  TPenMode mode;
  uint32_t mask;

  // There is no bounds check here, so callers must have clipped x and y.
  void Put(int x, int y, uint32_t raw) const {
    if (mode == pmCopy) {
      bitmap.SetRawPixel(x, y, raw);
    } else if (mode != pmNop) {
      // The inverting modes set bits above the pixel's depth and the mask removes them: on a 4-bit
      // value 5, pmNot gives 0xFFFFFFFA, masked to 10.
      bitmap.SetRawPixel(x, y, CanvasRop2(mode, raw, bitmap.RawPixel(x, y)) & mask);
    }
  }
  // Pixels x0..x1 of row y with one raw value.
  void Span(int y, int x0, int x1, uint32_t raw) const {
    if (x1 < x0 || mode == pmNop) return;
    // A plain copy needs no old pixel, so the row is filled in one go; other modes read and write
    // pixel by pixel.
    if (mode == pmCopy) {
      FillRowRaw(bitmap.ScanLine(y), bitmap.BitsPerPixel(), x0, x1 - x0 + 1, raw);
      return;
    }
    for (int x = x0; x <= x1; ++x) Put(x, y, raw);
  }
  void BrushSpan(const TBrushPaint& brush, int y, int x0, int x1) const {
    if (brush.Clear() || x1 < x0) return;
    if (brush.Solid()) {
      Span(y, x0, x1, brush.SolidRaw());
      return;
    }
    uint32_t raw = 0;
    // At tells whether the pattern has ink at this place; the gaps of a hatch leave the old pixel
    // alone.
    for (int x = x0; x <= x1; ++x)
      if (brush.At(x, y, raw)) Put(x, y, raw);
  }
};

// The pen as it paints one-pixel lines: dashes by step number, gaps in the background colour.
class PenPainter {
public:
  PenPainter(TCanvas& canvas, TBitmap& bitmap)
      : writer_{bitmap, canvas.Pen.Mode, CanvasRawMask(bitmap)}, clip_(canvas.ClipRect()) {
    TRawColorCache cache(bitmap);
    pen_ = cache.Raw(canvas.Pen.Color);
    dash_ = DashPattern(canvas.Pen.Style);
    // Dashes apply to one-pixel pens; a wider pen is painted unbroken.
    if (canvas.Pen.Width > 1) dash_ = nullptr;
    if (dash_) {
      // The sum is the length after which the pattern repeats, for example 9 + 6 + 3 + 6 = 24 for
      // psDashDot.
      for (int d : *dash_) period_ += d;
      // Gaps are painted with the brush colour if the brush is plain solid. With a clear, hatched
      // or bitmap brush they stay transparent.
      opaqueGaps_ = canvas.Brush.Style == bsSolid && canvas.Brush.Bitmap == nullptr;
      gap_ = cache.Raw(canvas.Brush.Color);
    }
  }

  const TRect& Clip() const { return clip_; }
  const RopWriter& Writer() const { return writer_; }
  uint32_t PenRaw() const { return pen_; }
  bool Styled() const { return dash_ != nullptr; }

  // Paints one pixel, doing its own clipping. The step picks the dash: with {18, 6}, step 20
  // passes the 18 inked pixels and falls at place 2 of the gap.
  void Plot(int x, int y, int step) const {
    if (!Inside(clip_, x, y)) return;
    if (!dash_) {
      writer_.Put(x, y, pen_);
      return;
    }
    int pos = step % period_;
    bool on = true;
    for (int d : *dash_) {
      if (pos < d) break;
      pos -= d;
      on = !on;
    }
    if (on)
      writer_.Put(x, y, pen_);
    else if (opaqueGaps_)
      writer_.Put(x, y, gap_);
  }

  // A one-pixel segment, end pixel excluded; step counts on from `step`.
  void Segment(TPoint a, TPoint b, int& step) const {
    std::vector<TPoint> points;
    // The points are cut to the clip, and first tells how many steps were left out before them, so
    // dashes don't shift when part of a line is hidden.
    const int first = CanvasLinePoints(a, b, points, &clip_);
    for (size_t i = 0; i < points.size(); ++i)
      Plot(points[i].X, points[i].Y, step + first + static_cast<int>(i));
    // Advances by the full length, hidden pixels included. As the end pixel is left out, a joint
    // belongs to the next segment alone and isn't painted twice in a mode such as pmXor.
    step += CanvasLineLength(a, b);
  }

private:
  RopWriter writer_;
  TRect clip_;
  uint32_t pen_ = 0;
  uint32_t gap_ = 0;
  const std::vector<int>* dash_ = nullptr;
  int period_ = 0;
  bool opaqueGaps_ = false;
};

bool PenVisible(const TPen& pen) { return pen.Style != psClear && pen.Mode != pmNop; }

// A wide pen along a path: the union of round-capped strokes of the pen's width around every
// segment, each pixel painted once.
void PaintWidePath(const PenPainter& painter, const std::vector<TPoint>& path, int width,
                   bool closed) {
  if (path.empty()) return;
  const double half = width / 2.0;
  // Even widths have their centre on a pixel corner.
  const double shift = (width % 2 == 0) ? -0.5 : 0.0;
  // Kept in 64 bits, since path points may lie near the ends of the int range.
  int64_t minX = path[0].X, maxX = path[0].X, minY = path[0].Y, maxY = path[0].Y;
  for (const TPoint& p : path) {
    minX = std::min<int64_t>(minX, p.X);
    maxX = std::max<int64_t>(maxX, p.X);
    minY = std::min<int64_t>(minY, p.Y);
    maxY = std::max<int64_t>(maxY, p.Y);
  }
  const int64_t reach = width / 2 + 1;
  const TRect& clip = painter.Clip();
  // The mark buffer covers just the part of the path's box inside the clip, so its size doesn't
  // grow with far-off points.
  const int64_t left = std::max<int64_t>(minX - reach, clip.Left);
  const int64_t right = std::min<int64_t>(maxX + reach, clip.Right - 1);
  const int64_t top = std::max<int64_t>(minY - reach, clip.Top);
  const int64_t bottom = std::min<int64_t>(maxY + reach, clip.Bottom - 1);
  if (right < left || bottom < top) return;
  const int64_t w = right - left + 1;
  const int64_t h = bottom - top + 1;
  std::vector<uint8_t> marks(static_cast<size_t>(w * h), 0);
  // The small addition keeps pixels exactly on the edge from being lost to rounding.
  const double limit = half * half + 1e-9;
  auto stroke = [&](TPoint a, TPoint b) {
    const double ax = a.X + shift, ay = a.Y + shift, bx = b.X + shift, by = b.Y + shift;
    const double dx = bx - ax, dy = by - ay;
    const double len2 = dx * dx + dy * dy;
    const int64_t x0 = std::max<int64_t>(left, std::min(a.X, b.X) - reach);
    const int64_t x1 = std::min<int64_t>(right, std::max(a.X, b.X) + reach);
    const int64_t y0 = std::max<int64_t>(top, std::min(a.Y, b.Y) - reach);
    const int64_t y1 = std::min<int64_t>(bottom, std::max(a.Y, b.Y) + reach);
    for (int64_t y = y0; y <= y1; ++y) {
      for (int64_t x = x0; x <= x1; ++x) {
        // t is the nearest place along the segment, from 0 to 1. Clamping it makes the round ends,
        // and a segment of no length becomes a dot.
        double t = len2 > 0 ? ((x - ax) * dx + (y - ay) * dy) / len2 : 0.0;
        t = std::clamp(t, 0.0, 1.0);
        const double ex = x - (ax + t * dx), ey = y - (ay + t * dy);
        if (ex * ex + ey * ey <= limit) marks[static_cast<size_t>((y - top) * w + (x - left))] = 1;
      }
    }
  };
  if (path.size() == 1) stroke(path[0], path[0]);
  for (size_t i = 0; i + 1 < path.size(); ++i) stroke(path[i], path[i + 1]);
  // With two points the closing stroke would go back over the same segment.
  if (closed && path.size() > 2) stroke(path.back(), path.front());
  const uint32_t pen = painter.PenRaw();
  // Marks are painted after the strokes are joined, so overlaps are written once; under pmXor a
  // second write would undo the first.
  for (int64_t y = 0; y < h; ++y)
    for (int64_t x = 0; x < w; ++x)
      if (marks[static_cast<size_t>(y * w + x)])
        painter.Writer().Put(static_cast<int>(left + x), static_cast<int>(top + y), pen);
}

// Paints the outline of a path with the pen (one-pixel with dashes, or wide).
void PaintPath(TCanvas& canvas, TBitmap& bitmap, const std::vector<TPoint>& path, bool closed) {
  // Needs a bitmap that is not empty, which the callers have checked.
  if (!PenVisible(canvas.Pen) || path.empty()) return;
  PenPainter painter(canvas, bitmap);
  if (canvas.Pen.Width > 1) {
    PaintWidePath(painter, path, canvas.Pen.Width, closed);
    return;
  }
  // One counter runs through the whole path, so dashes carry on round the corners.
  int step = 0;
  for (size_t i = 0; i + 1 < path.size(); ++i) painter.Segment(path[i], path[i + 1], step);
  if (closed && path.size() > 2) painter.Segment(path.back(), path.front(), step);
}

using ShapeRows = std::vector<TSpan>;
// The rows firstRow..lastRow of a shape in a box (the first returned row is max(y1, firstRow)).
using ShapeFunction = ShapeRows (*)(int x1, int y1, int x2, int y2, int cw, int ch, int firstRow,
                                    int lastRow);

ShapeRows RectRows(int x1, int y1, int x2, int y2, int, int, int firstRow, int lastRow) {
  const int64_t from = std::max(y1, firstRow);
  // Rows run from y1 up to y2 - 1, while lastRow itself is included. The sum is made in 64 bits so
  // that adding 1 can't overflow.
  const int64_t to = std::min<int64_t>(y2, static_cast<int64_t>(lastRow) + 1);
  if (x2 <= x1 || to <= from) return {};
  return ShapeRows(static_cast<size_t>(to - from), TSpan{x1, x2 - 1});
}
ShapeRows EllipseRows(int x1, int y1, int x2, int y2, int, int, int firstRow, int lastRow) {
  if (x2 <= x1 || y2 <= y1) return {};
  return CanvasEllipseSpans(x1, y1, x2, y2, firstRow, lastRow);
}
ShapeRows RoundRectRows(int x1, int y1, int x2, int y2, int cw, int ch, int firstRow,
                        int lastRow) {
  if (x2 <= x1 || y2 <= y1) return {};
  return CanvasRoundRectSpans(x1, y1, x2, y2, std::max(cw, 0), std::max(ch, 0), firstRow, lastRow);
}

// Rows of a shape starting at row `top`, painted through a clip.
void ForClippedRows(const ShapeRows& rows, int top, const TRect& clip,
                    const std::function<void(int y, int x0, int x1)>& paint) {
  for (size_t i = 0; i < rows.size(); ++i) {
    const int64_t y = static_cast<int64_t>(top) + static_cast<int64_t>(i);
    if (y < clip.Top || y >= clip.Bottom) continue;
    const TSpan& s = rows[i];
    // Span ends are included but the clip's right side is not, hence the 1 less.
    const int x0 = std::max(s.Left, clip.Left), x1 = std::min(s.Right, clip.Right - 1);
    if (x0 <= x1) paint(static_cast<int>(y), x0, x1);
  }
}

// A closed shape in a box: the brush inside the pen outline. Without a pen the brush fills the
// box made one pixel smaller at the right and bottom, as the platform does.
void PaintClosedShape(TCanvas& canvas, int x1, int y1, int x2, int y2, ShapeFunction shape,
                      int cw = 0, int ch = 0) {
  TBitmap* bitmap = canvas.Bitmap();
  if (!bitmap || bitmap->Empty()) return;
  constexpr int kFar = 1 << 29;  // keeps the arithmetic below inside int
  // Positions up to 536870912 can be added in pairs, as for the centre below, and still fit an
  // int.
  x1 = std::clamp(x1, -kFar, kFar);
  x2 = std::clamp(x2, -kFar, kFar);
  y1 = std::clamp(y1, -kFar, kFar);
  y2 = std::clamp(y2, -kFar, kFar);
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  const TRect clip = canvas.ClipRect();
  if (clip.IsEmpty()) return;
  const TBrushPaint brush(canvas.Brush, *bitmap);
  // The inside of the shape is written with the pen's mode too, not with a plain copy.
  const RopWriter writer{*bitmap, canvas.Pen.Mode, CanvasRawMask(*bitmap)};
  auto fill = [&](const ShapeRows& rows, int top) {
    ForClippedRows(rows, top, clip, [&](int y, int a, int b) { writer.BrushSpan(brush, y, a, b); });
  };
  // Only the rows of the clip are made, with one more on each side for the outline test.
  int firstRow = clip.Top - 1, lastRow = clip.Bottom;
  // Reads firstRow and lastRow when called, so the change made for styled pens below takes effect.
  // The row number of the first result comes back in top.
  auto rowsOf = [&](int bx1, int by1, int bx2, int by2, int bcw, int bch, int& top) {
    top = std::max(by1, firstRow);
    return shape(bx1, by1, bx2, by2, bcw, bch, firstRow, lastRow);
  };
  int top = 0;

  if (!PenVisible(canvas.Pen)) {
    // A pen in pmNop mode suppresses the brush as well, since both write through that mode. A
    // psClear pen gets past this test and still fills.
    if (canvas.Pen.Mode == pmNop && canvas.Pen.Style != psClear) return;
    const ShapeRows rows = rowsOf(x1, y1, x2 - 1, y2 - 1, cw, ch, top);
    fill(rows, top);
    return;
  }
  PenPainter painter(canvas, *bitmap);
  const int width = std::max(canvas.Pen.Width, 1);
  if (width == 1) {
    // A styled outline needs the whole ring for its dash order.
    if (painter.Styled() && static_cast<int64_t>(y2) - y1 <= 65536) {
      firstRow = y1;
      lastRow = y2;
    }
    const ShapeRows rows = rowsOf(x1, y1, x2, y2, cw, ch, top);
    ShapeRows left, right, inner;
    CanvasSplitOutline(rows, left, right, inner);
    // The brush fills the inside without the outline pixels, so pen and brush don't both write to
    // a pixel.
    fill(inner, top);
    if (!painter.Styled()) {
      auto outline = [&](int y, int a, int b) { writer.Span(y, a, b, painter.PenRaw()); };
      ForClippedRows(left, top, clip, outline);
      ForClippedRows(right, top, clip, outline);
      return;
    }
    // Dashes run round the outline clockwise from the top-left.
    std::vector<std::pair<double, TPoint>> ring;
    const double cx = (x1 + x2 - 1) / 2.0, cy = (y1 + y2 - 1) / 2.0;
    const double pi = std::acos(-1.0);
    // The tiny step back gives the top-left corner a key just above zero, so rounding can't send
    // it to the end of the ring.
    const double start = std::atan2(y1 - cy, x1 - cx) - 1e-9;
    for (const ShapeRows* part : {&left, &right}) {
      for (size_t i = 0; i < part->size(); ++i) {
        const TSpan& s = (*part)[i];
        const int y = top + static_cast<int>(i);
        for (int x = s.Left; x <= s.Right; ++x) {
          // As y grows downwards, a rising angle runs clockwise. Negative differences are moved up
          // by a full turn.
          double key = std::atan2(y - cy, x - cx) - start;
          if (key < 0) key += 2 * pi;
          ring.emplace_back(key, TPoint{x, y});
        }
      }
    }
    // A stable sort keeps pixels with the same angle in the order they were collected, so the
    // dashes come out the same on each run.
    std::stable_sort(ring.begin(), ring.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < ring.size(); ++i)
      painter.Plot(ring[i].second.X, ring[i].second.Y, static_cast<int>(i));
    return;
  }
  // Wide pens: the band between the shape grown by half the width (not grown for an inside
  // frame) and the same shape shrunk by the whole width.
  const int out = canvas.Pen.Style == psInsideFrame ? 0 : width / 2;
  const int in = width - out;
  int outerTop = 0, innerTop = 0;
  const ShapeRows outer =
      rowsOf(x1 - out, y1 - out, x2 + out, y2 + out, cw + 2 * out, ch + 2 * out, outerTop);
  const ShapeRows inner =
      rowsOf(x1 + in, y1 + in, x2 - in, y2 - in, cw - 2 * in, ch - 2 * in, innerTop);
  fill(inner, innerTop);
  for (size_t i = 0; i < outer.size(); ++i) {
    const int y = outerTop + static_cast<int>(i);
    if (y < clip.Top || y >= clip.Bottom) continue;
    const TSpan& o = outer[i];
    TSpan hole;
    // The two shapes start at different rows, so the inner row is found by its y. Where there is
    // none, the hole stays empty and the whole outer row is inked.
    const int k = y - innerTop;
    if (k >= 0 && k < static_cast<int>(inner.size())) hole = inner[static_cast<size_t>(k)];
    auto band = [&](int a, int b) {
      a = std::max(a, clip.Left);
      b = std::min(b, clip.Right - 1);
      writer.Span(y, a, b, painter.PenRaw());
    };
    if (hole.Empty()) {
      band(o.Left, o.Right);
    } else {
      // A side of the band that lies outside the clip ends up with its ends crossed, and Span
      // skips it.
      band(o.Left, hole.Left - 1);
      band(hole.Right + 1, o.Right);
    }
  }
}

// Lays a mask of one coverage byte per pixel over the bitmap at x, y plus the mask's own offset.
// Pen modes play no part in text.
void BlendTextMask(TBitmap& bitmap, const TRect& clip, int x, int y, const TTextMask& mask,
                   TColor color) {
  const TColor c = Rgb(color);
  TRawColorCache cache(bitmap);
  const uint32_t ink = cache.Raw(c);
  for (int my = 0; my < mask.Height; ++my) {
    const int64_t ty = static_cast<int64_t>(y) + mask.OffsetY + my;
    if (ty < clip.Top || ty >= clip.Bottom) continue;
    const uint8_t* row = mask.Coverage.data() + static_cast<size_t>(my) * mask.Width;
    for (int mx = 0; mx < mask.Width; ++mx) {
      const int cov = row[mx];
      if (cov == 0) continue;
      const int64_t tx = static_cast<int64_t>(x) + mask.OffsetX + mx;
      if (tx < clip.Left || tx >= clip.Right) continue;
      const int px = static_cast<int>(tx), py = static_cast<int>(ty);
      // Full coverage stores the ink's raw value directly, without reading the old pixel.
      if (cov == 255) {
        bitmap.SetRawPixel(px, py, ink);
        continue;
      }
      const TColor d = bitmap.PixelColor(px, py);
      auto mix = [&](int shift) {
        const int f = (c >> shift) & 0xFF, b = (d >> shift) & 0xFF;
        // Adding 127 rounds the division. Black ink over a channel of 255 at coverage 128 gives
        // (255 * 127 + 127) / 255 = 127.
        return static_cast<TColor>((f * cov + b * (255 - cov) + 127) / 255) << shift;
      };
      bitmap.SetRawPixel(px, py, cache.Raw(mix(0) | mix(8) | mix(16)));
    }
  }
}

}  // namespace

// ---- shared pixel helpers ----

uint32_t CanvasRawMask(const TBitmap& bitmap) {
  switch (bitmap.PixelFormat()) {
    case pf1bit: return 0x1;
    case pf4bit: return 0xF;
    case pf8bit: return 0xFF;
    case pf15bit: return 0x7FFF;
    case pf16bit: return 0xFFFF;
    // For 24 and 32-bit formats the three colour bytes count; a fourth byte takes no part in
    // comparisons or mode results.
    default: return 0xFFFFFF;
  }
}

// Bits above the pixel's depth may be set in the result, so the caller has to mask it. A mode
// outside the list acts like pmCopy.
uint32_t CanvasRop2(TPenMode mode, uint32_t p, uint32_t d) {
  switch (mode) {
    case pmBlack: return 0;
    case pmWhite: return 0xFFFFFFFF;
    case pmNop: return d;
    case pmNot: return ~d;
    case pmCopy: return p;
    case pmNotCopy: return ~p;
    case pmMergePenNot: return p | ~d;
    case pmMaskPenNot: return p & ~d;
    case pmMergeNotPen: return ~p | d;
    case pmMaskNotPen: return ~p & d;
    case pmMerge: return p | d;
    case pmNotMerge: return ~(p | d);
    case pmMask: return p & d;
    case pmNotMask: return ~(p & d);
    case pmXor: return p ^ d;
    case pmNotXor: return ~(p ^ d);
  }
  return p;
}

uint32_t CanvasRop3(uint32_t rop, uint32_t p, uint32_t s, uint32_t d) {
  // The operation's truth table is the byte in bits 16 to 23. The frequent codes are answered
  // directly, the rest are built up bit by bit below.
  const uint32_t code = (rop >> 16) & 0xFF;
  switch (code) {
    case 0x00: return 0;
    case 0xFF: return 0xFFFFFFFF;
    case 0xCC: return s;
    case 0x33: return ~s;
    case 0x88: return s & d;
    case 0xEE: return s | d;
    case 0x66: return s ^ d;
    case 0x55: return ~d;
    case 0x44: return s & ~d;
    case 0x11: return ~(s | d);
    case 0xBB: return ~s | d;
    case 0xC0: return p & s;
    case 0xF0: return p;
    case 0x5A: return p ^ d;
    case 0xAA: return d;
    default: break;
  }
  uint32_t result = 0;
  for (int i = 0; i < 8; ++i) {
    if (!(code & (1u << i))) continue;
    // Bit i of the code is the result for the inputs p, s, d that spell i in binary. Code 0xC0 has
    // bits 6 and 7 set: p and s are 1 and d is either, which is p & s.
    result |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
  }
  return result;
}

bool CanvasRopUsesSource(uint32_t rop) {
  const uint32_t code = (rop >> 16) & 0xFF;
  // Compares table entries that differ in s alone, two places apart. For 0xCC they differ, so the
  // source is used; for 0x5A the masked result is 0 and no source is needed.
  return (((code >> 2) ^ code) & 0x33) != 0;
}

bool CanvasRopUsesPattern(uint32_t rop) {
  const uint32_t code = (rop >> 16) & 0xFF;
  // The same test for the pattern, whose entries lie four places apart: 0xF0 depends on it and
  // 0xCC doesn't.
  return (((code >> 4) ^ code) & 0x0F) != 0;
}

TRawColorCache::TRawColorCache(const TBitmap& bitmap)
    : bitmap_(bitmap), palette_(PaletteSizeOf(bitmap.PixelFormat()) > 0) {
  // 4096 slots go with the & 4095 in Raw. Formats without a palette convert directly and need no
  // slots.
  if (palette_) cache_.resize(4096);
}

uint32_t TRawColorCache::Raw(TColor color) {
  const TColor c = Rgb(color);
  if (!palette_) return bitmap_.ColorToRaw(c);
  // A colour has one possible slot, and a clash simply replaces the older entry. Entries are not
  // renewed when the palette changes, so a cache should not be kept across such a change.
  Entry& e = cache_[(c ^ (c >> 11) ^ (c >> 19)) & 4095];
  if (e.color != c) {
    e.color = c;
    e.raw = bitmap_.ColorToRaw(c);
  }
  return e.raw;
}

// Turns the brush into raw values for the target's format, so the paint fits that format alone.
// Clear wins over a brush bitmap, and a brush bitmap wins over the other styles.
TBrushPaint::TBrushPaint(const TBrush& brush, const TBitmap& target) {
  if (brush.Style == bsClear) {
    clear_ = true;
    return;
  }
  TRawColorCache cache(target);
  solid_ = cache.Raw(brush.Color);
  if (brush.Bitmap && !brush.Bitmap->Empty()) {
    const TBitmap& pattern = *brush.Bitmap;
    // Of a larger pattern the top-left 1024 x 1024 pixels are used.
    width_ = std::min(pattern.Width(), 1024);
    height_ = std::min(pattern.Height(), 1024);
    pattern_.resize(static_cast<size_t>(width_) * height_);
    // Marks the whole pattern as ink, so a brush bitmap has no gaps, unlike the hatches below.
    set_.assign(pattern_.size(), 1);
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x)
        pattern_[static_cast<size_t>(y) * width_ + x] = cache.Raw(pattern.PixelColor(x, y));
    return;
  }
  if (brush.Style == bsSolid) return;
  width_ = height_ = 8;
  pattern_.assign(64, solid_);
  set_.assign(64, 0);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      const bool h = y == 0, v = x == 0;
      // On the 8 x 8 tile f is the diagonal from the top-left corner, where x equals y, and b the
      // one from the top-right, where x + y is 7.
      const bool f = ((x - y) & 7) == 0, b = ((x + y) & 7) == 7;
      bool on = false;
      switch (brush.Style) {
        case bsHorizontal: on = h; break;
        case bsVertical: on = v; break;
        case bsFDiagonal: on = f; break;
        case bsBDiagonal: on = b; break;
        case bsCross: on = h || v; break;
        case bsDiagCross: on = f || b; break;
        default: break;
      }
      set_[static_cast<size_t>(y) * 8 + x] = on ? 1 : 0;
    }
  }
}

// ---- text hook and font ----

void SetTextRenderer(ITextRenderer* renderer) { gTextRenderer = renderer; }
ITextRenderer* GetTextRenderer() { return gTextRenderer; }

int TFont::Size() const {
  // The inverse of SetSize with the sign turned. At 96 pixels per inch, size 12 is stored as
  // height -16 and read back as 16 * 72 / 96 = 12.
  return -Round32(static_cast<double>(height_) * 72.0 / PixelsPerInch);
}

void TFont::SetSize(int size) {
  height_ = -Round32(static_cast<double>(size) * PixelsPerInch / 72.0);
}

// ---- the canvas ----

TCanvas::TCanvas(TBitmap* bitmap) : bitmap_(bitmap) {}

void TCanvas::SetClipRect(const TRect& rect) {
  clipped_ = true;
  // Stored as given and cut to the bitmap in ClipRect, so it still holds after the bitmap changes
  // size.
  clip_ = rect;
}

void TCanvas::ClearClipRect() { clipped_ = false; }

TRect TCanvas::ClipRect() const {
  if (!bitmap_) return TRect{};
  TRect r{0, 0, bitmap_->Width(), bitmap_->Height()};
  if (clipped_) r = Intersect(r, clip_);
  return r.IsEmpty() ? TRect{} : r;
}

TColor TCanvas::GetPixel(int x, int y) const {
  // The value for a point outside the clip has its top byte set, which sets it apart from plain
  // RGB colours.
  if (!bitmap_ || !Inside(ClipRect(), x, y)) return 0xFFFFFFFF;
  return bitmap_->PixelColor(x, y);
}

void TCanvas::SetPixel(int x, int y, TColor color) {
  if (!bitmap_ || !Inside(ClipRect(), x, y)) return;
  bitmap_->SetRawPixel(x, y, bitmap_->ColorToRaw(Rgb(color)));
}

void TCanvas::FillRect(const TRect& rect) {
  if (!bitmap_) return;
  const TRect r = Intersect(rect, ClipRect());
  if (r.IsEmpty()) return;
  const TBrushPaint brush(Brush, *bitmap_);
  // Fills copy the brush whatever Pen.Mode says.
  const RopWriter writer{*bitmap_, pmCopy, CanvasRawMask(*bitmap_)};
  for (int y = r.Top; y < r.Bottom; ++y) writer.BrushSpan(brush, y, r.Left, r.Right - 1);
}

void TCanvas::FrameRect(const TRect& rect) {
  if (!bitmap_ || rect.IsEmpty()) return;
  const TRect clip = ClipRect();
  const TBrushPaint brush(Brush, *bitmap_);
  const RopWriter writer{*bitmap_, pmCopy, CanvasRawMask(*bitmap_)};
  const ShapeRows rows =
      RectRows(rect.Left, rect.Top, rect.Right, rect.Bottom, 0, 0, clip.Top - 1, clip.Bottom);
  // Must match the first row that RectRows returns for this range, or the frame is painted at the
  // wrong height.
  const int top = std::max(rect.Top, clip.Top - 1);
  ShapeRows left, right, inner;
  CanvasSplitOutline(rows, left, right, inner);
  auto paint = [&](int y, int a, int b) { writer.BrushSpan(brush, y, a, b); };
  ForClippedRows(left, top, clip, paint);
  ForClippedRows(right, top, clip, paint);
}

void TCanvas::MoveTo(int x, int y) { PenPos = TPoint{x, y}; }

void TCanvas::LineTo(int x, int y) {
  const TPoint to{x, y};
  // The end pixel isn't painted, so a following LineTo starts on it. The pen position moves even
  // when there is no bitmap.
  if (bitmap_ && !bitmap_->Empty()) PaintPath(*this, *bitmap_, {PenPos, to}, false);
  PenPos = to;
}

void TCanvas::Polyline(const std::vector<TPoint>& points) {
  if (!bitmap_ || bitmap_->Empty() || points.size() < 2) return;
  PaintPath(*this, *bitmap_, points, false);
}

void TCanvas::PolyBezier(const std::vector<TPoint>& points) {
  // A curve takes a start point, two control points and an end point.
  if (!bitmap_ || bitmap_->Empty() || points.size() < 4) return;
  PaintPath(*this, *bitmap_, CanvasBezierPolyline(points), false);
}

void TCanvas::Rectangle(int x1, int y1, int x2, int y2) {
  PaintClosedShape(*this, x1, y1, x2, y2, RectRows);
}

void TCanvas::Ellipse(int x1, int y1, int x2, int y2) {
  PaintClosedShape(*this, x1, y1, x2, y2, EllipseRows);
}

void TCanvas::RoundRect(int x1, int y1, int x2, int y2, int cornerWidth, int cornerHeight) {
  PaintClosedShape(*this, x1, y1, x2, y2, RoundRectRows, std::abs(cornerWidth),
                   std::abs(cornerHeight));
}

void TCanvas::Polygon(const std::vector<TPoint>& points) {
  if (!bitmap_ || bitmap_->Empty() || points.size() < 2) return;
  const TRect clip = ClipRect();
  if (clip.IsEmpty()) return;
  const TBrushPaint brush(Brush, *bitmap_);
  const RopWriter writer{*bitmap_, Pen.Mode, CanvasRawMask(*bitmap_)};
  // The fill runs even if the pen is invisible; PaintPath makes its own check for the outline. For
  // two points the outline is a single line, as there is nothing to close.
  const TPolygonRows rows = CanvasPolygonSpans(points, &clip);
  for (size_t i = 0; i < rows.Rows.size(); ++i)
    for (const TSpan& s : rows.Rows[i])
      writer.BrushSpan(brush, rows.Top + static_cast<int>(i), s.Left, s.Right);
  PaintPath(*this, *bitmap_, points, true);
}

void TCanvas::FloodFill(int x, int y, TColor color, TFillStyle style) {
  if (!bitmap_) return;
  const TRect clip = ClipRect();
  if (!Inside(clip, x, y)) return;
  TBitmap& b = *bitmap_;
  const uint32_t mask = CanvasRawMask(b);
  // Colours are compared as raw values, so in palette formats two colours with the same index
  // count as equal.
  const uint32_t key = TRawColorCache(b).Raw(color) & mask;
  auto wanted = [&](int px, int py) {
    const bool same = (b.RawPixel(px, py) & mask) == key;
    // fsSurface spreads over pixels of the given colour, the other style over everything up to
    // that colour.
    return style == fsSurface ? same : !same;
  };
  if (!wanted(x, y)) return;
  const int w = clip.Width(), h = clip.Height();
  // The area is found completely before painting starts. Painting during the search would change
  // the pixels that wanted tests.
  std::vector<uint8_t> region(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
  auto at = [&](int px, int py) -> uint8_t& {
    return region[static_cast<size_t>(py - clip.Top) * static_cast<size_t>(w) +
                  static_cast<size_t>(px - clip.Left)];
  };
  // Scanline fill: each seed grows to its whole run, then seeds the rows above and below.
  std::vector<TPoint> seeds{TPoint{x, y}};
  while (!seeds.empty()) {
    const TPoint s = seeds.back();
    seeds.pop_back();
    // Another run may have covered this seed since it was pushed.
    if (at(s.X, s.Y) || !wanted(s.X, s.Y)) continue;
    int l = s.X, r = s.X;
    while (l > clip.Left && !at(l - 1, s.Y) && wanted(l - 1, s.Y)) --l;
    while (r + 1 < clip.Right && !at(r + 1, s.Y) && wanted(r + 1, s.Y)) ++r;
    for (int px = l; px <= r; ++px) at(px, s.Y) = 1;
    for (int ny : {s.Y - 1, s.Y + 1}) {
      if (ny < clip.Top || ny >= clip.Bottom) continue;
      bool inRun = false;
      for (int px = l; px <= r; ++px) {
        // A seed is pushed where an open stretch begins, so a stretch of 50 open pixels adds one
        // entry and not 50.
        const bool open = !at(px, ny) && wanted(px, ny);
        if (open && !inRun) seeds.push_back(TPoint{px, ny});
        inRun = open;
      }
    }
  }
  const TBrushPaint brush(Brush, b);
  const RopWriter writer{b, pmCopy, mask};
  for (int py = clip.Top; py < clip.Bottom; ++py) {
    int px = clip.Left;
    while (px < clip.Right) {
      if (!at(px, py)) {
        ++px;
        continue;
      }
      // Neighbouring marks are joined into one span, which lets a solid brush fill them in one go.
      int end = px;
      while (end + 1 < clip.Right && at(end + 1, py)) ++end;
      writer.BrushSpan(brush, py, px, end);
      px = end + 1;
    }
  }
}

TSize TCanvas::TextExtent(const std::string& text) const {
  if (!gTextRenderer) return TSize{};
  return gTextRenderer->Measure(Font, text);
}

int TCanvas::TextWidth(const std::string& text) const { return TextExtent(text).cx; }
int TCanvas::TextHeight(const std::string& text) const { return TextExtent(text).cy; }

void TCanvas::TextOut(int x, int y, const std::string& text) {
  // Measured even when there is nothing to paint on, as the pen position moves by the text's width
  // at the end.
  const TSize size = TextExtent(text);
  if (gTextRenderer && bitmap_ && !bitmap_->Empty()) {
    const TRect clip = ClipRect();
    if (Brush.Style != bsClear) {
      const TRect cell = Intersect(Rect(x, y, x + size.cx, y + size.cy), clip);
      if (!cell.IsEmpty()) {
        const uint32_t bk = bitmap_->ColorToRaw(Rgb(Brush.Color));
        for (int py = cell.Top; py < cell.Bottom; ++py)
          FillRowRaw(bitmap_->ScanLine(py), bitmap_->BitsPerPixel(), cell.Left, cell.Width(), bk);
      }
    }
    if (!clip.IsEmpty() && !text.empty()) {
      // Palette formats get hard-edged text; elsewhere the edges are blended.
      const bool antialias = PaletteSizeOf(bitmap_->PixelFormat()) == 0;
      BlendTextMask(*bitmap_, clip, x, y, gTextRenderer->Render(Font, text, antialias), Font.Color);
    }
  }
  PenPos = TPoint{x + size.cx, y};
}

void TCanvas::TextRect(const TRect& rect, int x, int y, const std::string& text) {
  if (!gTextRenderer || !bitmap_ || bitmap_->Empty()) return;
  const TRect clip = Intersect(ClipRect(), rect);
  if (clip.IsEmpty()) return;
  // The whole clipped rectangle gets the background here, not just the cell of the text as in
  // TextOut, and the pen position stays where it was.
  if (Brush.Style != bsClear) {
    const uint32_t bk = bitmap_->ColorToRaw(Rgb(Brush.Color));
    for (int py = clip.Top; py < clip.Bottom; ++py)
      FillRowRaw(bitmap_->ScanLine(py), bitmap_->BitsPerPixel(), clip.Left, clip.Width(), bk);
  }
  if (text.empty()) return;
  const bool antialias = PaletteSizeOf(bitmap_->PixelFormat()) == 0;
  BlendTextMask(*bitmap_, clip, x, y, gTextRenderer->Render(Font, text, antialias), Font.Color);
}

// Draws nested one-pixel frames and leaves rect as the area inside them. A rect of 10 x 10 with
// width 2 comes back as 6 x 6, also when there is no bitmap.
void Frame3D(TCanvas& canvas, TRect& rect, TColor topColor, TColor bottomColor, int width) {
  TBitmap* bitmap = canvas.Bitmap();
  for (int k = 0; k < width; ++k) {
    if (bitmap && !bitmap->Empty()) {
      const TRect clip = canvas.ClipRect();
      const uint32_t top = TRawColorCache(*bitmap).Raw(topColor);
      const uint32_t bottom = TRawColorCache(*bitmap).Raw(bottomColor);
      const RopWriter writer{*bitmap, pmCopy, CanvasRawMask(*bitmap)};
      auto span = [&](int y, int x0, int x1, uint32_t raw) {
        if (y < clip.Top || y >= clip.Bottom) return;
        writer.Span(y, std::max(x0, clip.Left), std::min(x1, clip.Right - 1), raw);
      };
      const int l = rect.Left, t = rect.Top, r = rect.Right - 1, b = rect.Bottom - 1;
      if (r >= l && b >= t) {
        // The top row stops one pixel short and the bottom row runs the full width, so the
        // top-right and bottom-left corners take the bottom colour.
        span(t, l, r - 1, top);
        for (int y = t; y < b; ++y) span(y, l, l, top);
        for (int y = t; y < b; ++y) span(y, r, r, bottom);
        span(b, l, r, bottom);
      }
    }
    rect.Left += 1;
    rect.Top += 1;
    rect.Right -= 1;
    rect.Bottom -= 1;
  }
}
