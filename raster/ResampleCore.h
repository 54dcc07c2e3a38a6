// The two-pass engine behind the resamplers: contributor lists and the passes over 24-bit
// colour and alpha images. Used by Resample.cpp only.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/Types.h"

class TBitmap;

// Contributors of the outputs first .. first + Count - 1 of one pass from n to m pixels.
struct TResamplePass {
  int Count = 0;
  std::vector<int32_t> Start;   // Count + 1 offsets into Index and Weight
  std::vector<int32_t> Index;   // mirrored and clamped source index
  std::vector<int32_t> Weight;  // never 0
  std::vector<int32_t> Sum;     // sum of the weights of each output
  int32_t MaxMagnitude = 0;     // largest sum of |weight| of an output
};

// filter 1 .. 8, n and m at least 1, 0 <= first, first + count <= m.
TResamplePass BuildResamplePass(int n, int m, int filter, int first, int count);

enum class TResampleMode {
  Rgb,            // B, G, R of the colour image, plain weights
  Alpha,          // the alpha image's first byte, plain weights, into byte 3
  RgbWithAlpha,   // B, G, R weighted by alpha, and the weighted alpha
  ColorAndAlpha,  // of a 32-bit colour: B, G, R weighted by alpha, and the plain alpha
};

// Resamples the 24-bit colour and/or alpha image (of one size, at least 1 x 1; for
// ColorAndAlpha the 32-bit colour alone) to
// outWidth x outHeight with filter 1 .. 8 and writes the window of that result to dest's
// top-left. dest is 24-bit (Rgb) or 32-bit and at least the window's size; the window lies
// inside the result. Bytes the mode does not produce are left alone. Returns true when a
// 32-bit pixel 0x00FFFFFF was written (modes other than Alpha).
bool ResampleWindow(TResampleMode mode, const TBitmap* color, const TBitmap* alpha, int outWidth,
                    int outHeight, const TRect& window, TBitmap& dest, int filter);
