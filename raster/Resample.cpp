/*
 * Scales bitmaps to the size their destination already has and draws scaled bitmaps onto a canvas.
 * The resampling functions first check filter, formats and sizes, returning silently when these
 * don't fit, then give the destination its working format and let ResampleWindow do the filtering.
 * Filter 0, where accepted, goes to the platform's stretch instead. SmartResample and Resample32
 * share FilterSplit for colour with alpha; SmartResample adds the handling of one-pixel sides and
 * soft borders. The drawing functions build on these, flattening alpha onto a given background
 * before they scale.
 */
#include "raster/Resample.h"

#include "platform/Canvas.h"
#include "platform/Colors.h"
#include "platform/Graphics.h"
#include "platform/SysUtils.h"
#include "raster/BitmapAccess.h"
#include "raster/Compose.h"
#include "raster/MaskAlpha.h"
#include "raster/ResampleCore.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// Filter 0 passes here although it has no kernel, so callers that use this check must branch off
// to Stretch before they reach ResampleWindow. KernelFilter shuts it out for functions without
// such a branch.
bool KnownFilter(int filter) { return filter >= 0 && filter < ResampleFilterCount; }
bool KernelFilter(int filter) { return filter >= 1 && filter < ResampleFilterCount; }

bool IsEmpty(const TBitmap& bitmap) { return bitmap.Width() == 0 || bitmap.Height() == 0; }

TRect Whole(const TBitmap& bitmap) { return Rect(0, 0, bitmap.Width(), bitmap.Height()); }

// The platform's nearest-pixel stretch of the whole source onto the whole destination.
void Stretch(TBitmap& source, TBitmap& dest) {
  dest.Canvas()->StretchBlt(0, 0, dest.Width(), dest.Height(), *source.Canvas(), 0, 0,
                            source.Width(), source.Height(), cmSrcCopy);
}

void Make32(TBitmap& bitmap) {
  if (bitmap.PixelFormat() != pf32bit) bitmap.SetPixelFormat(pf32bit);
}

// Colour and alpha of the 32-bit source filtered apart into the window of an
// outWidth x outHeight result, written to dest (32-bit, the window's size): the colour
// weighted by alpha, the alpha plainly, both read straight from the source's bytes. Inverted
// pixels are carried through their own mask when asked for and present.
void FilterSplit(TBitmap& source, TBitmap& dest, int outWidth, int outHeight, const TRect& window,
                 int filter, bool keepInverted) {
  const bool white = ResampleWindow(TResampleMode::ColorAndAlpha, &source, nullptr, outWidth,
                                    outHeight, window, dest, filter);
  TBitmap mask;
  bool inverted = false;
  // The mask is taken from the unscaled source. Without keepInverted the flag stays false, and the
  // function ends after the white clearing.
  if (keepInverted) bmpInvertedPixelsMask(source, mask, inverted);
  if (!inverted) {
    if (white) ClearWhiteTransparent32(dest);
    return;
  }
  // Scaled with the same output size, window and filter as the colours, so that each mask pixel
  // lies over its pixel in dest.
  TBitmap scaledMask(window.Width(), window.Height(), pf24bit);
  ResampleWindow(TResampleMode::Rgb, &mask, nullptr, outWidth, outHeight, window, scaledMask,
                 filter);
  bmpRestoreInvertedPixels(scaledMask, dest, 127);
}

// The source repeated into a work image twice as wide (columns) or twice as high (rows).
std::unique_ptr<TBitmap> Doubled(const TBitmap& source, bool columns) {
  const int w = source.Width();
  const int h = source.Height();
  auto work = std::make_unique<TBitmap>(columns ? 2 * w : w, columns ? h : 2 * h, pf32bit);
  // Rows are copied as 4-byte pixels, so the source must be 32-bit; SmartResample makes sure of
  // that before it calls.
  const size_t bytes = static_cast<size_t>(w) * 4;
  for (int y = 0; y < h; ++y) {
    const uint8_t* src = source.ScanLine(y);
    if (columns) {
      uint8_t* dst = work->ScanLine(y);
      std::memcpy(dst, src, bytes);
      std::memcpy(dst + bytes, src, bytes);
    } else {
      std::memcpy(work->ScanLine(2 * y), src, bytes);
      std::memcpy(work->ScanLine(2 * y + 1), src, bytes);
    }
  }
  return work;
}

// True when the strongest of the four edge averages is 1 to 230, so neither practically clear nor
// nearly opaque, and the target is at least 4 x 4. For example, averages of 0, 0, 90 and 12
// qualify through the 90, while a single edge at 240 rules the image out.
bool SoftBorder(const TBitmap& source, int width, int height) {
  int left = 0, top = 0, right = 0, bottom = 0;
  if (!GetBorderAlpha(source, left, top, right, bottom)) return false;
  const int highest = std::max({left, top, right, bottom});
  return highest >= 1 && highest <= 230 && width >= 4 && height >= 4;
}

}  // namespace

// Unpacks the flat pass into one list per output pixel: the entries of pixel i run from Start[i]
// up to, but not including, Start[i + 1]. Filter 0 and sizes below 1 give an empty result.
std::vector<std::vector<TContributor>> ResampleContributors(int n, int m, int filter) {
  std::vector<std::vector<TContributor>> lists;
  if (!KernelFilter(filter) || n < 1 || m < 1) return lists;
  const TResamplePass pass = BuildResamplePass(n, m, filter, 0, m);
  lists.resize(static_cast<size_t>(m));
  for (int i = 0; i < m; ++i)
    for (int k = pass.Start[i]; k < pass.Start[i + 1]; ++k)
      lists[i].push_back(TContributor{pass.Index[k], pass.Weight[k]});
  return lists;
}

void ResampleRGB(TBitmap& source, TBitmap& dest, int filter) {
  if (!KnownFilter(filter) || source.PixelFormat() != pf24bit) return;
  if (IsEmpty(source) || IsEmpty(dest)) return;
  // Writing into the source while reading it would mix old and new pixels, so the call is repeated
  // from a copy.
  if (&source == &dest) {
    TBitmap copy;
    copy.Assign(&source);
    ResampleRGB(copy, dest, filter);
    return;
  }
  if (dest.PixelFormat() != pf24bit) dest.SetPixelFormat(pf24bit);
  if ((source.Width() <= 1 && source.Height() <= 1) || filter == 0) {
    Stretch(source, dest);
    return;
  }
  ResampleWindow(TResampleMode::Rgb, &source, nullptr, dest.Width(), dest.Height(), Whole(dest),
                 dest, filter);
}

void ResampleRGBWithAlpha(TBitmap& color, TBitmap& alpha, TBitmap& dest, int filter) {
  if (!KernelFilter(filter) || color.PixelFormat() != pf24bit) return;
  if (alpha.PixelFormat() != pf24bit || alpha.Width() != color.Width() ||
      alpha.Height() != color.Height())
    return;
  // Unlike ResampleRGB, a destination that is also an input is refused, not copied. Make32 comes
  // after all checks, so a refused call leaves dest as it was.
  if (IsEmpty(color) || IsEmpty(dest) || &dest == &color || &dest == &alpha) return;
  Make32(dest);
  ResampleWindow(TResampleMode::RgbWithAlpha, &color, &alpha, dest.Width(), dest.Height(),
                 Whole(dest), dest, filter);
}

void ResampleAlpha(TBitmap& alpha, TBitmap& dest, int filter) {
  if (!KernelFilter(filter) || alpha.PixelFormat() != pf24bit) return;
  if (IsEmpty(alpha) || IsEmpty(dest) || &dest == &alpha) return;
  Make32(dest);
  ResampleWindow(TResampleMode::Alpha, nullptr, &alpha, dest.Width(), dest.Height(), Whole(dest),
                 dest, filter);
}

void SmartResample(TBitmap& source, TBitmap& dest, int filter) {
  if (!KnownFilter(filter)) return;
  const int w = source.Width();
  const int h = source.Height();
  const int W = dest.Width();
  const int H = dest.Height();

  // One bitmap passed as both arguments always ends here, so the code below can rely on two
  // separate objects.
  if (w == W && h == H) {
    if (&source != &dest) dest.Assign(&source);
    return;
  }
  if (w == 0 || h == 0) {
    bmpSetSize32Fill(dest, W, H, 0);
    return;
  }
  if (W == 0 || H == 0 || source.PixelFormat() != pf32bit) return;

  // This must come before the two-step case for W == 1: there a 1-wide source would get a work
  // image of its own target size and recurse without end. Doubling also lets the height be
  // filtered: 1 x 10 to 1 x 4 runs as 2 x 10 to 2 x 4, then is cut back to one column.
  if (W == 1 && w == 1) {
    std::unique_ptr<TBitmap> work = Doubled(source, true);
    Make32(dest);
    dest.SetSize(2, H);
    SmartResample(*work, dest, filter);
    dest.SetSize(1, H);
    return;
  }
  // The same for a single row, which the two-step case for H == 1 could otherwise repeat
  // endlessly.
  if (H == 1 && h == 1) {
    std::unique_ptr<TBitmap> work = Doubled(source, false);
    Make32(dest);
    dest.SetSize(W, 2);
    SmartResample(*work, dest, filter);
    dest.SetSize(W, 1);
    return;
  }
  // The height is brought to its target first, and the second call then only narrows the image.
  // For 8 x 6 to 1 x 3 the work image is 8 x 3, and Stretch reduces it to one column.
  if (W == 1 && h != H) {
    TBitmap work(w, H, pf32bit);
    SmartResample(source, work, filter);
    SmartResample(work, dest, filter);
    return;
  }
  if (H == 1 && W > 1 && w != W) {
    TBitmap work(W, h, pf32bit);
    SmartResample(source, work, filter);
    SmartResample(work, dest, filter);
    return;
  }

  Make32(dest);
  // A target one pixel wide or high already matches the source along its other side here, because
  // the cases above took the rest.
  if ((w <= 1 && h <= 1) || filter == 0 || W == 1 || H == 1) {
    Stretch(source, dest);
    return;
  }

  if (!SoftBorder(source, W, H)) {
    FilterSplit(source, dest, W, H, Whole(dest), filter, true);
    return;
  }
  // Padded path: 30 transparent pixels around the source keep a soft border's shape. Only the
  // part of the padded target that the destination receives is computed.
  TBitmap padded;
  bmpSetSize32Fill(padded, w + 60, h + 60, 0);
  bmpPut32(source, padded, 30, 30);
  // The margin is scaled like the image. With w = 100 and W = 50, px is 15: the padded 160 columns
  // map to 80, and the window takes columns 15 to 64, exactly the 50 that dest holds.
  const int px = Round32(30.0 * W / w);
  const int py = Round32(30.0 * H / h);
  FilterSplit(padded, dest, W + 2 * px, H + 2 * py, Rect(px, py, px + W, py + H), filter, true);
}

void Resample32(TBitmap& source, TBitmap& dest, int filter) {
  if (!KnownFilter(filter) || source.PixelFormat() != pf32bit) return;
  if (IsEmpty(source) || IsEmpty(dest) || &source == &dest) return;
  Make32(dest);
  if ((source.Width() <= 1 && source.Height() <= 1) || filter == 0) {
    Stretch(source, dest);
    return;
  }
  // At equal size the pixels are copied unfiltered.
  if (source.Width() == dest.Width() && source.Height() == dest.Height()) {
    dest.Assign(&source);
    return;
  }
  FilterSplit(source, dest, dest.Width(), dest.Height(), Whole(dest), filter, false);
}

// Averages the alpha of a band along each edge, rounded down. On false the four outputs are left
// untouched.
bool GetBorderAlpha(const TBitmap& bitmap, int& left, int& top, int& right, int& bottom) {
  const int w = bitmap.Width();
  const int h = bitmap.Height();
  if (bitmap.PixelFormat() != pf32bit || w < 4 || h < 4) return false;
  // Integer division lets a ratio just over 40 through: 163 x 4 gives 40 and passes, 164 x 4 gives
  // 41 and fails.
  if (w / h > 40 || h / w > 40) return false;
  // The width sets the band for all four edges: 100 pixels give 4. At 160 x 4 it would be 6, which
  // rows cuts to 4.
  const int d = w / 32 + 1;
  // A band never reaches past the far side: a wide, low image has fewer rows than d.
  const int rows = std::min(d, h);
  const int columns = std::min(d, w);

  int64_t sumLeft = 0, sumRight = 0, sumTop = 0, sumBottom = 0;
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = bitmap.ScanLine(y);
    for (int x = 0; x < columns; ++x) {
      sumLeft += row[4 * x + 3];
      sumRight += row[4 * (w - 1 - x) + 3];
    }
    // In a low image a row can belong to both bands, so its sum is made once and may be added to
    // each.
    if (y < rows || y >= h - rows) {
      int64_t rowSum = 0;
      for (int x = 0; x < w; ++x) rowSum += row[4 * x + 3];
      if (y < rows) sumTop += rowSum;
      if (y >= h - rows) sumBottom += rowSum;
    }
  }
  left = static_cast<int>(sumLeft / (static_cast<int64_t>(columns) * h));
  right = static_cast<int>(sumRight / (static_cast<int64_t>(columns) * h));
  top = static_cast<int>(sumTop / (static_cast<int64_t>(rows) * w));
  bottom = static_cast<int>(sumBottom / (static_cast<int64_t>(rows) * w));
  return true;
}

void DrawBitmapOnDCFiltered(TBitmap& bitmap, TCanvas& dc, int x, int y, int width, int height,
                            TColor background, int filter) {
  // The filter plays no part on this path and isn't checked.
  if (background == clNone) {
    DrawBitmapOnDC(bitmap, dc, x, y, width, height, background);
    return;
  }
  if (bitmap.PixelFormat() != pf32bit || IsEmpty(bitmap) || width <= 0 || height <= 0) return;
  if (!KnownFilter(filter)) return;
  TBitmap flat(bitmap.Width(), bitmap.Height(), pf24bit);
  // Flattening comes before scaling, so only opaque colours are filtered and no alpha has to be
  // carried along.
  bmpFlattenAlpha(bitmap, flat, ColorToRGB(background));
  TBitmap* shown = &flat;
  std::unique_ptr<TBitmap> sized;
  if (bitmap.Width() != width || bitmap.Height() != height) {
    sized = std::make_unique<TBitmap>(width, height, pf24bit);
    ResampleRGB(flat, *sized, filter);
    shown = sized.get();
  }
  dc.BitBlt(x, y, width, height, *shown->Canvas(), 0, 0, cmSrcCopy);
}

void DrawBitmapOnDCResampled(TBitmap& bitmap, TCanvas& dc, int x, int y, int width, int height,
                             int filter, TColor background) {
  if (IsEmpty(bitmap) || width <= 0 || height <= 0 || !KnownFilter(filter)) return;
  const bool sameSize = bitmap.Width() == width && bitmap.Height() == height;
  if (bitmap.PixelFormat() == pf24bit) {
    if (sameSize) {
      dc.BitBlt(x, y, width, height, *bitmap.Canvas(), 0, 0, cmSrcCopy);
      return;
    }
    TBitmap sized(width, height, pf24bit);
    ResampleRGB(bitmap, sized, filter);
    dc.BitBlt(x, y, width, height, *sized.Canvas(), 0, 0, cmSrcCopy);
    return;
  }
  if (bitmap.PixelFormat() != pf32bit) return;
  if (background == clNone) {
    TBitmap sized(width, height, pf32bit);
    Resample32(bitmap, sized, filter);
    TBitmap under(width, height, pf24bit);
    // The canvas content must be fetched before the blend, since the image is mixed into this copy
    // and the finished block then replaces the area in one step.
    under.Canvas()->BitBlt(0, 0, width, height, dc, x, y, cmSrcCopy);
    bmpAlphaDraw(sized, under);
    dc.BitBlt(x, y, width, height, *under.Canvas(), 0, 0, cmSrcCopy);
    return;
  }
  TBitmap flat(bitmap.Width(), bitmap.Height(), pf24bit);
  bmpFlattenAlpha(bitmap, flat, ColorToRGB(background));
  TBitmap sized(width, height, pf24bit);
  ResampleRGB(flat, sized, filter);
  dc.BitBlt(x, y, width, height, *sized.Canvas(), 0, 0, cmSrcCopy);
}
