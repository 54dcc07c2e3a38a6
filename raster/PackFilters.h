// The sharpen and contrast filters of the image-I/O layer, on 24-bit bitmaps.
#pragma once

class TBitmap;

// Unsharp sharpening: each byte c becomes c + (c - m) * intensity / 10, clamped, m being the
// mean of its neighbourhood x neighbourhood box (odd sizes centred, even ones one more to the
// right and below; clipped at the edges). Formats other than pf24bit are left alone.
void ieSharpen(TBitmap& bitmap, int intensity, int neighbourhood);
// The mean red, green and blue of a pf24bit bitmap (0 for others), rounded down.
void ieChannelAverages(const TBitmap& bitmap, int& red, int& green, int& blue);
// Contrast around the given channel means: c becomes mean + (c - mean) * (100 + amount) / 100,
// clamped; amount -100..100 (-100 flattens every channel to its mean). pf24bit only.
void ieContrast(TBitmap& bitmap, int amount, int red, int green, int blue);
