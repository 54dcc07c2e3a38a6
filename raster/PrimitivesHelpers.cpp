#include "raster/Primitives.h"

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
    const uint32_t c = i < coverage.Count() ? coverage.Get(i) : 255;
    uint32_t scaled = 0;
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
  const int available = rect.Right - rect.Left;
  const int n = static_cast<int>(text.size());
  if (canvas.TextWidth(text) <= available || n <= 5) {
    canvas.TextOut(rect.Left, rect.Top, text);
    return;
  }
  int running = canvas.TextWidth("...");
  // First character (0-based) whose width takes the running width to half the space.
  int i = 0;
  while (i < n) {
    running += canvas.TextWidth(text.substr(static_cast<size_t>(i), 1));
    if (running >= available / 2) break;
    ++i;
  }
  std::string result = text.substr(0, static_cast<size_t>(i)) + "...";
  for (int j = n - 1; j >= i; --j) {
    running += canvas.TextWidth(text.substr(static_cast<size_t>(j), 1));
    if (running >= available) {
      result += text.substr(static_cast<size_t>(j));
      break;
    }
  }
  canvas.TextOut(rect.Left, rect.Top, result);
}
