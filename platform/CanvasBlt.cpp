// The copies of the canvas: Draw, StretchDraw, CopyRect, BitBlt, StretchBlt and BrushCopy.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/Canvas.h"
#include "platform/CanvasPaint.h"
#include "platform/Colors.h"
#include "platform/Graphics.h"

namespace {

// Raw values of a source bitmap turned into raw values of a destination bitmap: unchanged when
// both store pixels the same way (all four bytes between 32-bit bitmaps), by table for palette
// sources, else through the colour (nearest palette entry for palette destinations).
class RawConverter {
public:
  // Decides once, for the whole copy, how raw values are translated; the per-pixel call then takes
  // one of three routes: unchanged, table lookup, or a colour conversion through the cache.
  RawConverter(const TBitmap& source, const TBitmap& dest)
      : source_(source), cache_(dest) {
    const bool sourcePalette = PaletteSizeOf(source.PixelFormat()) > 0;
    const bool destPalette = PaletteSizeOf(dest.PixelFormat()) > 0;
    // Equal depth alone does not settle it. Palette formats must also share the same palette,
    // since index 5 may be another colour elsewhere, and the 15- and 16-bit formats are accepted
    // by the next test only when both formats are equal.
    same_ = source.BitsPerPixel() == dest.BitsPerPixel() &&
            source.PixelFormat() != pf15bit && dest.PixelFormat() != pf15bit &&
            source.PixelFormat() != pf16bit && dest.PixelFormat() != pf16bit &&
            sourcePalette == destPalette && (!sourcePalette || source.Palette() == dest.Palette());
    if (source.PixelFormat() == dest.PixelFormat() &&
        (source.PixelFormat() == pf15bit || source.PixelFormat() == pf16bit))
      same_ = true;
    // A palette source has few distinct values, so each is converted in advance: 16 entries for 4
    // bits, 256 for 8 bits. A nearest-entry search then runs per palette index instead of per
    // pixel.
    if (!same_ && sourcePalette) {
      table_.resize(size_t{1} << source.BitsPerPixel());
      for (size_t i = 0; i < table_.size(); ++i)
        table_[i] = cache_.Raw(source.RawToColor(static_cast<uint32_t>(i)));
    }
  }
  bool Identity() const { return same_; }
  uint32_t operator()(uint32_t raw) {
    if (same_) return raw;
    if (!table_.empty()) return raw < table_.size() ? table_[raw] : table_[0];
    return cache_.Raw(source_.RawToColor(raw));
  }
  // Gives the colour as the source defines it, before any rounding to the destination palette;
  // BrushCopy compares this with its transparent colour.
  TColor Color(uint32_t raw) const { return source_.RawToColor(raw); }

private:
  // Held by reference, so the source bitmap has to outlive the converter. The table is not
  // refreshed if a palette changes after construction.
  const TBitmap& source_;
  TRawColorCache cache_;
  bool same_ = false;
  std::vector<uint32_t> table_;
};

// Source column (or row) of each destination column: left-aligned nearest pixels.
std::vector<int64_t> SourceIndex(int64_t first, int64_t count, int64_t destStart, int64_t destSize,
                                 int64_t srcStart, int64_t srcSize, bool mirror) {
  std::vector<int64_t> map(static_cast<size_t>(count));
  for (int64_t i = 0; i < count; ++i) {
    int64_t v = first + i - destStart;
    // Mirroring reflects the position inside the full destination rectangle, not inside the
    // clipped part, so clipping never shifts the picture.
    if (mirror) v = destSize - 1 - v;
    // Multiplying before dividing keeps the fraction. Two source pixels over four destination
    // pixels give 0, 0, 1, 1; four over two give 0, 2. Results may lie outside the source bitmap,
    // so callers test each one.
    map[static_cast<size_t>(i)] = srcStart + v * srcSize / destSize;
  }
  return map;
}

// Raw pixel access on one row, direct for the byte-aligned formats.
inline uint32_t ReadRaw(const uint8_t* row, int bits, int64_t x) {
  switch (bits) {
    case 8: return row[x];
    case 16: return static_cast<uint32_t>(row[2 * x] | (row[2 * x + 1] << 8));
    case 24: {
      const uint8_t* p = row + 3 * x;
      return p[0] | (p[1] << 8) | (static_cast<uint32_t>(p[2]) << 16);
    }
    case 32: {
      const uint8_t* p = row + 4 * x;
      // The top byte is cast before its shift because 128 or more shifted by 24 would run into the
      // sign bit of int.
      return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
    }
    // The even pixel of each pair sits in the high half of the byte.
    case 4: return (x & 1) ? row[x / 2] & 0x0F : row[x / 2] >> 4;
    // The leftmost pixel is the highest bit: x = 10 reads byte 1, shifted right by 7 - 2 = 5.
    default: return (row[x / 8] >> (7 - (x & 7))) & 1;
  }
}

// Counterpart of ReadRaw, with the same low-byte-first order. Bits of v above the pixel size are
// dropped by the byte-aligned cases.
inline void WriteRaw(uint8_t* row, int bits, int x, uint32_t v) {
  switch (bits) {
    case 8: row[x] = static_cast<uint8_t>(v); return;
    case 16:
      row[2 * x] = static_cast<uint8_t>(v);
      row[2 * x + 1] = static_cast<uint8_t>(v >> 8);
      return;
    case 24: {
      uint8_t* p = row + 3 * x;
      p[0] = static_cast<uint8_t>(v);
      p[1] = static_cast<uint8_t>(v >> 8);
      p[2] = static_cast<uint8_t>(v >> 16);
      return;
    }
    case 32: {
      uint8_t* p = row + 4 * x;
      for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
      return;
    }
    // Several pixels share a byte in the smaller formats, so the write is left to FillRowRaw as a
    // run of one pixel.
    default: FillRowRaw(row, bits, x, 1, v);
  }
}

// Fields are 64-bit so that edges such as x + w, and the products used for scaling, do not
// overflow with 32-bit arguments.
struct Geometry {
  int64_t x, y, w, h;       // destination rectangle, normalised
  int64_t sx, sy, sw, sh;   // source rectangle, normalised
  bool mirrorX, mirrorY;
};

// Turns signed sizes into positive ones and keeps the direction in the mirror flags. A zero size
// on either side returns false, which also protects the later divisions by the destination size.
bool Normalise(int x, int y, int w, int h, int sx, int sy, int sw, int sh, Geometry& g) {
  if (w == 0 || h == 0 || sw == 0 || sh == 0) return false;
  g.x = x, g.y = y, g.w = w, g.h = h, g.sx = sx, g.sy = sy, g.sw = sw, g.sh = sh;
  // Two negative sizes cancel out: only differing signs mirror the picture.
  g.mirrorX = (w < 0) != (sw < 0);
  g.mirrorY = (h < 0) != (sh < 0);
  // The origin moves before the size changes sign. With x = 10 and w = -4 the result is x = 6 and
  // w = 4, covering columns 6 to 9.
  if (g.w < 0) g.x += g.w, g.w = -g.w;
  if (g.h < 0) g.y += g.h, g.h = -g.h;
  if (g.sw < 0) g.sx += g.sw, g.sw = -g.sw;
  if (g.sh < 0) g.sy += g.sh, g.sh = -g.sh;
  return true;
}

// Intersects in 64 bits. The narrowing casts cannot lose anything, because a non-empty result lies
// within the 32-bit clip rectangle.
TRect DestClip(const TCanvas& canvas, const Geometry& g) {
  const TRect clip = canvas.ClipRect();
  const int64_t l = std::max<int64_t>(g.x, clip.Left), t = std::max<int64_t>(g.y, clip.Top);
  const int64_t r = std::min<int64_t>(g.x + g.w, clip.Right);
  const int64_t b = std::min<int64_t>(g.y + g.h, clip.Bottom);
  if (r <= l || b <= t) return TRect{};
  return TRect{static_cast<int32_t>(l), static_cast<int32_t>(t), static_cast<int32_t>(r),
               static_cast<int32_t>(b)};
}

// Averages the source box of each destination pixel and, into palette formats, spreads the
// error of each pixel to its neighbours (Floyd-Steinberg).
void HalftoneBlt(TBitmap& dest, const TRect& clip, const Geometry& g, const TBitmap& source) {
  const bool palette = PaletteSizeOf(dest.PixelFormat()) > 0;
  const bool alpha = source.PixelFormat() == pf32bit && dest.PixelFormat() == pf32bit;
  TRawColorCache cache(dest);
  const int w = clip.Width();
  // One spare slot at each end lets the first and last pixels pass error sideways without a bounds
  // test; pixel 0 uses slot 1.
  std::vector<std::array<int, 3>> err(static_cast<size_t>(w) + 2), next(err.size());
  // Neighbouring boxes meet without gaps when shrinking: 10 source pixels over 3 give [0,3),
  // [3,6), [6,10). When enlarging, a box may come out empty and is widened to one pixel.
  auto boxOf = [](int64_t i, int64_t size, int64_t start, int64_t srcSize, bool mirror) {
    if (mirror) i = size - 1 - i;
    int64_t a = start + i * srcSize / size;
    int64_t b = start + (i + 1) * srcSize / size;
    if (b <= a) b = a + 1;
    return std::pair<int64_t, int64_t>(a, b);
  };
  for (int y = clip.Top; y < clip.Bottom; ++y) {
    // After the swap this buffer still holds the errors of the row just used, so it has to be
    // cleared before collecting new ones.
    std::fill(next.begin(), next.end(), std::array<int, 3>{0, 0, 0});
    const auto [y0, y1] = boxOf(y - g.y, g.h, g.sy, g.sh, g.mirrorY);
    for (int x = clip.Left; x < clip.Right; ++x) {
      const auto [x0, x1] = boxOf(x - g.x, g.w, g.sx, g.sw, g.mirrorX);
      int64_t sum[4] = {0, 0, 0, 0};
      int64_t n = 0;
      // The box is cut to the bitmap, and n counts just the pixels really read, so parts beyond
      // the edge do not darken the average.
      for (int64_t sy = std::max<int64_t>(y0, 0); sy < std::min<int64_t>(y1, source.Height()); ++sy) {
        for (int64_t sx = std::max<int64_t>(x0, 0); sx < std::min<int64_t>(x1, source.Width()); ++sx) {
          const uint32_t raw = source.RawPixel(static_cast<int>(sx), static_cast<int>(sy));
          const TColor c = source.RawToColor(raw);
          sum[0] += c & 0xFF;
          sum[1] += (c >> 8) & 0xFF;
          sum[2] += (c >> 16) & 0xFF;
          sum[3] += raw >> 24;
          ++n;
        }
      }
      // Nothing of the source lies under this pixel: the destination stays as it is and no error
      // is passed on.
      if (n == 0) continue;
      int ch[3];
      // Adding n / 2 rounds to nearest: a sum of 5 over 2 pixels gives 3, not 2.
      for (int k = 0; k < 3; ++k) ch[k] = static_cast<int>((sum[k] + n / 2) / n);
      if (!palette) {
        uint32_t raw = cache.Raw(static_cast<TColor>(ch[0] | (ch[1] << 8) | (ch[2] << 16)));
        // Alpha is averaged separately because the colour conversion does not carry it.
        if (alpha) raw = (raw & 0xFFFFFF) | (static_cast<uint32_t>((sum[3] + n / 2) / n) << 24);
        dest.SetRawPixel(x, y, raw);
        continue;
      }
      const size_t i = static_cast<size_t>(x - clip.Left) + 1;
      int want[3];
      // Errors are stored in sixteenths. The clamp keeps each channel within a byte, so packing
      // cannot spill into the next channel.
      for (int k = 0; k < 3; ++k) want[k] = std::clamp(ch[k] + err[i][k] / 16, 0, 255);
      const TColor target = static_cast<TColor>(want[0] | (want[1] << 8) | (want[2] << 16));
      const uint32_t raw = cache.Raw(target);
      dest.SetRawPixel(x, y, raw);
      const TColor got = dest.RawToColor(raw);
      for (int k = 0; k < 3; ++k) {
        // The error is what the chosen palette entry missed. An error of 16 hands on 7, 3, 5 and 1
        // after the division by 16, which adds up to the whole 16.
        const int e = want[k] - static_cast<int>((got >> (8 * k)) & 0xFF);
        err[i + 1][k] += 7 * e;
        next[i - 1][k] += 3 * e;
        next[i][k] += 5 * e;
        next[i + 1][k] += e;
      }
    }
    std::swap(err, next);
  }
}

}  // namespace

// BitBlt and CopyRect end up here. After clipping, the work takes one of three paths: operations
// without a source, the averaging copy, or the general row-by-row copy. Negative sizes mirror the
// picture.
void TCanvas::StretchBlt(int x, int y, int width, int height, TCanvas& source, int sx, int sy,
                         int sw, int sh, TCopyMode rop) {
  TBitmap* dest = bitmap_;
  if (!dest || dest->Empty()) return;
  const uint32_t code = static_cast<uint32_t>(rop);
  const bool usesSource = CanvasRopUsesSource(code);
  TBitmap* src = source.Bitmap();
  if (usesSource && (!src || src->Empty())) return;
  Geometry g{};
  // Without a source the source sizes mean nothing, so the destination sizes stand in; a zero sw
  // or sh then cannot reject the call.
  if (!Normalise(x, y, width, height, usesSource ? sx : 0, usesSource ? sy : 0,
                 usesSource ? sw : width, usesSource ? sh : height, g))
    return;
  const TRect clip = DestClip(*this, g);
  if (clip.IsEmpty()) return;
  const uint32_t mask = CanvasRawMask(*dest);
  const bool dest32 = dest->PixelFormat() == pf32bit;

  if (!usesSource) {
    const TBrushPaint brush(Brush, *dest);
    for (int py = clip.Top; py < clip.Bottom; ++py) {
      for (int px = clip.Left; px < clip.Right; ++px) {
        // In the gaps of a hatch At leaves p alone, so the operation still runs there with a
        // pattern value of 0.
        uint32_t p = 0;
        brush.At(px, py, p);
        const uint32_t d = dest->RawPixel(px, py);
        dest->SetRawPixel(px, py, CanvasRop3(code, p, 0, d) & mask);
      }
    }
    return;
  }

  // Sizes are compared after normalising, so mirroring alone does not count as stretching.
  const bool stretched = g.w != g.sw || g.h != g.sh;
  // An unstretched copy into a palette format also goes this way, because the error spreading
  // helps there even at equal size. Other raster operations always use nearest pixels.
  if (StretchMode == smHalftone && rop == cmSrcCopy &&
      (stretched || PaletteSizeOf(dest->PixelFormat()) > 0)) {
    HalftoneBlt(*dest, clip, g, *src);
    return;
  }

  RawConverter convert(*src, *dest);
  const bool usesPattern = CanvasRopUsesPattern(code);
  const TBrushPaint brush(Brush, *dest);
  const std::vector<int64_t> cols = SourceIndex(clip.Left, clip.Width(), g.x, g.w, g.sx, g.sw, g.mirrorX);
  // When the source and destination are one bitmap, rows are read before they are written.
  std::vector<uint32_t> row(static_cast<size_t>(clip.Width()));
  // Marks the columns that fall inside the source; the others leave the destination pixel
  // unchanged.
  std::vector<uint8_t> valid(row.size());
  const std::vector<int64_t> rows = SourceIndex(clip.Top, clip.Height(), g.y, g.h, g.sy, g.sh, g.mirrorY);
  // Moving a block down within one bitmap must run from the bottom up. Copying rows 0 to 9 onto 2
  // to 11 from the top would overwrite row 2 before it was read.
  const bool overlapDown = src == dest && !g.mirrorY && !stretched && g.y > g.sy;
  for (int k = 0; k < clip.Height(); ++k) {
    const int i = overlapDown ? clip.Height() - 1 - k : k;
    const int py = clip.Top + i;
    const int64_t sRow = rows[static_cast<size_t>(i)];
    if (sRow < 0 || sRow >= src->Height()) continue;
    const uint8_t* srcRow = src->ScanLine(static_cast<int>(sRow));
    const int srcBits = src->BitsPerPixel();
    // The whole row is collected before the first write, so a sideways shift within one bitmap,
    // such as one pixel to the right, does not pick up its own output.
    for (size_t c = 0; c < cols.size(); ++c) {
      const int64_t sCol = cols[c];
      valid[c] = sCol >= 0 && sCol < src->Width();
      if (valid[c]) row[c] = ReadRaw(srcRow, srcBits, sCol);
    }
    uint8_t* destRow = dest->ScanLine(py);
    const int destBits = dest->BitsPerPixel();
    for (size_t c = 0; c < cols.size(); ++c) {
      if (!valid[c]) continue;
      const int px = clip.Left + static_cast<int>(c);
      uint32_t s = convert(row[c]);
      if (rop == cmSrcCopy) {
        // 32-bit to 32-bit carries alpha; from other depths the converted value has alpha 0.
        WriteRaw(destRow, destBits, px, s);
        continue;
      }
      // Keeps the source's alpha byte out of the raster operation, which works on the colour bytes
      // alone.
      if (dest32) s &= 0xFFFFFF;
      uint32_t p = 0;
      if (usesPattern) brush.At(px, py, p);
      const uint32_t d = dest->RawPixel(px, py);
      dest->SetRawPixel(px, py, CanvasRop3(code, p, s, d) & mask);
    }
  }
}

// Passing one size for both rectangles means no stretching, and no mirroring either, since the
// signs always agree.
void TCanvas::BitBlt(int x, int y, int width, int height, TCanvas& source, int sx, int sy,
                     TCopyMode rop) {
  StretchBlt(x, y, width, height, source, sx, sy, width, height, rop);
}

// The raster operation is the CopyMode of this canvas, the one drawn on, not that of the source.
void TCanvas::CopyRect(const TRect& dest, TCanvas& source, const TRect& sourceRect) {
  StretchBlt(dest.Left, dest.Top, dest.Width(), dest.Height(), source, sourceRect.Left,
             sourceRect.Top, sourceRect.Width(), sourceRect.Height(), CopyMode);
}

// The graphic draws itself, here into a rectangle of its own size; a missing or empty graphic
// draws nothing.
void TCanvas::Draw(int x, int y, TGraphic* graphic) {
  if (!graphic || graphic->Empty()) return;
  graphic->Draw(*this, Rect(x, y, x + graphic->Width(), y + graphic->Height()));
}

void TCanvas::StretchDraw(const TRect& rect, TGraphic* graphic) {
  if (!graphic || graphic->Empty()) return;
  graphic->Draw(*this, rect);
}

// Copies like StretchBlt with nearest pixels, but puts the brush wherever the source has the
// transparent colour. StretchMode and CopyMode play no part.
void TCanvas::BrushCopy(const TRect& dest, TBitmap* source, const TRect& sourceRect,
                        TColor transparent) {
  TBitmap* target = bitmap_;
  if (!target || target->Empty() || !source || source->Empty()) return;
  Geometry g{};
  if (!Normalise(dest.Left, dest.Top, dest.Width(), dest.Height(), sourceRect.Left,
                 sourceRect.Top, sourceRect.Width(), sourceRect.Height(), g))
    return;
  const TRect clip = DestClip(*this, g);
  if (clip.IsEmpty()) return;
  // ColorToRGB comes first so that the key is a plain colour; the top byte is cut off for the
  // comparison.
  const TColor key = ColorToRGB(transparent) & 0xFFFFFF;
  RawConverter convert(*source, *target);
  const TBrushPaint brush(Brush, *target);
  const uint32_t mask = CanvasRawMask(*target);
  const std::vector<int64_t> cols = SourceIndex(clip.Left, clip.Width(), g.x, g.w, g.sx, g.sw, g.mirrorX);
  const std::vector<int64_t> rows = SourceIndex(clip.Top, clip.Height(), g.y, g.h, g.sy, g.sh, g.mirrorY);
  for (int i = 0; i < clip.Height(); ++i) {
    const int64_t sRow = rows[static_cast<size_t>(i)];
    if (sRow < 0 || sRow >= source->Height()) continue;
    const int py = clip.Top + i;
    for (size_t c = 0; c < cols.size(); ++c) {
      const int64_t sCol = cols[c];
      if (sCol < 0 || sCol >= source->Width()) continue;
      const int px = clip.Left + static_cast<int>(c);
      const uint32_t raw = source->RawPixel(static_cast<int>(sCol), static_cast<int>(sRow));
      // The test uses the source colour, before conversion. Otherwise two source colours that
      // share a nearest destination entry could both count as transparent.
      if (convert.Color(raw) == key) {
        uint32_t p = 0;
        // Where the brush is clear, or in the gaps of a hatch, the old target pixel stays visible.
        if (brush.At(px, py, p)) target->SetRawPixel(px, py, p);
      } else {
        target->SetRawPixel(px, py, convert(raw) & mask);
      }
    }
  }
}
