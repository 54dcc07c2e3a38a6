/*
 * Draws the small pictures of the tool options in code and hands them out as one image list. On
 * first use a strip with one 16 x 16 cell per glyph is filled with the mask colour, each glyph is
 * drawn into its cell, and the strip is added to the list. A glyph's index thus fixes both its
 * cell and its place in the list.
 */
#include "shell/ToolOptionGlyphs.h"

#include <cmath>

#include "canvas/icobox.h"
#include "platform/Canvas.h"
#include "platform/Graphics.h"
#include "platform/ImageList.h"

namespace {

// No glyph may draw in this colour, since AddMasked takes it as the mask.
constexpr TColor kMask = 0xFF00FF;
constexpr TColor kGrey = 0x808080;
constexpr TColor kLight = 0xE0E0E0;
constexpr TColor kBlue = 0xC06020;
constexpr TColor kPaleBlue = 0xF0C8A0;

// Shifts cell coordinates to the glyph's place in the strip. Nothing is clipped, so x must stay
// within 0 to 15 or the drawing lands in a neighbouring cell.
class TGlyphPainter {
public:
  TGlyphPainter(TCanvas& canvas, int index) : c_(canvas), x0_(index * 16) {}
  void Fill(int l, int t, int r, int b, TColor color) {
    c_.Brush.Color = color;
    c_.FillRect({x0_ + l, t, x0_ + r, b});
  }
  void Line(int x1, int y1, int x2, int y2, TColor color) {
    c_.Pen.Color = color;
    c_.MoveTo(x0_ + x1, y1);
    c_.LineTo(x0_ + x2, y2);
    // Sets the end point explicitly, so that it is drawn even if LineTo stops short of it.
    c_.SetPixel(x0_ + x2, y2, color);
  }
  void Dot(int x, int y, TColor color) { c_.SetPixel(x0_ + x, y, color); }
  // Right and bottom are exclusive, as in Fill: (1, 1, 15, 15) draws the border at 1 and 14.
  void Frame(int l, int t, int r, int b, TColor color) {
    Line(l, t, r - 1, t, color);
    Line(r - 1, t, r - 1, b - 1, color);
    Line(r - 1, b - 1, l, b - 1, color);
    Line(l, b - 1, l, t, color);
  }
  void Checker(int l, int t, int r, int b, int cell) {
    for (int y = t; y < b; ++y)
      for (int x = l; x < r; ++x)
        Dot(x, y, (((x - l) / cell + (y - t) / cell) & 1) ? kGrey : 0xFFFFFF);
  }
  // An arrow along one axis: dx, dy the direction.
  void Arrow(int dx, int dy) {
    const int cx = 8, cy = 8;
    Line(cx - 5 * dx, cy - 5 * dy, cx + 5 * dx, cy + 5 * dy, 0);
    for (int i = 1; i <= 3; ++i) {
      // The head is three strokes across the shaft, each wider and farther back from the tip. For
      // dx = 1 the tip is at x = 13; i = 1 covers y 7 to 9 at x = 12, i = 3 covers y 5 to 11 at x
      // = 10.
      const int hx = cx + (5 - i) * dx, hy = cy + (5 - i) * dy;
      Line(hx - i * dy, hy - i * dx, hx + i * dy, hy + i * dx, 0);
    }
  }

private:
  TCanvas& c_;
  int x0_;
};

void DrawGlyph(TCanvas& canvas, int index) {
  using namespace ToolGlyphs;
  TGlyphPainter g(canvas, index);
  switch (index) {
    case TrOff:
      g.Fill(2, 2, 11, 11, kGrey);
      g.Fill(5, 5, 14, 14, kBlue);
      break;
    case TrOn:
      g.Fill(2, 2, 11, 11, kGrey);
      g.Checker(5, 5, 14, 14, 3);
      g.Fill(7, 7, 12, 12, kBlue);
      break;
    case TrBlend:
      g.Fill(2, 2, 11, 11, kGrey);
      g.Fill(5, 5, 14, 14, kPaleBlue);
      g.Fill(5, 5, 11, 11, 0xA08060);
      break;
    case Smooth:
      // Twelve columns step from black to grey level 220.
      for (int x = 0; x < 12; ++x) g.Line(2 + x, 3, 2 + x, 12, RGB(x * 20, x * 20, x * 20));
      break;
    case GridP:
      for (int x = 1; x <= 15; x += 3) g.Line(8, 1, x, 14, kGrey);
      g.Line(1, 14, 15, 14, 0);
      g.Line(4, 8, 12, 8, kGrey);
      break;
    case LargeGrid:
      g.Frame(1, 1, 15, 15, 0);
      g.Line(8, 1, 8, 14, 0);
      g.Line(1, 8, 14, 8, 0);
      break;
    case CenterLines:
      g.Frame(1, 1, 15, 15, kGrey);
      for (int i : {4, 8, 11}) {
        g.Line(i, 1, i, 14, 0x0000FF);
        g.Line(1, i, 14, i, 0x0000FF);
      }
      break;
    case RollL: g.Arrow(-1, 0); break;
    case RollU: g.Arrow(0, -1); break;
    case RollD: g.Arrow(0, 1); break;
    case RollR: g.Arrow(1, 0); break;
    case PaintOverOn:
      g.Fill(2, 2, 10, 10, 0x0000C0);
      g.Fill(6, 6, 14, 14, 0xC08080);
      // Repaints the overlap of the two squares in a third colour; PaintOverOff leaves the second
      // square on top.
      g.Fill(6, 6, 10, 10, 0x804080);
      break;
    case PaintOverOff:
      g.Fill(2, 2, 10, 10, 0x0000C0);
      g.Fill(6, 6, 14, 14, 0xC08080);
      break;
    case AntiAlias:
      for (int i = 0; i < 12; ++i) {
        g.Dot(2 + i, 13 - i, 0);
        g.Dot(3 + i, 13 - i, kGrey);
        g.Dot(1 + i, 13 - i, kLight);
      }
      break;
    default:
      // The pixel styles and sprays are runs of six and four consecutive indices. An index outside
      // them and the cases above leaves its cell empty.
      if (index >= PixelStyle0 && index < PixelStyle0 + 6) {
        const int style = index - PixelStyle0;
        for (int y = 0; y < 12; ++y)
          for (int x = 0; x < 12; ++x)
            if (PixelStyleAllows(style, x, y, 0, y, x)) g.Dot(2 + x, 2 + y, 0);
      } else if (index >= Spray0 && index < Spray0 + 4) {
        // Dots scattered within the airbrush's radius, scaled to the cell.
        static constexpr int kRadius[4] = {3, 4, 5, 7};
        const int r = kRadius[index - Spray0];
        for (int k = 0; k < 6 * r; ++k) {
          // Each dot turns by a fixed angle, and the square root spreads the dots evenly over the
          // disc. The distance stays below r, so even radius 7 around the centre 8 keeps within 1
          // to 15.
          const double a = k * 2.399963, d = r * std::sqrt((k + 0.5) / (6.0 * r));
          g.Dot(8 + static_cast<int>(std::lround(d * std::cos(a))),
                8 + static_cast<int>(std::lround(d * std::sin(a))), 0);
        }
      }
      break;
  }
}

}  // namespace

TImageList* ToolOptionGlyphs() {
  // Built once, on the first call; every caller shares this list, which is not deleted here.
  static TImageList* list = [] {
    auto* l = new TImageList(16, 16);
    TBitmap strip(ToolGlyphs::Count * 16, 16, pf24bit);
    TCanvas& c = *strip.Canvas();
    c.Brush.Color = kMask;
    c.FillRect({0, 0, strip.Width(), 16});
    for (int i = 0; i < ToolGlyphs::Count; ++i) DrawGlyph(c, i);
    l->AddMasked(strip, kMask);
    return l;
  }();
  return list;
}
