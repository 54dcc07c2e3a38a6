/*
 * Blends anti-aliased lines into 24-bit bitmaps, builds a checker brush, draws two small marks and
 * fits text to a width. The functions share no state and can be called in whatever order; those
 * that draw the marks leave the canvas with a changed pen or brush.
 */
#include "raster/Primitives.h"

#include <vector>

#include "base/Lists.h"
#include "platform/Canvas.h"
#include "platform/Graphics.h"
#include "raster/BitmapAccess.h"
#include "raster/Compose.h"

void bmpDrawAALine(TBitmap& bitmap, const TPoint& from, const TPoint& to, double width,
                   uint32_t color, bool antiAlias) {
  if (bitmap.PixelFormat() != pf24bit || bitmap.Empty()) return;
  TListPoint points;
  TListByte coverage;
  AALinePoints(from, to, Rect(0, 0, bitmap.Width(), bitmap.Height()), points, coverage, width,
               antiAlias);
  for (int32_t i = 0; i < points.Count(); ++i) {
    const TPoint p = points.Get(i);
    if (p.X < 0 || p.Y < 0 || p.X >= bitmap.Width() || p.Y >= bitmap.Height()) continue;
    // The two lists run in parallel; a point without a coverage entry counts as full.
    const uint32_t c = i < coverage.Count() ? coverage.Get(i) : 255;
    uint32_t scaled = 0;
    // Alpha is scaled along with the three colour bytes, rounding down: a byte of 200 at coverage
    // 128 becomes 100.
    for (int b = 0; b < 4; ++b) scaled |= (((color >> (8 * b)) & 0xFF) * c / 255) << (8 * b);
    uint8_t* px = bitmap.ScanLine(p.Y) + 3 * static_cast<int64_t>(p.X);
    const TColor under = RGB(px[2], px[1], px[0]);
    const TColor out = BlendColor(scaled, under);
    px[0] = GetBValue(out);
    px[1] = GetGValue(out);
    px[2] = GetRValue(out);
  }
}

TBrush CreateCheckerBrush(TColor color1, TColor color2, std::unique_ptr<TBitmap>& bitmap) {
  // The brush gets only a raw pointer, so ownership goes to the caller. A bitmap the caller's
  // pointer held before is freed here, which ends the use of a brush made from it.
  bitmap = std::make_unique<TBitmap>();
  bmpMakeChecker(*bitmap, 8, 8, color2, color1);
  TBrush brush;
  brush.Bitmap = bitmap.get();
  return brush;
}

void DrawSmallTriangle(TCanvas& canvas, int x, int y) {
  canvas.Pen.Color = clBlack;
  canvas.Brush.Color = clBlack;
  canvas.Brush.Style = bsSolid;
  canvas.Polygon({Point(x - 3, y + 4), Point(x + 3, y + 4), Point(x, y + 1)});
}

void DrawCornerMark(TCanvas& canvas, int x, int y) {
  canvas.Pen.Color = clWhite;
  canvas.Polyline({Point(x - 8, y - 2), Point(x - 2, y - 2), Point(x - 2, y - 8),
                   Point(x - 8, y - 2)});
  canvas.Pen.Color = clBlack;
  for (int i = 0; i <= 3; ++i) {
    canvas.MoveTo(x + i - 6, y - i - 3);
    canvas.LineTo(x - 2, y - i - 3);
  }
}

void DrawTextEllipsis(TCanvas& canvas, const std::string& text, const TRect& rect) {
  // Count and cut by UTF-8 characters, never inside one.
  std::vector<std::string> chars;
  for (size_t i = 0; i < text.size();) {
    // Takes a lead byte and up to three continuation bytes (10xxxxxx). Starting from 1 keeps the
    // loop moving even on a stray byte.
    size_t len = 1;
    while (i + len < text.size() && (static_cast<uint8_t>(text[i + len]) & 0xC0) == 0x80 &&
           len < 4)
      ++len;
    chars.push_back(text.substr(i, len));
    i += len;
  }
  const int available = rect.Right - rect.Left;
  const int n = static_cast<int>(chars.size());
  if (canvas.TextWidth(text) <= available || n <= 5) {
    canvas.TextOut(rect.Left, rect.Top, text);
    return;
  }
  int running = canvas.TextWidth("...");
  // First character (0-based) whose width takes the running width to half the space.
  int i = 0;
  std::string head;
  while (i < n) {
    running += canvas.TextWidth(chars[static_cast<size_t>(i)]);
    // With 100 pixels available the head ends before the character that brings the sum, dots
    // included, to 50. That character's width stays in the sum, so the tail below starts with it
    // already counted.
    if (running >= available / 2) break;
    head += chars[static_cast<size_t>(i)];
    ++i;
  }
  std::string result = head + "...";
  for (int j = n - 1; j >= i; --j) {
    running += canvas.TextWidth(chars[static_cast<size_t>(j)]);
    if (running >= available) {
      for (int k = j; k < n; ++k) result += chars[static_cast<size_t>(k)];
      break;
    }
  }
  canvas.TextOut(rect.Left, rect.Top, result);
}
