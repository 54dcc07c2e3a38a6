// Whole-bitmap colour edits of the effects: colorize, hue and saturation, rotation by any
// angle, colour replacement (pseudo colours included), and the frame of a toolbar strip.
#pragma once

#include <cstdint>

#include "platform/Types.h"

class TBitmap;

// The pseudo colours of images with a mask.
inline constexpr TColor ColorTransparent = 0x20000001;
inline constexpr TColor ColorInverted = 0x20000002;

// Each pixel's lightness (R + G + B, 0..765) through black at 0, the colour at 382 and white at
// 765. 8-bit bitmaps change their palette only; 32-bit ones keep their alpha; other formats go
// through a 24-bit copy.
void ColorizeBitmap(TBitmap& bitmap, TColor color);

// Hue + hue/360 (wrapped into 0..1), saturation + saturation/100 and lightness +
// lightness/100 (limited to 0..1). 24-bit bitmaps leave the pixels under a white mask pixel
// alone; other formats go through a 24-bit copy and back in their own format.
void AdjustHueSaturation(TBitmap& bitmap, TBitmap* mask, int hue, int lightness,
                         int saturation);

// Turns the picture about its centre by angle degrees, keeping its size and pixel format (and
// an 8-bit palette); what falls outside takes fill, a 32-bit pixel value 0xAARRGGBB. The mask,
// when given, is rebuilt from alpha (white below threshold). selection has no effect.
void RotateBitmapByAngle(TBitmap& bitmap, TBitmap* mask, uint32_t fill, bool selection,
                         bool smooth, double angle, int threshold);

// Every pixel of the old colour gets the new one; with swap the two exchange. Either colour may
// be ColorTransparent or ColorInverted: then (and on 32-bit bitmaps) the mask takes part, a
// masked pixel counting as Inverted when its colour is white and Transparent otherwise.
void ReplaceBitmapColor(TBitmap& bitmap, TBitmap* mask, TColor oldColor, int threshold,
                        bool swap, TColor newColor);

// dest becomes 24-bit of the source's size: each pixel of the 32-bit source laid over the
// background (bg + a*src/255 - a*bg/255 per channel, each term truncated), fully transparent
// ones the key colour.
void BuildImageStripFrame(const TBitmap& source, TBitmap& dest, TColor background, TColor key);
