// Palettes on bitmaps: putting a palette on a bitmap of 8 or fewer bits and fitting it to the
// format, reading a bitmap's palette or its pixel colours (in Morton order), clearing entries no
// pixel uses, exact 8-bit copies, and palettes by name or from files. Palettes are TListLongint
// lists of TColor values (0x00BBGGRR); at most 256 entries are put on a bitmap. Files are read
// through the palette-file hook (raster/PaletteFileHook.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/Graphics.h"

class TListLongint;

// ---- Names and files ----

// The name trimmed and the list cleared; a built-in palette of that name, else the name taken as
// a file (a path not starting with "/" or "\" lies in the program folder) read by
// LoadPaletteFromFile, a failed read emptying the list; a list still empty becomes "Default".
void GetPaletteByName(const std::string& name, TListLongint& list);
// GetPaletteByName, then SetBitmapPalette.
void ApplyPaletteByName(TBitmap& bitmap, const std::string& name);
// The list becomes the palette of the file: the image's palette for icons, cursors, animated
// cursors, GIF and PNG files, else the palette file's. Readers' errors pass; without the
// readers installed the list is left empty.
void LoadPaletteFromFile(const std::string& path, TListLongint& list);
// The palette file's colours become the bitmap's palette when the file could be read.
void LoadBitmapPalette(TBitmap& bitmap, const std::string& path);

// ---- Palettes on bitmaps ----

// 1-bit: black and white; 4-bit: the 16 standard colours; 8-bit: "Default"; other formats
// unchanged.
void SetDefaultPalette(TBitmap& bitmap);
// The list's entries (the first 256, flags bytes cleared) become the bitmap's palette; the
// indices are kept. Formats without a palette are unchanged.
void SetBitmapPalette(TBitmap& bitmap, const TListLongint& list);
// A copy of the palette becomes the palette of a bitmap of 8 or fewer bits; other formats, and
// the null palette, leave the bitmap unchanged.
void SetBitmapPaletteHandle(TBitmap& bitmap, const HPALETTE& palette);
// For 1, 4 and 8-bit bitmaps: the palette's entries fitted to exactly 2, 16 or 256 (extra ones
// dropped, missing ones filled with the "Default" colours not yet present, as
// PadPaletteWithDefaults does), with forceBlackWhite EnsureBlackAndWhite, then put on the bitmap.
void SetBitmapPaletteFromHandle(TBitmap& bitmap, const HPALETTE& palette, bool forceBlackWhite);
// The bitmap's palette entries when it has a palette, else ExtractBitmapPalette(bitmap, false,
// false, 256).
void GetBitmapPalette(const TBitmap& bitmap, TListLongint& list);
// CreateBitmap(format, width, height, fill); an 8-bit bitmap also takes the palette of the file
// at palettePath when that file exists.
std::unique_ptr<TBitmap> CreateBitmapWithPalette(TPixelFormat format,
                                                 const std::string& palettePath, int width,
                                                 int height, uint32_t fill);

// 8-bit bitmaps with a palette and pixels: every entry no pixel uses becomes black. With
// keepBlackWhite black, then white, are put back when no used entry holds them: into the first
// unused entry, or the least-used one when all are used (that entry then counts as used).
// Pixels keep their indices.
void ClearUnreferencedPaletteColors(TBitmap& bitmap, bool keepBlackWhite);
// The target becomes an 8-bit copy of the source whose palette holds the source's colours in
// order of first appearance (after black and white with addBlackWhite), filled to 256 by
// PadPaletteWithDefaults (pad) or with black. False when more than 256 colours would be needed:
// the target is then left partly written and without the new palette.
bool ConvertToExactPalette(const TBitmap& source, TBitmap& target, bool addBlackWhite, bool pad);
// 8-bit bitmaps with a palette and pixels: black and white are made present (the entry with the
// smallest, then the largest R + G + B takes them when missing), then every pixel under a white
// pixel of the 1-bit mask takes the black index when its colour has R + G + B below 385, else
// the white index. Without a mask only the palette is changed.
void ResolveMaskedPixels(TBitmap& bitmap, const TBitmap* mask);

// The 16 standard colours (base16) or black and white, then the pixel colours not yet present
// in scan order (top row first) up to max entries, those after the base sorted by Morton code;
// then filled to max by PadPaletteWithDefaults (pad) or with black.
void ExtractBitmapPalette(const TBitmap& bitmap, bool base16, bool pad, int max,
                          TListLongint& list);
