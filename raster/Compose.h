// Compositing: the over rule for two 32-bit pixels 0xAARRGGBB and the routines that apply it
// to whole bitmaps, rectangles, solid colours and drawing surfaces (a canvas stands for the
// device context a picture is drawn on).
#pragma once

#include <cstdint>

#include "platform/Types.h"
#include "raster/BlendTable.h"

class TBitmap;
class TCanvas;

// The over rule: s laid over d, both 0xAARRGGBB.
inline uint32_t ComposePixel(uint32_t s, uint32_t d) {
  const uint32_t sa = s >> 24;
  const uint32_t da = d >> 24;
  if (sa == 255 || da == 0) return s;
  if (sa == 0) return d;
  const uint32_t ra = sa + da - (sa * da) / 255;
  uint32_t result = ra << 24;
  if (da == 255) {
    for (int shift = 0; shift < 24; shift += 8) {
      const int sc = static_cast<int>((s >> shift) & 0xFF);
      const int dc = static_cast<int>((d >> shift) & 0xFF);
      result |= static_cast<uint32_t>(dc + static_cast<int>(sa) * (sc - dc) / 255) << shift;
    }
    return result;
  }
  const uint32_t w = BlendWeight(static_cast<uint8_t>(sa), static_cast<uint8_t>(da));
  for (int shift = 0; shift < 24; shift += 8) {
    const uint32_t sc = (s >> shift) & 0xFF;
    const uint32_t dc = (d >> shift) & 0xFF;
    result |= ((w * sc + (255 - w) * dc) / 255) << shift;
  }
  return result;
}
// The same computation, for the rectangle routines and the canvas tools.
inline uint32_t ComposePixelRect(uint32_t s, uint32_t d) { return ComposePixel(s, d); }

// ---- Bitmaps and rectangles (sources 32-bit; destinations keep their size) ----

// Over the overlap of the two sizes (top-left anchored), dest := source over dest.
void bmpAlphaCompose32(const TBitmap& source, TBitmap& dest);
// Both 32-bit: bmpAlphaCompose32; otherwise each channel d := sa * s div 255 + d - sa * d div
// 255 (24-bit in memory, other formats through their pixels).
void bmpAlphaDraw(const TBitmap& source, TBitmap& dest);
// The source rect (clipped to the source) laid with its top-left at (x, y) of the 32-bit
// dest, clipped to the dest.
void bmpComposeRect32(const TBitmap& source, TBitmap& dest, const TRect& sourceRect, int x,
                      int y);
// The same, with every pixel offset checked against both buffers.
void bmpComposeRect32Checked(const TBitmap& source, TBitmap& dest, const TRect& sourceRect,
                             int x, int y);
// Both 32-bit: bmpComposeRect32Checked; a 24-bit dest blends per channel as bmpAlphaDraw.
void bmpAlphaDrawRect(const TBitmap& source, TBitmap& dest, const TRect& sourceRect, int x,
                      int y);
// Enlarges the source rect by the whole factor destRect width div sourceRect width and lays
// each source pixel's block over the 24- or 32-bit dest; a source that is not 32-bit is just
// stretched. Raises Exception "not ready bmpAlphaStretchEnlarge" for other destinations.
void bmpAlphaStretchEnlarge(TBitmap& source, TBitmap& dest, const TRect& sourceRect,
                            const TRect& destRect);
// The source stretched to (x, y, width, height) of a work bitmap of dest's size, laid over dest.
void bmpStretchAlphaDraw(TBitmap& source, TBitmap& dest, int x, int y, int width, int height);

// ---- Solid colours ----

// The ARGB colour (0xAARRGGBB) laid over the rect (clipped to the bitmap).
void bmpFillRectAlpha(uint32_t color, TBitmap& bitmap, const TRect& rect);
void bmpFillAlpha(uint32_t color, TBitmap& bitmap);
// 32-bit only: every pixel := pixel over the ARGB background.
void bmpFlattenOnColor32(TBitmap& image, uint32_t background);
// The source laid over the solid colour into dest of the same size: 24-bit per channel, 32-bit
// opaque (FlattenPixel32), other formats through their pixels.
void bmpFlattenAlpha(const TBitmap& source, TBitmap& dest, TColor background);
// The ARGB value laid over the opaque colour by its alpha (red of the value is its byte 2).
TColor BlendColor(uint32_t value, TColor color);
// The same with both in the same byte order.
uint32_t BlendColorSameOrder(uint32_t value, uint32_t color);
// The ARGB value laid over the background: an ARGB result with alpha 255.
uint32_t FlattenPixel32(uint32_t value, TColor background);

// ---- Drawing surfaces ----

// Draws the 32-bit bitmap into (x, y, width, height) of the canvas. background clNone blends
// over the canvas's pixels; any other background flattens onto ColorToRGB(background) first
// and stretches the result onto the canvas.
void DrawBitmapOnDC(TBitmap& bitmap, TCanvas& dc, int x, int y, int width, int height,
                    TColor background);
