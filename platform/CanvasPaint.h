// Pixel helpers shared by the canvas implementation files (Canvas.cpp, CanvasBlt.cpp): raw
// values of a bitmap's format, raster operations and the brush as seen on a target bitmap.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/Canvas.h"
#include "platform/Graphics.h"

// The bits of a raw value that raster operations work on: the index bits, the packed word, or
// the three colour bytes (32-bit results get alpha 0).
uint32_t CanvasRawMask(const TBitmap& bitmap);

// Binary raster operation of a pen mode on raw values (not masked).
uint32_t CanvasRop2(TPenMode mode, uint32_t pen, uint32_t dest);
// Ternary raster operation (the code in bits 16..23 of rop) on raw values (not masked).
uint32_t CanvasRop3(uint32_t rop, uint32_t pattern, uint32_t source, uint32_t dest);
bool CanvasRopUsesSource(uint32_t rop);
bool CanvasRopUsesPattern(uint32_t rop);

// Colours to raw values of one bitmap, with a small cache for the nearest-entry search of the
// palette formats. Colours pass ColorToRGB first.
class TRawColorCache {
public:
  explicit TRawColorCache(const TBitmap& bitmap);
  uint32_t Raw(TColor color);

private:
  const TBitmap& bitmap_;
  bool palette_;
  struct Entry {
    TColor color = 0xFFFFFFFF;
    uint32_t raw = 0;
  };
  std::vector<Entry> cache_;
};

// The brush on a target bitmap: nothing (bsClear), one raw value (solid), or a pattern (hatch
// or bitmap) anchored at the canvas origin.
class TBrushPaint {
public:
  TBrushPaint(const TBrush& brush, const TBitmap& target);
  bool Clear() const { return clear_; }
  bool Solid() const { return !clear_ && pattern_.empty(); }
  uint32_t SolidRaw() const { return solid_; }
  // false where the brush leaves the pixel alone (the gaps of a hatch).
  bool At(int x, int y, uint32_t& raw) const {
    if (clear_) return false;
    if (pattern_.empty()) {
      raw = solid_;
      return true;
    }
    const int px = ((x % width_) + width_) % width_;
    const int py = ((y % height_) + height_) % height_;
    const size_t i = static_cast<size_t>(py) * static_cast<size_t>(width_) + static_cast<size_t>(px);
    if (!set_[i]) return false;
    raw = pattern_[i];
    return true;
  }

private:
  bool clear_ = false;
  uint32_t solid_ = 0;
  int width_ = 0;
  int height_ = 0;
  std::vector<uint32_t> pattern_;
  std::vector<uint8_t> set_;
};
