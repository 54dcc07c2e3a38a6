// The palette-file dispatch and the palettes of image files. LoadPaletteFile picks the reader
// of raster/PaletteFiles.h by the file's kind and extension; LoadPaletteFromFile of the raster
// library (raster/PaletteOps.h) also takes the palettes of images and reaches these readers
// through the palette-file hook that InstallPaletteFileReaders sets.
#pragma once

#include <string>

class TListLongint;
class TPicture;

// By extension "rc", "act" (a size that is a multiple of 3 or 772), kind BMP, kind RIFF
// palette, extension "pal" (JASC), a file of unknown kind starting with "RIFF"; false for
// every other file.
bool LoadPaletteFile(const std::string& path, TListLongint& list);
// The palette of a BMP file, or the colours it uses when it has none.
void LoadBmpPalette(const std::string& path, TListLongint& list);
// The palette of an icon or cursor (kind 1), animated cursor (4), GIF (7) or PNG (8) file.
void ExtractImageFilePalette(const std::string& path, int kind, TListLongint& list);
// The palette of an image file of those kinds or of a palette file, drawn at 152 x 194 into
// Picture; Count is its number of colours (0, with an empty picture, when unreadable).
void LoadPalettePreview(const std::string& path, int kind, TPicture& picture, int& count);

// Installs the readers above as the raster library's palette-file hook.
void InstallPaletteFileReaders();
