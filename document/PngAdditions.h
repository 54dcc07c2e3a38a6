// The program's own PNG routines on top of the PNG class: loading into a bitmap, PNG data on
// the clipboard, splitting into the icon world's colour bitmap and 1-bit mask, the palette of a
// PNG, and palette PNGs with one transparent index.
#pragma once

#include <cstdint>
#include <string>

class TBitmap;
class TListLongint;
class TPNGImage;

// Loads the PNG file and assigns it to the bitmap (a 32-bit result keeps its alpha). Errors of
// the file and the PNG class pass.
void LoadPngAsBitmap(TBitmap& bitmap, const std::string& path);

// The clipboard format whose data is a PNG (more than 16 bytes, starting with the signature),
// 0 when none. The format found is remembered and checked against the signature first.
uint32_t FindClipboardPngFormat();
// Loads the clipboard's PNG data; false when there is none, it is 16 bytes or shorter, or it
// does not load. Never raises.
bool PastePngFromClipboard(TPNGImage& png);

// Fills color and, when given, mask (1-bit of the same size: white transparent, black opaque)
// from the PNG; nothing without a colour bitmap.
//   grey+alpha at 8 bits: color 8-bit with 256 greys; alpha below threshold gives index 0 and
//     a white mask pixel;
//   palette: color 8-bit with the PLTE table padded with black to 256 entries; a pixel whose
//     tRNS alpha is below threshold takes the index of black in the table (its own index when
//     black is absent) and a white mask pixel. When black is absent and a pixel was
//     transparent, the colours are reduced with black and white reserved and the masked pixels
//     set to black;
//   any other PNG: the PNG class's bitmap; a 32-bit result has its alpha-0 pixels cleared to 0
//     and white in the mask, whatever the threshold; otherwise the mask is all black.
void SplitToColorAndMask(TPNGImage& png, TBitmap* color, TBitmap* mask, int threshold);
// The last case above on a bitmap already made: a 32-bit one has its alpha-0 pixels cleared to
// 0 and white in the mask (the mask, when given, becomes 1-bit of its size); others a black mask.
void SplitTrueColorAndMask(TBitmap& color, TBitmap* mask);

// The list is cleared, then: the 256 greys for a grey+alpha PNG of 8-bit data; the PLTE table
// padded with black to 256 entries for a palette PNG; nothing otherwise.
void GetPaletteColors(const TPNGImage& png, TListLongint& list);

// Rebuilds the PNG from a bitmap of 1, 4 or 8 bits per pixel as a palette PNG of that depth with
// 2^bits palette entries and a tRNS chunk of index + 1 values: 255 below index, 0 at index.
// Other bitmaps and an index outside the palette raise EInvalidGraphicOperation.
void AssignIndexedTransparent(TPNGImage& png, TBitmap& bitmap, int index);
