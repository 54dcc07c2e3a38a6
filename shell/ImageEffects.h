// The pixel work of the image window's effects without a dialog, on a colour bitmap and its
// mask (the floating selection's or the image's).
#pragma once

#include <cstdint>

#include "platform/Types.h"

class TBitmap;

// The highlighted look: a little darker and less saturated, with more contrast.
void HotImageEffect(TBitmap& bitmap, TBitmap* mask);
// The disabled look: greys, nothing kept out.
void DisabledImageEffect(TBitmap& bitmap, TBitmap* mask);
// Lays the image over colour B. 32-bit: over the colour with alpha B (a pseudo colour counts
// as transparent black), the mask rebuilt from the alpha. Other depths, only for a real
// colour: transparent pixels take the colour, and the mask becomes all opaque.
void MergeWithColorEffect(TBitmap& bitmap, TBitmap* mask, int32_t colorB, uint8_t alphaB);
// Every pixel opaque.
void ClearMaskEffect(TBitmap& bitmap, TBitmap* mask);
