/*
 * Applies effects in place to a bitmap and its mask, each function handing the pixel work to the
 * raster and document routines. In a mask, 0 means opaque.
 */
#include "shell/ImageEffects.h"

#include "document/ColorEdits.h"
#include "document/ImageIOBridge.h"
#include "platform/Graphics.h"
#include "raster/BitmapAccess.h"
#include "raster/ColorMath.h"
#include "raster/Compose.h"
#include "raster/Effects.h"
#include "raster/MaskAlpha.h"

namespace {
bool IsPseudoColor(int32_t c) { return c == int32_t(ColorTransparent) || c == int32_t(ColorInverted); }
}  // namespace

void HotImageEffect(TBitmap& bitmap, TBitmap* mask) {
  AdjustHueSaturation(bitmap, mask, -2, -2, -8);
  AdjustBitmapContrast(bitmap, mask, 0, 2);
}

void DisabledImageEffect(TBitmap& bitmap, TBitmap* mask) {
  bmpGrayDisabledMasked(bitmap, mask, 0x1FFFFFFF);
}

void MergeWithColorEffect(TBitmap& bitmap, TBitmap* mask, int32_t colorB, uint8_t alphaB) {
  if (bitmap.PixelFormat() == pf32bit) {
    // TColor keeps red in the low byte, so red and blue are swapped: 0x0000FF with alpha 255
    // becomes 0xFFFF0000.
    const uint32_t rgb = IsPseudoColor(colorB) ? 0 : SwapRedBlue24(uint32_t(colorB) & 0xFFFFFF);
    const uint32_t alpha = IsPseudoColor(colorB) ? 0 : alphaB;
    bmpFlattenOnColor32(bitmap, (alpha << 24) | rgb);
    bmpUpdateMaskFromAlpha(&bitmap, mask);
    return;
  }
  if (IsPseudoColor(colorB) || !mask) return;
  TBitmap merged;
  bmpRenderOnColor(bitmap, *mask, merged, static_cast<TColor>(colorB));
  // The result is copied back, so the caller keeps the same bitmap object. The transparent pixels
  // now have the colour, so the mask is cleared.
  bitmap.Assign(&merged);
  bmpFill(*mask, 0);
}

void ClearMaskEffect(TBitmap&, TBitmap* mask) {
  if (mask) bmpFill(*mask, 0);
}
