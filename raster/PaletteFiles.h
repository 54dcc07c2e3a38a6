// Palette files: the RIFF palette, the JASC text palette, the colour table (ACT), the
// resource-script and source-constant texts, swatch pictures and the preview of a palette.
// Colours are 0x00BBGGRR; the files store red, green, blue. The dispatch by kind and extension
// (LoadPaletteFile) needs the sniffer and lives in the document library (PaletteFileReaders.h).
#pragma once

#include <string>

class TBitmap;
class TListLongint;
class TStream;
class TStrings;

namespace PaletteFileMessages {
inline constexpr const char* InvalidFile = "Invalid File, %s";
}

// RIFF palette ("RIFF", size, "PAL data", chunk size, version 0x0300, count, R G B flags).
// True when the stream starts with "RIFF", its size field is below the stream size and the tag
// "PAL data" (any case) follows at some offset from 8 on; the stream is then just after the tag.
bool IsRiffPalette(TStream& stream);
// The entries keep their flags byte as the colour's top byte. Raises "Invalid File, %s" (the
// path) when the file is no RIFF palette.
void LoadRiffPalette(const std::string& path, TListLongint& list);
void ReadRiffPalette(TStream& stream, const std::string& name, TListLongint& list);
void SaveRiffPalette(const std::string& path, const TListLongint& list);

// JASC text palette: "JASC-PAL", a version, the count, then one "R G B" line per colour. False
// when the text is no JASC palette or holds no colour; a file with fewer colour lines than its
// count raises.
bool LoadJascPalette(const std::string& path, TListLongint& list);
bool ReadJascPalette(const TStrings& lines, TListLongint& list);

// Colour table: RGB triplets; 256 colours are 768 bytes, any other count n (up to 256) is
// followed by filler to 768 and the trailer 00 n FF FF (772 bytes). A 772-byte table gives the
// count stored at 768 (big-endian, 1..256; anything else counts as 256).
void LoadActPalette(const std::string& path, TListLongint& list);
void ReadActPalette(TStream& stream, TListLongint& list);
void SaveActPalette(const std::string& path, const TListLongint& list);
void WriteRgbTriplets(TStream& stream, const TListLongint& list);

// Resource script: "NAME RCDATA", "{", lines of up to 16 hex bytes in quotes, "}"; the bytes are
// a colour table without trailer.
void LoadRcPalette(const std::string& path, TListLongint& list);
void ReadRcPalette(const TStrings& lines, TListLongint& list);
void SaveRcPalette(const std::string& path, const TListLongint& list);
// The block name of a resource script for the file: the upper-case base name keeping 0-9, A-Z
// and "_"; empty gives "ACT1", a leading digit or "_" gets "ACT" in front.
std::string RcPaletteName(const std::string& path);

// A constant array of TRGB records (write only).
void SaveSourcePalette(const std::string& path, const TListLongint& list);

// The swatch picture: 8 bits, 192 pixels wide, one row of 16 cells of 12 x 12 pixels per 16
// colours (at most 256 colours).
void MakePaletteBitmap(const TListLongint& list, TBitmap& bitmap);
void SavePaletteAsBmp(const std::string& path, const TListLongint& list);
void SavePaletteAsPng(const std::string& path, const TListLongint& list);
// Through the picture class registered for "gif"; raises when none is registered.
void SavePaletteAsGif(const std::string& path, const TListLongint& list);

// The preview image of a palette: eight framed cells per row in a 24-bit bitmap.
void DrawPalettePreview(const TListLongint& list, TBitmap& bitmap, int width, int height);
