/*
 * Changes the pixels of bitmaps: replaces, swaps, inverts, greys and scales colours, changes
 * alpha, softens, and adds outlines and drop shadows. The pixel format decides the route: 24- and
 * 32-bit rows are edited in place as B, G, R bytes, some palette bitmaps have their palette
 * mapped, and others go through a 24-bit copy whose rect CopyBack draws back. ChangeColors makes
 * this choice for greys and channel changes, ReplaceColors for replacing. Effects that look at
 * neighbours read the old pixels from a copy, so that pixels already written do not feed into
 * later ones.
 */
#include "raster/Effects.h"

#include "platform/Canvas.h"
#include "platform/Colors.h"
#include "platform/Graphics.h"
#include "platform/PaletteTables.h"
#include "raster/BitmapAccess.h"
#include "raster/ColorMath.h"
#include "raster/Compose.h"
#include "raster/MaskAlpha.h"
#include "raster/RasterInternal.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

inline uint32_t Load24(const uint8_t* p) {
  // The top byte of the result is 0, so it compares equal only with packed colours that have a
  // clear top byte.
  return p[0] | (p[1] << 8) | (static_cast<uint32_t>(p[2]) << 16);
}

inline void Store24(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
}

// The rect cut to the bitmap; Left = Right = 0 stands for the whole bitmap.
TRect ResolveRect(const TBitmap& bitmap, const TRect& rect) {
  // Top and Bottom are not looked at in this case: Rect(0, 5, 0, 9) also means the whole bitmap.
  if (rect.Left == 0 && rect.Right == 0) return Rect(0, 0, bitmap.Width(), bitmap.Height());
  TRect r{std::max(rect.Left, 0), std::max(rect.Top, 0), std::min(rect.Right, bitmap.Width()),
          std::min(rect.Bottom, bitmap.Height())};
  // A rect that misses the bitmap comes back as the zero rect. Callers must test it with IsEmpty
  // and not resolve it again, since a second call would take it for the whole bitmap.
  if (r.IsEmpty()) return TRect{};
  return r;
}

// A mask pixel that is not black marks a transparent pixel; outside the mask nothing is masked.
inline bool MaskedAt(const TBitmap* mask, int x, int y) {
  if (!mask || x >= mask->Width() || y >= mask->Height()) return false;
  return mask->PixelColor(x, y) != 0;
}

// Copies the rect of a work copy of the same size back into the bitmap, each colour matched to
// the bitmap's format and palette, whatever the state of its canvas.
void CopyBack(TBitmap& bitmap, TBitmap& work, const TRect& r) {
  if (r.IsEmpty()) return;
  TCanvas* canvas = bitmap.Canvas();
  // The canvas belongs to the bitmap and may be in use by others, so its stretch mode and clip
  // rect are saved, set aside for the copy and put back. An old clip rect would otherwise cut off
  // part of the result.
  const TStretchMode mode = canvas->StretchMode;
  const bool clipped = canvas->HasClipRect();
  const TRect clip = canvas->ClipRect();
  canvas->StretchMode = smColorOnColor;
  canvas->ClearClipRect();
  canvas->BitBlt(r.Left, r.Top, r.Width(), r.Height(), *work.Canvas(), r.Left, r.Top, cmSrcCopy);
  canvas->StretchMode = mode;
  if (clipped) canvas->SetClipRect(clip);
}

// Draws a copy of the old image back onto an 8-bit bitmap that has a new palette: every pixel
// takes the nearest entry of the new palette.
void RemapOntoPalette(TBitmap& bitmap, TBitmap& copy) {
  CopyBack(bitmap, copy, Rect(0, 0, bitmap.Width(), bitmap.Height()));
}

// Calls op(pixel, x, y) for every pixel of the rect of a 24-bit (bytes 3) or 32-bit (bytes 4)
// bitmap.
template <typename Op>
void ForEachPixel(TBitmap& bitmap, const TRect& r, int bytes, Op op) {
  for (int y = r.Top; y < r.Bottom; ++y) {
    uint8_t* p = bitmap.ScanLine(y) + static_cast<size_t>(r.Left) * bytes;
    // The pointer moves on in the loop header, so an op may return early to leave a pixel as it
    // is.
    for (int x = r.Left; x < r.Right; ++x, p += bytes) op(p, x, y);
  }
}

// Runs a 24-bit routine on a 24-bit copy of the bitmap and copies the rect back.
template <typename Op>
void Via24(TBitmap& bitmap, const TRect& r, Op op) {
  // The whole bitmap is copied even for a small rect, so that op can use the same coordinates in
  // the copy as in the original.
  std::unique_ptr<TBitmap> work = bmpCopyTo24(bitmap);
  op(*work);
  CopyBack(bitmap, *work, r);
}

// Each palette entry through f(TColor) -> TColor.
template <typename F>
void MapPalette(TBitmap& bitmap, F f) {
  std::vector<TColor> palette = bitmap.Palette();
  // The top byte is cleared first, so f sees only the three colour bytes of an entry.
  for (TColor& c : palette) c = f(c & 0xFFFFFF);
  bitmap.SetPalette(std::move(palette));
}

// A colour change: 8-bit bitmaps have every palette entry mapped, one-bit bitmaps stay, other
// bitmaps have the rect worked on by rectOp(bitmap, rect), through a 24-bit copy unless the
// rows are 24-bit or 32-bit.
template <typename MapColor, typename RectOp>
void ChangeColors(TBitmap& bitmap, const TRect& rect, MapColor mapColor, RectOp rectOp) {
  switch (bitmap.PixelFormat()) {
    case pf1bit: return;
    case pf8bit:
      // The rect has no effect here: pixels share palette entries, so a mapped entry changes
      // wherever it is used, inside the rect or out.
      MapPalette(bitmap, mapColor);
      return;
    default: break;
  }
  const TRect r = ResolveRect(bitmap, rect);
  if (r.IsEmpty()) return;
  if (Is24(bitmap) || Is32(bitmap))
    rectOp(bitmap, r);
  else
    Via24(bitmap, r, [&](TBitmap& work) { rectOp(work, r); });
}

// The 16 standard colours in either of the built-in orders: index i and 15 - i are each
// other's negatives.
bool IsStandard16Palette(const TBitmap& bitmap) {
  if (bitmap.PaletteCount() != 16) return false;
  bool standard = true;
  bool defaultOrder = true;
  for (int i = 0; i < 16; ++i) {
    const TColor c = bitmap.PaletteEntry(i);
    // The two orders are tracked separately, so all 16 entries have to follow one and the same
    // order; a mixture of both is refused.
    standard = standard && c == RgbToColor(kStandard16PaletteRgb[i]);
    defaultOrder = defaultOrder && c == RgbToColor(kDefaultPaletteRgb[i]);
  }
  return standard || defaultOrder;
}

// ---- Replacing colours ----

// Replaces raw values of a palette or packed format: from[k] becomes to[k], the first match
// winning.
void ReplaceRaw(TBitmap& bitmap, const uint32_t* from, const uint32_t* to, int pairs) {
  const int w = bitmap.Width();
  for (int y = 0; y < bitmap.Height(); ++y) {
    for (int x = 0; x < w; ++x) {
      const uint32_t raw = bitmap.RawPixel(x, y);
      for (int k = 0; k < pairs; ++k) {
        if (raw == from[k]) {
          if (to[k] != raw) bitmap.SetRawPixel(x, y, to[k]);
          // Stopping at the first match lets two opposite pairs swap colours: a pixel changed from
          // a to b is not tested against b and turned back.
          break;
        }
      }
    }
  }
}

// One-bit bitmaps: pixels whose palette colour is from[k] take the entry nearest to to[k].
void ReplaceByColor(TBitmap& bitmap, const TColor* from, const TColor* to, int pairs) {
  // The decision is made once for each of the two palette entries and then applied to the pixels
  // by index. Both entries are judged before any pixel changes, so a swap works here as well.
  uint32_t map[2] = {0, 1};
  bool change[2] = {false, false};
  for (uint32_t i = 0; i < 2; ++i) {
    const TColor c = bitmap.RawToColor(i);
    for (int k = 0; k < pairs; ++k) {
      if (c == from[k]) {
        map[i] = bitmap.ColorToRaw(to[k]);
        change[i] = true;
        break;
      }
    }
  }
  if (!change[0] && !change[1]) return;
  for (int y = 0; y < bitmap.Height(); ++y)
    for (int x = 0; x < bitmap.Width(); ++x) {
      // The raw value indexes the two-element arrays, so it is cut down to one bit.
      const uint32_t raw = bitmap.RawPixel(x, y) & 1;
      if (change[raw]) bitmap.SetRawPixel(x, y, map[raw]);
    }
}

// Replaces colours from[k] with to[k] (TColor values, first match winning) in any format.
void ReplaceColors(TBitmap& bitmap, const TColor* from, const TColor* to, int pairs) {
  if (bitmap.Empty()) return;
  // Two places are enough for one replacement or one swap; pairs must not exceed 2 unless these
  // arrays and the ones below grow.
  uint32_t fromPix[2], toPix[2];
  for (int k = 0; k < pairs; ++k) {
    fromPix[k] = ColorToBGR(from[k]);
    toPix[k] = ColorToBGR(to[k]);
  }
  const TRect all = Rect(0, 0, bitmap.Width(), bitmap.Height());
  if (Is24(bitmap)) {
    ForEachPixel(bitmap, all, 3, [&](uint8_t* p, int, int) {
      const uint32_t v = Load24(p);
      for (int k = 0; k < pairs; ++k)
        if (v == fromPix[k]) {
          Store24(p, toPix[k]);
          break;
        }
    });
  } else if (Is32(bitmap)) {
    // The colour bytes are compared and replaced; each pixel keeps its alpha.
    ForEachPixel(bitmap, all, 4, [&](uint8_t* p, int, int) {
      const uint32_t v = Load32(p);
      for (int k = 0; k < pairs; ++k)
        if ((v & 0xFFFFFF) == fromPix[k]) {
          Store32(p, (v & 0xFF000000u) | toPix[k]);
          break;
        }
    });
  } else if (bitmap.PixelFormat() == pf1bit) {
    TColor f[2], t[2];
    for (int k = 0; k < pairs; ++k) {
      f[k] = ColorToRGB(from[k]) & 0xFFFFFF;
      t[k] = ColorToRGB(to[k]) & 0xFFFFFF;
    }
    ReplaceByColor(bitmap, f, t, pairs);
  } else {
    // Palette and 15/16-bit formats compare the values the format stores for the colours.
    uint32_t f[2], t[2];
    // Both colours go through ColorToRaw, so a colour the format cannot store exactly is compared
    // by the value that stands for it. Different colours may share one such value, and then the
    // first pair wins.
    for (int k = 0; k < pairs; ++k) {
      f[k] = bitmap.ColorToRaw(ColorToRGB(from[k]) & 0xFFFFFF);
      t[k] = bitmap.ColorToRaw(ColorToRGB(to[k]) & 0xFFFFFF);
    }
    ReplaceRaw(bitmap, f, t, pairs);
  }
}

inline bool Matches32(uint32_t p, uint32_t o) {
  // Three ways to match: the same value; the same colour when o is opaque and p is not fully
  // clear; or a clear p when o is 0, whatever colour bytes p still holds. So 0x80FF0000 matches
  // 0xFFFF0000 but not 0x40FF0000, and 0x00123456 matches 0.
  if (p == o) return true;
  const uint32_t pa = p >> 24;
  if (pa != 0 && (o >> 24) == 255 && (p & 0xFFFFFF) == (o & 0xFFFFFF)) return true;
  return pa == 0 && o == 0;
}

// ---- Softening ----

// Each of the first `channels` bytes of every pixel from its own value (weight 8) and its
// direct neighbours; skip(x, y) keeps a pixel as it is.
template <typename Skip>
void Soften(TBitmap& bitmap, int bytes, int channels, Skip skip) {
  const int w = bitmap.Width();
  const int h = bitmap.Height();
  if (w == 0 || h == 0) return;
  const size_t stride = static_cast<size_t>(bitmap.Stride());
  // Results are written into the bitmap itself, so sums are taken from this copy; otherwise the
  // softened left neighbour would leak into the next pixel.
  const std::vector<uint8_t> in(bitmap.Bits(), bitmap.Bits() + stride * h);
  uint8_t* outBits = bitmap.Bits();
  // Memory rows: row m + 1 is the row above, m - 1 the one below; the rule is symmetric.
  for (int m = 0; m < h; ++m) {
    const uint8_t* row = in.data() + m * stride;
    const uint8_t* up = m + 1 < h ? row + stride : nullptr;
    const uint8_t* down = m > 0 ? row - stride : nullptr;
    uint8_t* out = outBits + m * stride;
    // skip expects rows counted from the top, while m counts from the bottom row in memory.
    const int y = h - 1 - m;
    for (int x = 0; x < w; ++x) {
      // A skipped pixel keeps its value but still counts as a neighbour in the sums of the pixels
      // around it.
      if (skip(x, y)) continue;
      const size_t o = static_cast<size_t>(x) * bytes;
      const int count = (x > 0) + (x + 1 < w) + (up != nullptr) + (down != nullptr);
      for (int k = 0; k < channels; ++k) {
        int sum = 8 * row[o + k];
        if (x > 0) sum += row[o - bytes + k];
        if (x + 1 < w) sum += row[o + bytes + k];
        if (up) sum += up[o + k];
        if (down) sum += down[o + k];
        // Dividing by the weights actually used keeps even areas unchanged right up to the border.
        // A pixel of 120 among black neighbours gives 960 / 12 = 80 inside the bitmap and 960 / 10
        // = 96 in a corner.
        out[o + k] = static_cast<uint8_t>(sum / (8 + count));
      }
    }
  }
}

// ---- Greys and channels on 24- and 32-bit rows ----

void GrayRect(TBitmap& bitmap, const TRect& r) {
  const int bytes = Is32(bitmap) ? 4 : 3;
  ForEachPixel(bitmap, r, bytes, [](uint8_t* p, int, int) {
    // The plain average of the three channels, rounded down: 10, 20 and 31 give 61 / 3 = 20. The
    // alpha byte of 32-bit pixels is not touched.
    const uint8_t g = static_cast<uint8_t>((p[0] + p[1] + p[2]) / 3);
    p[0] = p[1] = p[2] = g;
  });
}

// sum is the total of three channels, 0 to 765, and q the number of steps of that sum for one grey
// level. q must not be 0, which bmpGrayToRange makes sure of.
inline uint8_t RangeGray(int sum, int low, int q) { return ClampToByte(low + sum / q); }

void GrayRangeRect(TBitmap& bitmap, const TRect& r, int low, int q, TColor key) {
  const bool is32 = Is32(bitmap);
  const bool hasKey = key != clNone;
  const uint32_t keyPix = hasKey ? ColorToBGR(key) : 0;
  ForEachPixel(bitmap, r, is32 ? 4 : 3, [&](uint8_t* p, int, int) {
    // Fully clear pixels keep their colour bytes, so a pixel with the value 0 is still 0
    // afterwards.
    if (is32 && p[3] == 0) return;
    if (hasKey && Load24(p) == keyPix) return;
    const uint8_t g = RangeGray(p[0] + p[1] + p[2], low, q);
    p[0] = p[1] = p[2] = g;
  });
}

inline uint8_t AdjustChannel(int c, int amount) {
  // The change is proportional to the channel: amount 51 turns 100 into 120, -51 turns it into 80,
  // 255 doubles it and -255 gives 0. A channel of 0 stays 0 for any amount. The 64-bit product
  // leaves room for large amounts, and the result is then held to 0..255.
  const int64_t v = c + static_cast<int64_t>(amount) * c / 255;
  return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

void AdjustRect(TBitmap& bitmap, const TRect& r, int blue, int green, int red) {
  ForEachPixel(bitmap, r, Is32(bitmap) ? 4 : 3, [&](uint8_t* p, int, int) {
    p[0] = AdjustChannel(p[0], blue);
    p[1] = AdjustChannel(p[1], green);
    p[2] = AdjustChannel(p[2], red);
  });
}

// XOR masks of the selected channels in pixel byte order B, G, R.
struct ChannelMask {
  // 0xFF turns a channel v into 255 - v and 0 leaves it alone, so the loops need no test for each
  // channel.
  uint8_t b, g, r;
};

void Invert24(TBitmap& bitmap, const TBitmap* mask, ChannelMask m) {
  ForEachPixel(bitmap, Rect(0, 0, bitmap.Width(), bitmap.Height()), 3,
               [&](uint8_t* p, int x, int y) {
                 if (MaskedAt(mask, x, y)) return;
                 p[0] ^= m.b;
                 p[1] ^= m.g;
                 p[2] ^= m.r;
               });
}

}  // namespace

// ---- Replacing colours ----

void bmpReplaceColor(TBitmap& bitmap, TColor oldColor, TColor newColor) {
  ReplaceColors(bitmap, &oldColor, &newColor, 1);
}

void bmpSwapColors(TBitmap& bitmap, TColor a, TColor b) {
  // Both directions go through in one pass. Two replacements one after the other would turn a into
  // b and then every b, old and new, into a.
  const TColor from[2] = {a, b};
  const TColor to[2] = {b, a};
  ReplaceColors(bitmap, from, to, 2);
}

void bmpReplaceColor32(TBitmap& bitmap, uint32_t oldValue, uint32_t newValue, bool keepAlpha) {
  if (!Is32(bitmap) || bitmap.Empty()) return;
  // Alpha is kept only when the new value is opaque and the old one is not clear. Replacing
  // 0xFFFF0000 by 0xFF0000FF then turns 0x80FF0000 into 0x800000FF; without keepAlpha the pixel
  // becomes 0xFF0000FF.
  const bool keep = keepAlpha && (oldValue >> 24) != 0 && (newValue >> 24) == 255;
  ForEachPixel(bitmap, Rect(0, 0, bitmap.Width(), bitmap.Height()), 4,
               [&](uint8_t* p, int, int) {
                 const uint32_t v = Load32(p);
                 if (!Matches32(v, oldValue)) return;
                 if (keep && (v >> 24) != 0)
                   Store32(p, (v & 0xFF000000u) | (newValue & 0xFFFFFF));
                 else
                   Store32(p, newValue);
               });
}

void bmpSwapColors32(TBitmap& bitmap, uint32_t a, uint32_t b) {
  if (!Is32(bitmap) || bitmap.Empty()) return;
  ForEachPixel(bitmap, Rect(0, 0, bitmap.Width(), bitmap.Height()), 4,
               [&](uint8_t* p, int, int) {
                 const uint32_t v = Load32(p);
                 // The whole value is stored, alpha included, so a half-clear pixel that matches
                 // an opaque a becomes exactly b. A pixel matching both values counts as a.
                 if (Matches32(v, a))
                   Store32(p, b);
                 else if (Matches32(v, b))
                   Store32(p, a);
               });
}

// ---- Outline ----

void bmpAddOutline(TBitmap& image, TBitmap* mask, uint32_t color, bool diagonal, int threshold) {
  const int w = image.Width();
  const int h = image.Height();
  // The four direct neighbours come first and the diagonal ones after them, so taking the first 4
  // or all 8 entries selects the shape.
  static constexpr int kDx[8] = {-1, 1, 0, 0, -1, 1, -1, 1};
  static constexpr int kDy[8] = {0, 0, -1, 1, -1, -1, 1, 1};
  const int neighbours = diagonal ? 8 : 4;
  if (Is32(image)) {
    const uint32_t colorAlpha = color >> 24;
    // A clear outline colour ends the call here, and the mask is not rebuilt either.
    if (colorAlpha == 0) return;
    if (w > 0 && h > 0) {
      const uint32_t outline = SwapRedBlue(color) & 0xFFFFFF;
      const size_t stride = static_cast<size_t>(image.Stride());
      // Neighbours are judged by the picture as it was. Reading the changed pixels would let the
      // outline spread from one new pixel to the next.
      const std::vector<uint8_t> in(image.Bits(), image.Bits() + stride * h);
      auto at = [&](int x, int y) {
        return in.data() + static_cast<size_t>(h - 1 - y) * stride + static_cast<size_t>(x) * 4;
      };
      for (int y = 0; y < h; ++y) {
        uint8_t* out = image.ScanLine(y);
        for (int x = 0; x < w; ++x) {
          const uint8_t* p = at(x, y);
          // An opaque pixel would hide anything laid under it. Partly clear edge pixels go on, so
          // the outline shows through them.
          if (p[3] == 255) continue;
          uint32_t m = 0;
          for (int k = 0; k < neighbours; ++k) {
            const int nx = x + kDx[k], ny = y + kDy[k];
            if (nx < 0 || nx >= w || ny < 0 || ny >= h) continue;
            // The strongest neighbour sets the strength of the outline, so it fades where the
            // picture's edge fades.
            m = std::max<uint32_t>(m, at(nx, ny)[3]);
          }
          if (m == 0) continue;
          // With a neighbour alpha of 200 and a colour alpha of 128 the outline pixel gets 25600 /
          // 255 = 100.
          const uint32_t under = ((m * colorAlpha / 255) << 24) | outline;
          // The old pixel is laid over the outline and not the other way round; a fully clear
          // pixel simply becomes the outline pixel.
          Store32(out + static_cast<size_t>(x) * 4, ComposePixel(Load32(p), under));
        }
      }
    }
    if (mask) bmpMaskFromAlpha(image, *mask, threshold);
    return;
  }
  if (!mask || w == 0 || h == 0 || mask->Width() != w || mask->Height() != h) return;
  // Transparent pixels beside opaque ones (read from the mask as it was) join the picture.
  TBitmap before;
  before.Assign(mask);
  // The alpha of the colour and the threshold have no influence on this path: a pixel either takes
  // the full colour or stays.
  const uint32_t raw = image.ColorToRaw(color & 0xFFFFFF);
  const uint32_t black = mask->ColorToRaw(clBlack);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (before.PixelColor(x, y) == clBlack) continue;
      bool opaqueNeighbour = false;
      for (int k = 0; k < neighbours && !opaqueNeighbour; ++k) {
        const int nx = x + kDx[k], ny = y + kDy[k];
        if (nx < 0 || nx >= w || ny < 0 || ny >= h) continue;
        opaqueNeighbour = before.PixelColor(nx, ny) == clBlack;
      }
      if (!opaqueNeighbour) continue;
      image.SetRawPixel(x, y, raw);
      // The mask changes along with the image, so the new outline pixel counts as opaque from now
      // on; before keeps it from attracting further pixels in this call.
      mask->SetRawPixel(x, y, black);
    }
  }
}

// ---- Softening ----

void bmpSoften32(TBitmap& bitmap) {
  if (!Is32(bitmap)) return;
  // Alpha is softened along with the colours, so the edges of the shape get softer too.
  Soften(bitmap, 4, 4, [](int, int) { return false; });
}

void bmpSoften24(TBitmap& bitmap, TBitmap* mask) {
  if (bitmap.PixelFormat() != pf24bit) return;
  Soften(bitmap, 3, 3, [mask](int x, int y) { return MaskedAt(mask, x, y); });
}

void bmpSoften(TBitmap& bitmap, TBitmap* mask) {
  if (bitmap.PixelFormat() == pf24bit)
    bmpSoften24(bitmap, mask);
  else if (Is32(bitmap))
    bmpSoften32(bitmap);
}

// ---- Drop shadow ----

int ShadowKernel(int radius, int dx, int dy) {
  static constexpr uint8_t k1[3][3] = {{0, 63, 0}, {63, 95, 63}, {0, 63, 0}};
  static constexpr uint8_t k2[3][3] = {{15, 31, 15}, {31, 63, 31}, {15, 31, 15}};
  static constexpr uint8_t k3[5][5] = {{3, 6, 9, 6, 3},
                                       {6, 12, 18, 12, 6},
                                       {9, 18, 28, 18, 9},
                                       {6, 12, 18, 12, 6},
                                       {3, 6, 9, 6, 3}};
  static constexpr uint8_t k4[7][7] = {{0, 1, 2, 3, 2, 1, 0},   {1, 3, 5, 7, 5, 3, 1},
                                       {2, 5, 8, 11, 8, 5, 2},  {3, 7, 11, 15, 11, 7, 3},
                                       {2, 5, 8, 11, 8, 5, 2},  {1, 3, 5, 7, 5, 3, 1},
                                       {0, 1, 2, 3, 2, 1, 0}};
  static constexpr uint8_t k5[9][9] = {
      {0, 0, 1, 1, 2, 1, 1, 0, 0}, {0, 1, 2, 3, 4, 3, 2, 1, 0}, {1, 2, 3, 4, 6, 4, 3, 2, 1},
      {1, 3, 4, 6, 8, 6, 4, 3, 1}, {2, 4, 6, 8, 10, 8, 6, 4, 2}, {1, 3, 4, 6, 8, 6, 4, 3, 1},
      {1, 2, 3, 4, 6, 4, 3, 2, 1}, {0, 1, 2, 3, 4, 3, 2, 1, 0}, {0, 0, 1, 1, 2, 1, 1, 0, 0}};
  if (radius <= 0) return dx == 0 && dy == 0 ? 255 : 0;
  if (radius <= 5) {
    // Half the width of each table: radii 1 and 2 both use 3 by 3 weights, 3 uses 5 by 5, 4 uses 7
    // by 7 and 5 uses 9 by 9. An offset outside the table weighs 0, which also keeps the index
    // below in range.
    static constexpr int half[6] = {0, 1, 1, 2, 3, 4};
    const int hh = half[radius];
    if (dx < -hh || dx > hh || dy < -hh || dy > hh) return 0;
    const int row = dy + hh, col = dx + hh;
    switch (radius) {
      case 1: return k1[row][col];
      case 2: return k2[row][col];
      case 3: return k3[row][col];
      case 4: return k4[row][col];
      default: return k5[row][col];
    }
  }
  // Larger radii halve the weight with each pixel of distance; the shifts stay below 32.
  const int r = std::min(radius, 31);
  if (dx < -r || dx > r || dy < -r || dy > r) return 0;
  const int d2 = dx * dx + dy * dy;
  // Cuts the square down to a circle.
  if (d2 > r * r) return 0;
  const int distance = static_cast<int>(std::nearbyint(std::sqrt(static_cast<double>(d2))));
  const int shift = std::max(0, r - distance);
  // For radius 10 the base is 255 / 10 = 25. At distance 0 the shifts cancel and leave 25;
  // distances 1, 2, 3 and 4 give 12, 6, 3 and 1, and from 5 on the weight is 0.
  const uint32_t weight = (static_cast<uint32_t>(255 / r) << shift) >> r;
  return static_cast<int>(weight);
}

void bmpDropShadow(const TBitmap& source, TBitmap& dest, int radius, int xOffset, int yOffset,
                   int intensity, TColor color) {
  if (!Is32(source)) return;
  std::unique_ptr<TBitmap> copy;
  // dest is resized and cleared below, so the source must be read from somewhere else when both
  // are the same bitmap. copy has to live until the end, as src may point to it.
  const TBitmap* src = &SourceApartFrom(source, dest, copy);
  const int w = src->Width();
  const int h = src->Height();
  dest.SetPixelFormat(pf32bit);
  dest.SetSize(w, h);
  if (w == 0 || h == 0) return;
  std::memset(dest.Bits(), 0, static_cast<size_t>(dest.BufferSize()));
  const int r = std::clamp(radius, 0, 31);
  const uint32_t level = static_cast<uint32_t>(std::clamp(intensity, 0, 255));
  const uint32_t shade = ColorToBGR(color);
  const int side = 2 * r + 1;
  // The weights depend only on the offset, so they are worked out once and not for each source
  // pixel. Row v + r and column u + r hold the weight of offset (u, v).
  std::vector<uint32_t> kernel(static_cast<size_t>(side) * side);
  for (int v = -r; v <= r; ++v)
    for (int u = -r; u <= r; ++u)
      kernel[static_cast<size_t>(v + r) * side + (u + r)] =
          static_cast<uint32_t>(ShadowKernel(r, u, v));

  for (int y = 0; y < h; ++y) {
    const uint8_t* srcRow = src->ScanLine(y);
    for (int x = 0; x < w; ++x) {
      const uint32_t a = srcRow[static_cast<size_t>(x) * 4 + 3];
      if (a == 0) continue;
      // Each source pixel that is not clear spreads its shadow over the surrounding square, moved
      // by the offsets. Parts that land outside the bitmap are dropped, as dest does not grow.
      for (int v = y - r; v <= y + r; ++v) {
        const int ty = v + yOffset;
        if (ty < 0 || ty >= h) continue;
        uint8_t* outRow = dest.ScanLine(ty);
        const uint32_t* k = kernel.data() + static_cast<size_t>(v - y + r) * side;
        for (int u = x - r; u <= x + r; ++u) {
          const int tx = u + xOffset;
          if (tx < 0 || tx >= w) continue;
          uint8_t* t = outRow + static_cast<size_t>(tx) * 4;
          // Round(k * intensity * a / 65025); 65025 is odd, so there are no ties.
          const uint32_t num = k[u - x + r] * level * a;
          // Doubling the numerator and adding half of the divisor rounds to nearest in whole
          // numbers, and even at 255 * 255 * 255 the values fit 32 bits. Weight 95, intensity 128
          // and alpha 255 give 3100800 / 65025 = 47.7, so 48 is added to what the target already
          // has.
          uint32_t alpha = (2 * num + 65025) / 130050 + t[3];
          // A target that already has shadow gains one more for every source pixel that reaches
          // it, even where the weight is 0. Skipping zero weights as a shortcut would therefore
          // change the picture.
          if (t[3] > 0) alpha += 1;
          // Overlapping contributions add up but stop at the intensity, so no part of the shadow
          // gets denser than asked for.
          if (alpha > level) alpha = level;
          // A target that stays fully transparent keeps the value 0.
          if (alpha == 0) continue;
          Store32(t, (alpha << 24) | shade);
        }
      }
    }
  }
  // The picture goes on top only after the whole shadow is done; composing it earlier would let
  // the shadow of later pixels overwrite it.
  for (int y = 0; y < h; ++y) {
    const uint8_t* s = src->ScanLine(y);
    uint8_t* d = dest.ScanLine(y);
    for (int x = 0; x < w; ++x, s += 4, d += 4) Store32(d, ComposePixel(Load32(s), Load32(d)));
  }
}

// ---- Negative ----

void bmpInvertChannels(TBitmap& bitmap, TBitmap* mask, bool red, bool green, bool blue) {
  if (bitmap.Width() == 0 || bitmap.Height() == 0) return;
  if (!red && !green && !blue) return;
  const ChannelMask m{static_cast<uint8_t>(blue ? 0xFF : 0), static_cast<uint8_t>(green ? 0xFF : 0),
                      static_cast<uint8_t>(red ? 0xFF : 0)};
  const TRect all = Rect(0, 0, bitmap.Width(), bitmap.Height());
  if (Is32(bitmap)) {
    ForEachPixel(bitmap, all, 4, [&](uint8_t* p, int, int) {
      // Clear pixels keep their bytes. The mask is not consulted for 32-bit bitmaps.
      if (p[3] == 0) return;
      p[0] ^= m.b;
      p[1] ^= m.g;
      p[2] ^= m.r;
    });
    return;
  }
  if (Is24(bitmap)) {
    Invert24(bitmap, mask, m);
    return;
  }
  const bool all3 = red && green && blue;
  if (bitmap.PixelFormat() == pf4bit && all3 && IsStandard16Palette(bitmap)) {
    // In the 16 standard colours index 15 - i is the negative of index i.
    std::unique_ptr<TBitmap> saved;
    // Whole bytes are flipped below, two pixels at a time, so masked pixels are inverted too and
    // have to be fetched back from this copy.
    if (mask) {
      saved = std::make_unique<TBitmap>();
      saved->Assign(&bitmap);
    }
    // The bytes of a row that hold pixels, rounded up: 5 pixels are 20 bits and take 3 bytes. The
    // padding after them is left alone.
    const size_t used = static_cast<size_t>((static_cast<int64_t>(bitmap.Width()) * 4 + 7) / 8);
    for (int y = 0; y < bitmap.Height(); ++y) {
      uint8_t* row = bitmap.ScanLine(y);
      // Flipping all bits turns each 4-bit index i into 15 - i.
      for (size_t i = 0; i < used; ++i) row[i] = static_cast<uint8_t>(~row[i]);
    }
    if (saved) {
      for (int y = 0; y < bitmap.Height(); ++y) {
        uint8_t* row = bitmap.ScanLine(y);
        const uint8_t* old = saved->ScanLine(y);
        for (int x = 0; x < bitmap.Width(); ++x)
          if (MaskedAt(mask, x, y)) SetNibblePixel(row, x, GetNibblePixel(old, x));
      }
    }
    return;
  }
  // Taken before the palette changes, because the copy must hold the old colours for Invert24 to
  // work on.
  std::unique_ptr<TBitmap> work = bmpCopyTo24(bitmap);
  // Palettes of 8-bit bitmaps (and 4-bit ones with other colours than the standard 16) are
  // inverted, so that the inverted copy finds its colours again.
  if (bitmap.PixelFormat() == pf8bit || (bitmap.PixelFormat() == pf4bit && all3)) {
    // This mask is in TColor order with red in the low byte, unlike ChannelMask, which follows the
    // bytes of a pixel.
    const TColor x = (red ? 0x0000FF : 0) | (green ? 0x00FF00 : 0) | (blue ? 0xFF0000 : 0);
    MapPalette(bitmap, [x](TColor c) { return c ^ x; });
  }
  Invert24(*work, mask, m);
  CopyBack(bitmap, *work, all);
}

// ---- Greys ----

void bmpGrayscaleRect(TBitmap& bitmap, const TRect& rect) {
  if (bitmap.Empty()) return;
  ChangeColors(
      bitmap, rect,
      [](TColor c) {
        // The same average as in GrayRect, so a palette entry and a 24-bit pixel of the same
        // colour get the same grey.
        const uint8_t g = static_cast<uint8_t>((GetRValue(c) + GetGValue(c) + GetBValue(c)) / 3);
        return RGB(g, g, g);
      },
      [](TBitmap& target, const TRect& r) { GrayRect(target, r); });
}

void bmpGrayToRange(TBitmap& bitmap, const TRect& rect, int low, int high, TColor key) {
  if (bitmap.Empty() || high <= low) return;
  // Splits the possible channel sums evenly over the span. For 128 to 192 q is 768 / 64 = 12:
  // black becomes 128 and white 128 + 765 / 12 = 191. A span above 768 gives 0, and the next line
  // leaves before anything is divided by it.
  const int q = 768 / (high - low);
  if (q == 0) return;
  ChangeColors(
      bitmap, rect,
      [&](TColor c) {
        const uint8_t g = RangeGray(GetRValue(c) + GetGValue(c) + GetBValue(c), low, q);
        return RGB(g, g, g);
      },
      [&](TBitmap& target, const TRect& r) { GrayRangeRect(target, r, low, q, key); });
}

void bmpToGrayscale(TBitmap& bitmap) {
  if (bitmap.PixelFormat() != pf8bit) {
    bmpGrayscaleRect(bitmap, TRect{});
    return;
  }
  if (bitmap.Empty()) return;
  TBitmap copy;
  // The copy must be made before the palette is replaced: the pixels are only indexes, and their
  // old colours would be lost with the old palette.
  copy.Assign(&bitmap);
  bmpSetGrayPalette(bitmap);
  RemapOntoPalette(bitmap, copy);
}

void bmpGrayDisabled(TBitmap& bitmap, TColor key) {
  if (bitmap.PixelFormat() != pf8bit) {
    bmpGrayToRange(bitmap, TRect{}, 128, 192, key);
    return;
  }
  if (bitmap.Empty()) return;
  TBitmap copy;
  copy.Assign(&bitmap);
  // The copy is 8-bit as well, so this greys its palette. Drawing it back then finds the nearest
  // entry of the grey palette for each pixel.
  bmpGrayToRange(copy, TRect{}, 128, 192, key);
  bmpSetGrayPalette(bitmap);
  RemapOntoPalette(bitmap, copy);
}

void bmpGrayDisabledMasked(TBitmap& bitmap, TBitmap* mask, TColor key) {
  bmpGrayDisabled(bitmap, key);
  // Runs after the greying, so that what it writes to the masked pixels is not turned grey
  // afterwards.
  if (mask && !Is32(bitmap)) bmpClearMasked(bitmap, *mask, false);
}

// ---- Channels and alpha ----

void bmpAdjustChannels(TBitmap& bitmap, const TRect& rect, int blue, int green, int red) {
  if (bitmap.Empty()) return;
  ChangeColors(
      bitmap, rect,
      [&](TColor c) {
        // RGB takes red first, while the parameters follow the byte order of a pixel with blue
        // first.
        return RGB(AdjustChannel(GetRValue(c), red), AdjustChannel(GetGValue(c), green),
                   AdjustChannel(GetBValue(c), blue));
      },
      [&](TBitmap& target, const TRect& r) { AdjustRect(target, r, blue, green, red); });
}

void bmpBrightness(TBitmap& bitmap, int amount) {
  // The zero rect stands for the whole bitmap. Because channels are scaled and not shifted, black
  // stays black however large the amount.
  bmpAdjustChannels(bitmap, TRect{}, amount, amount, amount);
}

void bmpAdjustOpacity(const TBitmap& source, TBitmap& dest, TBitmap* mask, int amount,
                      bool onlyVisible) {
  if (!Is32(source)) return;
  if (&source != &dest) dest.Assign(&source);
  const int a = std::clamp(amount, -255, 255);
  // The part of 255 left over by the amount. A negative amount multiplies by b / 255: with -51, b
  // is 204 and alpha 200 becomes 160. A positive one divides by it: with 51, alpha 200 becomes 250
  // and 220 is held at 255.
  const int b = a < 0 ? 255 + a : 255 - a;
  ForEachPixel(dest, Rect(0, 0, dest.Width(), dest.Height()), 4, [&](uint8_t* p, int, int) {
    if (a < 0) {
      p[3] = static_cast<uint8_t>(b * p[3] / 255);
    } else if (!onlyVisible || Load32(p) != 0) {
      // An amount of 255 makes b 0, so this case sets full alpha directly instead of dividing. It
      // is also the only one that can make a clear pixel visible, and onlyVisible then spares
      // pixels whose four bytes are all 0.
      p[3] = b == 0 ? 255 : static_cast<uint8_t>(std::min(p[3] * 255 / b, 255));
    }
  });
  // Comes last, since the mask is to follow the new alpha values and not the old ones.
  bmpUpdateMaskFromAlpha(&dest, mask);
}

void bmpFadeAlpha(TBitmap& bitmap, int n) {
  if (!Is32(bitmap) || bitmap.Empty()) return;
  // With n = 51 the factor is 204 and alpha 200 becomes 160. An n of 0 or less changes nothing,
  // and 255 or more clears every alpha; the colour bytes stay in either case.
  const int f = std::clamp(255 - n, 0, 255);
  ForEachPixel(bitmap, Rect(0, 0, bitmap.Width(), bitmap.Height()), 4,
               [f](uint8_t* p, int, int) { p[3] = static_cast<uint8_t>(f * p[3] / 255); });
}
