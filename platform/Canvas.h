// The drawing surface of a bitmap: pens, brushes, fonts and the GDI-style drawing calls, done
// directly on the bitmap's rows. Rectangles exclude their right and bottom edges; lines exclude
// their end pixel. On 32-bit bitmaps every fill, pen, shape, pixel and text write leaves alpha 0.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Types.h"

class TBitmap;
class TGraphic;

enum TPenMode {
  pmBlack,
  pmWhite,
  pmNop,
  pmNot,
  pmCopy,
  pmNotCopy,
  pmMergePenNot,
  pmMaskPenNot,
  pmMergeNotPen,
  pmMaskNotPen,
  pmMerge,
  pmNotMerge,
  pmMask,
  pmNotMask,
  pmXor,
  pmNotXor
};

enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };

enum TBrushStyle {
  bsSolid,
  bsClear,
  bsHorizontal,
  bsVertical,
  bsFDiagonal,
  bsBDiagonal,
  bsCross,
  bsDiagCross
};

enum TFillStyle { fsSurface, fsBorder };

enum TFontStyle : uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = uint8_t;  // a set of TFontStyle bits

// Raster operations of the copy calls (the ternary codes of the Win32 API).
using TCopyMode = int32_t;
inline constexpr TCopyMode cmBlackness = 0x00000042;
inline constexpr TCopyMode cmDstInvert = 0x00550009;
inline constexpr TCopyMode cmMergeCopy = 0x00C000CA;
inline constexpr TCopyMode cmMergePaint = 0x00BB0226;
inline constexpr TCopyMode cmNotSrcCopy = 0x00330008;
inline constexpr TCopyMode cmNotSrcErase = 0x001100A6;
inline constexpr TCopyMode cmPatCopy = 0x00F00021;
inline constexpr TCopyMode cmPatInvert = 0x005A0049;
inline constexpr TCopyMode cmPatPaint = 0x00FB0A09;
inline constexpr TCopyMode cmSrcAnd = 0x008800C6;
inline constexpr TCopyMode cmSrcCopy = 0x00CC0020;
inline constexpr TCopyMode cmSrcErase = 0x00440328;
inline constexpr TCopyMode cmSrcInvert = 0x00660046;
inline constexpr TCopyMode cmSrcPaint = 0x00EE0086;
inline constexpr TCopyMode cmWhiteness = 0x00FF0062;

// Stretch modes of StretchDraw/StretchBlt.
enum TStretchMode { smColorOnColor, smHalftone };

class TPen {
public:
  TColor Color = 0x000000;
  int Width = 1;
  TPenStyle Style = psSolid;
  TPenMode Mode = pmCopy;
};

class TBrush {
public:
  TColor Color = 0xFFFFFF;
  TBrushStyle Style = bsSolid;
  // A pattern brush when set (not owned): its pixels, in their own colours, tile the plane from
  // the canvas origin (Style then only matters as bsClear). The hatch styles draw their lines
  // in Color on an 8 x 8 tile.
  TBitmap* Bitmap = nullptr;
};

class TFont {
public:
  std::string Name = "DejaVu Sans";
  TColor Color = 0x000000;
  TFontStyles Style = 0;
  // Height in pixels: negative for the character height, positive for the cell height.
  int Height() const { return height_; }
  void SetHeight(int height) { height_ = height; }
  // Size in points at 96 pixels per inch.
  int Size() const;
  void SetSize(int size);
  static constexpr int PixelsPerInch = 96;

private:
  int height_ = -11;  // 8 points
};

// Text rasterising is supplied from outside this library (platform_gui installs it): it turns
// one line of UTF-8 text in a font into an 8-bit coverage mask (255 full). Without a hook, text
// measures as zero and draws nothing.
struct TTextMask {
  int Width = 0;
  int Height = 0;
  // Where the mask's top-left pixel lies relative to the top-left of the text cell (negative:
  // the mask has room for glyphs that overhang the cell).
  int OffsetX = 0;
  int OffsetY = 0;
  std::vector<uint8_t> Coverage;  // Width * Height, row by row from the top
};

class ITextRenderer {
public:
  virtual ~ITextRenderer() = default;
  // Advance width and cell height (ascent + descent) of the text.
  virtual TSize Measure(const TFont& font, const std::string& text) = 0;
  // The text laid out with its cell's top-left at (0, 0) of the cell; without antialias every
  // coverage value is 0 or 255.
  virtual TTextMask Render(const TFont& font, const std::string& text, bool antialias) = 0;
};

// Installs the text hook (not owned; nullptr removes it).
void SetTextRenderer(ITextRenderer* renderer);
ITextRenderer* GetTextRenderer();

class TCanvas {
public:
  explicit TCanvas(TBitmap* bitmap);

  // Pen.Mode also applies to the brush inside the shapes (not to FillRect, FrameRect, the copies
  // or SetPixel). A pen of Width > 1 is solid. A styled pen paints its gaps in Brush.Color when
  // the brush is bsSolid and leaves them alone otherwise; the hatches likewise never paint their
  // gaps.
  TPen Pen;
  TBrush Brush;
  TFont Font;
  TCopyMode CopyMode = cmSrcCopy;
  // smHalftone: the copies that stretch (or copy into a palette format) with SRCCOPY average
  // the source pixels and dither into palette formats.
  TStretchMode StretchMode = smColorOnColor;

  TBitmap* Bitmap() const { return bitmap_; }

  // Pixels: the colour is matched to the bitmap's format (nearest palette entry on palette
  // formats). Outside the bitmap, GetPixel returns 0xFFFFFFFF (CLR_INVALID) and SetPixel does
  // nothing.
  TColor GetPixel(int x, int y) const;
  void SetPixel(int x, int y, TColor color);
  class PixelRef {
  public:
    PixelRef(TCanvas* canvas, int x, int y) : canvas_(canvas), x_(x), y_(y) {}
    operator TColor() const { return canvas_->GetPixel(x_, y_); }
    PixelRef& operator=(TColor color) {
      canvas_->SetPixel(x_, y_, color);
      return *this;
    }

  private:
    TCanvas* canvas_;
    int x_;
    int y_;
  };
  PixelRef Pixels(int x, int y) { return PixelRef(this, x, y); }

  // Fills and frames with the brush.
  void FillRect(const TRect& rect);
  void FrameRect(const TRect& rect);

  // Lines with the pen from the current position; the end pixel is not drawn.
  TPoint PenPos;
  void MoveTo(int x, int y);
  void LineTo(int x, int y);
  void Polyline(const std::vector<TPoint>& points);
  void PolyBezier(const std::vector<TPoint>& points);

  // Shapes: the brush fills the inside, the pen draws the outline; (x2, y2) is exclusive.
  void Rectangle(int x1, int y1, int x2, int y2);
  void Rectangle(const TRect& rect) { Rectangle(rect.Left, rect.Top, rect.Right, rect.Bottom); }
  void Ellipse(int x1, int y1, int x2, int y2);
  void Ellipse(const TRect& rect) { Ellipse(rect.Left, rect.Top, rect.Right, rect.Bottom); }
  void RoundRect(int x1, int y1, int x2, int y2, int cornerWidth, int cornerHeight);
  void Polygon(const std::vector<TPoint>& points);
  // Fills the 4-connected area around (x, y) with the brush: fsSurface the pixels of the given
  // colour, fsBorder every pixel up to the given colour.
  void FloodFill(int x, int y, TColor color, TFillStyle style);

  // Copies. Draw and StretchDraw paint a graphic; CopyRect (with CopyMode), BitBlt and
  // StretchBlt copy between bitmaps. Stretches take the nearest source pixel (left-aligned);
  // negative sizes mirror; source pixels outside the source leave the destination alone.
  // Colours are matched to the destination (nearest palette entry); bitmaps of one format and
  // palette copy their raw values. SRCCOPY between 32-bit bitmaps carries all four bytes; every
  // other operation works on the index bits or colour bytes and leaves alpha 0.
  void Draw(int x, int y, TGraphic* graphic);
  void StretchDraw(const TRect& rect, TGraphic* graphic);
  void CopyRect(const TRect& dest, TCanvas& source, const TRect& sourceRect);
  void BitBlt(int x, int y, int width, int height, TCanvas& source, int sx, int sy,
              TCopyMode rop);
  void StretchBlt(int x, int y, int width, int height, TCanvas& source, int sx, int sy,
                  int sw, int sh, TCopyMode rop);
  // Copies sourceRect into dest with the pixels of colour `transparent` replaced by the brush.
  void BrushCopy(const TRect& dest, TBitmap* source, const TRect& sourceRect,
                 TColor transparent);

  // Text in Font at (x, y), the top-left of the text cell; the background is filled with the
  // brush unless its style is bsClear.
  void TextOut(int x, int y, const std::string& text);
  void TextRect(const TRect& rect, int x, int y, const std::string& text);
  int TextWidth(const std::string& text) const;
  int TextHeight(const std::string& text) const;
  TSize TextExtent(const std::string& text) const;

  // Clipping: every draw is limited to the bitmap and, when set, to this rectangle. ClipRect is
  // the rectangle drawing reaches: the bitmap's, cut to the clip rectangle when one is set.
  void SetClipRect(const TRect& rect);
  void ClearClipRect();
  bool HasClipRect() const { return clipped_; }
  TRect ClipRect() const;

private:
  TBitmap* bitmap_;
  bool clipped_ = false;
  TRect clip_;
};

// A raised or sunken frame of `width` one-pixel rings inside rect: each ring's top row (but its
// last pixel) and left column (but its last pixel) take topColor, its right column and bottom
// row bottomColor. rect comes back shrunk by the width on every side. The pen is left alone.
void Frame3D(TCanvas& canvas, TRect& rect, TColor topColor, TColor bottomColor, int width);
