// Resampling with reconstruction filters: a horizontal pass, then a vertical one, over
// contributor lists with integer weights built once per pass. 32-bit images have colour and
// alpha filtered apart so that transparent pixels lend no colour; inverted pixels (0x00FFFFFF)
// travel as a mask of their own. The target size is always the destination's current size.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/Types.h"

class TBitmap;
class TCanvas;

// ---- Filters ----

// 0 "None" (the platform stretch), 1 "Triangle", 2 "Hermite", 3 "Bell", 4 "BSpline",
// 5 "Lanczos3", 6 "Mitchell", 7 "Nearest", 8 "Linear".
inline constexpr int ResampleFilterCount = 9;

struct TResampleFilter {
  const char* Name;
  double (*Kernel)(double x);  // nullptr for "None"
  double Support;
};

// Row n describes filter n.
extern const TResampleFilter ResampleFilters[ResampleFilterCount];

// ---- Contributor lists ----

struct TContributor {
  int32_t Index;   // source index, mirrored at the edges and clamped to 0 .. n - 1
  int32_t Weight;  // never 0
};

// The contributors of each output index of one pass from n source pixels to m output pixels
// with filter 1 .. 8; empty for other filters or sizes below 1.
std::vector<std::vector<TContributor>> ResampleContributors(int n, int m, int filter);

// ---- Resamplers (filters outside 0 .. 8, or 1 .. 8 where noted, leave the destination alone)

// The destination becomes 24-bit and receives the 24-bit source resampled to its current size.
// Nothing when the source is not 24-bit or a size is 0; a source of at most 1 x 1 or filter 0
// is stretched.
void ResampleRGB(TBitmap& source, TBitmap& dest, int filter);
// The destination becomes 32-bit and receives the 24-bit colour resampled with every
// contribution weighted by its alpha (the first byte of each pixel of the 24-bit alpha image,
// of the colour's size), and that weighted alpha. Filter 1 .. 8.
void ResampleRGBWithAlpha(TBitmap& color, TBitmap& alpha, TBitmap& dest, int filter);
// The destination becomes 32-bit and its alpha bytes receive the alpha image (first byte of
// each 24-bit pixel) resampled to the destination's size; colour bytes untouched. Filter 1 .. 8.
void ResampleAlpha(TBitmap& alpha, TBitmap& dest, int filter);
// The full 32-bit resampler: the same size copies, an empty source gives W x H of 0, degenerate
// sizes go through narrow work images or the stretch, colour and alpha are filtered apart,
// inverted pixels kept and soft-bordered images padded. A source of another format is left
// alone when the sizes differ.
void SmartResample(TBitmap& source, TBitmap& dest, int filter);
// The plain 32-bit resampler: colour and alpha filtered apart, no padding, no inverted pixels;
// a 1 x 1 source and filter 0 stretch, the same size copies.
void Resample32(TBitmap& source, TBitmap& dest, int filter);

// Average alpha of the four border bands, each d = width div 32 + 1 pixels deep (at most the
// side it lies across). False, with nothing computed, unless the bitmap is 32-bit, at least
// 4 x 4, and neither width div height nor height div width exceeds 40.
bool GetBorderAlpha(const TBitmap& bitmap, int& left, int& top, int& right, int& bottom);

// ---- Drawing at another size ----

// background clNone: as DrawBitmapOnDC. Otherwise the 32-bit bitmap is flattened onto the
// background at its own size, resampled with the filter (ResampleRGB) when that differs from
// width x height, and copied to (x, y).
void DrawBitmapOnDCFiltered(TBitmap& bitmap, TCanvas& dc, int x, int y, int width, int height,
                            TColor background, int filter);
// 24-bit bitmaps are resampled (ResampleRGB) when their size differs and copied; 32-bit ones
// with background clNone are resampled (Resample32) and laid over the canvas's pixels; 32-bit
// ones with a background are flattened onto it, resampled (ResampleRGB) and copied. Other
// formats draw nothing.
void DrawBitmapOnDCResampled(TBitmap& bitmap, TCanvas& dc, int x, int y, int width, int height,
                             int filter, TColor background);
