/*
 * Edits the colours of whole bitmaps in place and lays 32-bit frames over a background. The edits
 * choose a route by pixel format: 24- and 32-bit rows can be changed directly, a palette is edited
 * where that is enough, and other cases take a detour through a 24- or 32-bit copy. Transparency
 * lives in the alpha byte of 32-bit bitmaps and otherwise in a separate mask, white where masked,
 * so rotation and colour replacement rebuild a given mask from alpha after changing a 32-bit
 * picture. Small helpers convert between stored bytes, TColor values and the two pseudo colours.
 */
#include "document/ColorEdits.h"

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "base/Lists.h"
#include "platform/Canvas.h"
#include "platform/Colors.h"
#include "platform/Graphics.h"
#include "raster/BitmapAccess.h"
#include "raster/ColorMath.h"
#include "raster/ColorReduce.h"
#include "raster/Effects.h"
#include "raster/Gradient.h"
#include "raster/MaskAlpha.h"
#include "raster/Transform.h"

namespace {

// TColor holds red in its low byte while rows store blue first: the bytes 0x10, 0x20, 0x30 become
// 0x102030.
TColor Bgr(const uint8_t* p) { return static_cast<TColor>(p[2] | (p[1] << 8) | (p[0] << 16)); }
// Writes three bytes, which is how the alpha byte of a 32-bit pixel survives the edits.
void PutBgr(uint8_t* p, TColor c) {
  p[0] = static_cast<uint8_t>(c >> 16);
  p[1] = static_cast<uint8_t>(c >> 8);
  p[2] = static_cast<uint8_t>(c);
}
int Sum(TColor c) { return (c & 255) + ((c >> 8) & 255) + ((c >> 16) & 255); }

// A missing mask, or a position beyond a smaller mask, counts as unmasked.
bool IsWhite(const TBitmap* mask, int x, int y) {
  return mask != nullptr && x < mask->Width() && y < mask->Height() &&
         mask->PixelColor(x, y) == clWhite;
}

// Applies f to the B, G, R of every pixel of a 24- or 32-bit bitmap whose mask pixel is not
// white.
template <class F>
void ForEachPixel(TBitmap& bitmap, const TBitmap* mask, F f) {
  // Formats other than 24 and 32 bits must not reach this loop, since the step would not match
  // their pixel size.
  const int step = bitmap.PixelFormat() == pf32bit ? 4 : 3;
  for (int y = 0; y < bitmap.Height(); ++y) {
    uint8_t* p = bitmap.ScanLine(y);
    for (int x = 0; x < bitmap.Width(); ++x, p += step)
      if (!IsWhite(mask, x, y)) PutBgr(p, f(Bgr(p)));
  }
}

// Runs edit on a 24-bit copy of a bitmap of another format and draws the result back.
template <class F>
void ThroughCopy24(TBitmap& bitmap, F edit) {
  std::unique_ptr<TBitmap> copy = bmpCopyTo24(bitmap);
  edit(*copy);
  bitmap.Canvas()->Draw(0, 0, copy.get());
}

void ColorizeDirect(TBitmap& bitmap, const std::array<TColor, 766>& table) {
  ForEachPixel(bitmap, nullptr, [&](TColor c) { return table[Sum(c)]; });
}

TColor ShiftHsl(TColor c, double hue, double light, double sat) {
  double h = 0, s = 0, l = 0;
  ColorToHsl(c, h, s, l);
  // One correction suffices for shifts of up to a full turn: 0.9 + 0.25 gives 1.15 and wraps to
  // 0.15.
  h += hue;
  if (h < 0) h += 1;
  if (h > 1) h -= 1;
  s = std::clamp(s + sat, 0.0, 1.0);
  l = std::clamp(l + light, 0.0, 1.0);
  uint32_t out = 0;
  HslToColor(out, h, s, l);
  return out & 0xFFFFFF;
}

// Builds 0xAARRGGBB, so pure red gives 0xFFFF0000. Both pseudo colours have alpha 0 and differ in
// their colour bits, black or white.
uint32_t PixelValue32(TColor c) {
  if (c == ColorTransparent) return 0;
  if (c == ColorInverted) return 0x00FFFFFF;
  return 0xFF000000u | SwapRedBlue24(c);
}

// Folds colour and mask into one value, the reverse of WritePixel, so a masked pixel can be
// compared with the pseudo colours.
TColor EffectiveColor(const TBitmap& bitmap, const TBitmap* mask, int x, int y) {
  const TColor c = bitmap.PixelColor(x, y);
  if (!IsWhite(mask, x, y)) return c;
  return c == clWhite ? ColorInverted : ColorTransparent;
}

// A pseudo colour is stored as black or white under a white mask pixel. A real colour also sets
// the mask to black, which makes a formerly masked pixel visible. Without a mask just the stored
// colour is written.
void WritePixel(TBitmap& bitmap, TBitmap* mask, int x, int y, TColor c) {
  const bool masked = c == ColorTransparent || c == ColorInverted;
  const TColor stored = c == ColorTransparent ? clBlack : c == ColorInverted ? clWhite : c;
  bitmap.SetRawPixel(x, y, bitmap.ColorToRaw(stored));
  if (mask != nullptr && x < mask->Width() && y < mask->Height())
    mask->SetRawPixel(x, y, mask->ColorToRaw(masked ? clWhite : clBlack));
}

}  // namespace

void ColorizeBitmap(TBitmap& bitmap, TColor color) {
  if (bitmap.Empty()) return;
  TListLongint colors, positions;
  colors.Add(0);
  colors.Add(static_cast<int32_t>(ColorToRGB(color) & 0xFFFFFF));
  colors.Add(0xFFFFFF);
  positions.Add(0);
  positions.Add(382);
  positions.Add(765);
  // One entry for each possible R + G + B, so a pixel costs a lookup: (200, 100, 82) sums to 382
  // and becomes the colour itself.
  std::array<TColor, 766> table;
  for (int i = 0; i <= 765; ++i)
    table[i] = static_cast<TColor>(GradientColorAt(colors, positions, i / 765.0));
  switch (bitmap.PixelFormat()) {
    case pf8bit: {
      // Changing the palette recolours the pixels without touching their indices.
      std::vector<TColor> palette = bitmap.Palette();
      for (TColor& entry : palette) entry = table[Sum(entry)];
      bitmap.SetPalette(std::move(palette));
      break;
    }
    case pf24bit:
    case pf32bit:
      ColorizeDirect(bitmap, table);
      break;
    default:
      ThroughCopy24(bitmap, [&](TBitmap& copy) { ColorizeDirect(copy, table); });
  }
}

void AdjustHueSaturation(TBitmap& bitmap, TBitmap* mask, int hue, int lightness,
                         int saturation) {
  if (bitmap.Empty()) return;
  const double dh = hue / 360.0, dl = lightness / 100.0, ds = saturation / 100.0;
  auto shift = [&](TColor c) { return ShiftHsl(c, dh, dl, ds); };
  const TPixelFormat format = bitmap.PixelFormat();
  if (format == pf32bit) {
    // The mask is not consulted here, so pixels with alpha 0 are shifted too.
    ForEachPixel(bitmap, nullptr, shift);
  } else if (format == pf24bit) {
    ForEachPixel(bitmap, mask, shift);
  } else {
    std::unique_ptr<TBitmap> copy = bmpCopyTo24(bitmap);
    ForEachPixel(*copy, mask, shift);
    // The copy returns to the original format at the same size, and the mask stays as it was.
    ConvertImage(*copy, nullptr, bitmap, nullptr, format, bitmap.Width(), bitmap.Height(),
                 ConvertModeNearest, 0, false, 0, nullptr, false);
  }
}

void RotateBitmapByAngle(TBitmap& bitmap, TBitmap* mask, uint32_t fill, bool /*selection*/,
                         bool smooth, double angle, int threshold) {
  if (bitmap.Empty()) return;
  const TPixelFormat format = bitmap.PixelFormat();
  if (format == pf32bit) {
    TBitmap rotated;
    bmpRotateAngle(bitmap, rotated, fill, angle, smooth);
    bitmap.Assign(&rotated);
    if (mask != nullptr) bmpMaskFromAlpha(bitmap, *mask, threshold);
    return;
  }
  // The palette is saved before the last conversion overwrites bitmap, so the turned picture can
  // be mapped to the same colours.
  TListLongint palette;
  if (format == pf8bit)
    for (TColor c : bitmap.Palette()) palette.Add(static_cast<int32_t>(c));
  const int w = bitmap.Width(), h = bitmap.Height();
  TBitmap work, rotated;
  // The mask goes into a 32-bit working copy along with the picture, so both turn together and are
  // separated again at the end.
  ConvertImage(bitmap, mask, work, nullptr, pf32bit, w, h, ConvertModeNearest, threshold, false,
               0, nullptr, true);
  bmpRotateAngle(work, rotated, fill, angle, smooth);
  ConvertImage(rotated, nullptr, bitmap, mask, format, w, h, ConvertModeNearest, threshold,
               false, 0, format == pf8bit ? &palette : nullptr, true);
}

void ReplaceBitmapColor(TBitmap& bitmap, TBitmap* mask, TColor oldColor, int threshold,
                        bool swap, TColor newColor) {
  if (bitmap.Empty()) return;
  auto isPseudo = [](TColor c) { return c == ColorTransparent || c == ColorInverted; };
  // Pseudo colours skip the 24-bit masking, which would turn ColorTransparent into the ordinary
  // colour 0x000001.
  const TColor o = isPseudo(oldColor) ? oldColor : ColorToRGB(oldColor) & 0xFFFFFF;
  const TColor n = isPseudo(newColor) ? newColor : ColorToRGB(newColor) & 0xFFFFFF;
  if (bitmap.PixelFormat() == pf32bit) {
    if (swap)
      bmpSwapColors32(bitmap, PixelValue32(o), PixelValue32(n));
    else
      bmpReplaceColor32(bitmap, PixelValue32(o), PixelValue32(n), true);
    if (mask != nullptr) bmpMaskFromAlpha(bitmap, *mask, threshold);
    return;
  }
  // Between two real colours the mask is neither read nor changed.
  if (!isPseudo(o) && !isPseudo(n)) {
    if (swap)
      bmpSwapColors(bitmap, o, n);
    else
      bmpReplaceColor(bitmap, o, n);
    return;
  }
  // Pixel by pixel, each colour mapped into the bitmap's format.
  for (int y = 0; y < bitmap.Height(); ++y)
    for (int x = 0; x < bitmap.Width(); ++x) {
      // The value is read once before either write, so a swapped pixel is not swapped back.
      const TColor c = EffectiveColor(bitmap, mask, x, y);
      if (c == o)
        WritePixel(bitmap, mask, x, y, n);
      else if (swap && c == n)
        WritePixel(bitmap, mask, x, y, o);
    }
}

void BuildImageStripFrame(const TBitmap& source, TBitmap& dest, TColor background, TColor key) {
  const int w = source.Width(), h = source.Height();
  bmpSetFormatAndSize(dest, w, h, pf24bit);
  // For other sources dest gets its size and format, but no pixels are composed.
  if (source.PixelFormat() != pf32bit) return;
  const TColor bg = ColorToRGB(background), k = ColorToRGB(key);
  const int bgc[3] = {int((bg >> 16) & 255), int((bg >> 8) & 255), int(bg & 255)};  // B, G, R
  for (int y = 0; y < h; ++y) {
    const uint8_t* s = source.ScanLine(y);
    uint8_t* d = dest.ScanLine(y);
    for (int x = 0; x < w; ++x, s += 4, d += 3) {
      const int a = s[3];
      if (a == 0) {
        PutBgr(d, k);
        continue;
      }
      // Background 200, source 100 and alpha 128 give 200 + 50 - 100 = 150. At alpha 255 the
      // background cancels out, and the result stays within 0..255, so the cast loses nothing.
      for (int i = 0; i < 3; ++i) d[i] = static_cast<uint8_t>(bgc[i] + a * s[i] / 255 - a * bgc[i] / 255);
    }
  }
}
