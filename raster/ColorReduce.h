// Colour reduction and image conversion: the one routine that changes an image's size, pixel
// format or both (ConvertImage), the reduction to the nearest colours of a palette it builds,
// quantisation to 256 or 255 colours, grey 8-bit images, the 16-colour checker dither and the
// scaled drawing of an image with its mask.
//
// Images come in the two forms of the mask routines: colour plus a one-bit mask (white marks a
// transparent or inverted pixel), or 32 bits with alpha. A null mask means none. Sources are not
// changed (except where noted); empty sources give empty results.
#pragma once

#include <cstdint>

#include "platform/Graphics.h"
#include "platform/Types.h"

class TListLongint;

// Conversion modes of ConvertImage.
inline constexpr int ConvertModeGray = 0;     // grey levels, whatever the depth
inline constexpr int ConvertModeNearest = 1;  // nearest colours of a built palette
inline constexpr int ConvertModeDither = 2;   // quantise or dither

// dest (and destMask, made one-bit) receive the source converted to format at width x height.
// mode is one of the modes above; alphaThreshold splits 32-bit alpha into colour and mask;
// keepProportions fits the picture into the target centred at the source's aspect; filter 0 is
// the platform stretch and 1..8 the resampling filters; palette (null or empty: none) gives the
// start colours of an 8-bit result and its largest colour count; keepInverted keeps 0x00FFFFFF
// pixels as inverted ones. 8-bit results reserve black and white (where the palette leaves
// room), the colours of the transparent and inverted pixels of the colour-and-mask form.
void ConvertImage(TBitmap& source, const TBitmap* sourceMask, TBitmap& dest, TBitmap* destMask,
                  TPixelFormat format, int width, int height, int mode, int alphaThreshold,
                  bool keepProportions, int filter, const TListLongint* palette, bool keepInverted);

// dest becomes 8-bit of the source's size with a palette of at most maximum (capped at 256)
// colours and every pixel mapped to its nearest entry (squared RGB distance, first on a tie).
// The palette: the start colours, then the 16 standard colours (add16Colors) or black and white
// (reserveBlackWhite), then the image's colours, or their values with the low bits cleared, or
// the most popular cells of a 33 x 33 x 33 histogram; fixedOrder colours are moved to their
// places, the list is padded with black to minimum, and with reserveBlackWhite black goes to
// index 0 and white to 1. 32-bit pixels with alpha below the threshold count for nothing and map
// to black. A 15-bit, 16-bit or custom source is converted to 24 bits in place first.
void ReduceColors(TBitmap& source, TBitmap& dest, bool reserveBlackWhite, bool add16Colors,
                  const TListLongint* startColors, const TListLongint* fixedOrder, int maximum,
                  int minimum, int alphaThreshold);

// dest becomes 8-bit: with flag non-zero the exact palette of the source when it has few enough
// colours (padded with the default colours when exactPalette is non-zero); otherwise the
// quantiser's palette of 256 colours, or 254 with black and white at 254 and 255 when
// reserveBlackWhite and flag are set; a non-zero flag also dithers.
void ConvertTo256Colors(TBitmap& source, TBitmap& dest, bool reserveBlackWhite, int exactPalette,
                        int flag);
// dest becomes the source quantised to at most 255 colours (dithered when flag is non-zero).
void QuantizeTo255Colors(TBitmap& source, TBitmap& dest, int flag);
// dest becomes 8-bit of the source's size with the 256 greys, each index (B + G + R) div 3; a
// 32-bit pixel with alpha below the threshold gets 0. Other formats are read through a 24-bit
// copy.
void ConvertToGrayscale8(const TBitmap& source, TBitmap& dest, int alphaThreshold);
// dest becomes a 4-bit image of the source's size in the 16 standard colours: pixels already
// one of them keep it, others take the two colours of the nearest two-colour mix as a checker.
void ConvertTo16ColorsPattern(TGraphic& source, TBitmap& dest);

// Draws the source and its mask into rect of dest and destMask: copied when rect has the
// source's size, else converted to the rect's size in dest's format (ConvertImage with the
// mode, threshold and filter) or, without a filter, stretched.
void DrawScaledWithMask(TBitmap& source, const TBitmap* sourceMask, TBitmap& dest,
                        TBitmap* destMask, const TRect& rect, int mode, int alphaThreshold,
                        int filter);
