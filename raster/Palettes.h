// The built-in named palettes, the palette names offered to the user, and the lookups and
// list operations on palettes that need no bitmap. A palette is a TListLongint of TColor
// values (0x00BBGGRR). Tables are written 0xRRGGBB, red first; RgbToColor converts an entry.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/PaletteTables.h"

class TListLongint;

// The tables shared with the platform's default bitmap palettes (platform/PaletteTables.h):
// kMonoPaletteRgb (2), kStandard16PaletteRgb ("Default (16 colors)", 16),
// kDefaultPaletteRgb ("Default", 256). The others:
extern const std::array<uint32_t, 256> kGrayscalePaletteRgb;  // entry i = (i, i, i)
extern const std::array<uint32_t, 256> kBlackBodyPaletteRgb;
extern const std::array<uint32_t, 216> kWebPaletteRgb;  // the 6-level cube, FFFFFF first
extern const std::array<uint32_t, 256> kMacOSPaletteRgb;
extern const std::array<uint32_t, 16> kMacOS16PaletteRgb;
extern const std::array<uint32_t, 47> kWindowsXPPaletteRgb;
extern const std::array<uint32_t, 256> kSpectrumPaletteRgb;
extern const std::array<uint32_t, 256> kWindowsPaletteRgb;

// The palette names offered to the user, in order. "Adaptive" (the image's own colours) and
// "Custom" (a palette file) are resolved by the palette dialog; the rest are built in.
inline constexpr int PaletteNameCount = 13;
extern const char* const PaletteNames[PaletteNameCount];
// The name at index, "" outside 0..PaletteNameCount - 1.
std::string GetPaletteName(int index);
// The index of a name (case-sensitive), -1 when it is none of them.
int PaletteNameIndex(const std::string& name);

// The list becomes entries 0..lastIndex of the table.
void LoadPaletteTable(const uint32_t* table, int lastIndex, TListLongint& list);
// Appends entries 0..lastIndex: all of them, or only colours not yet in the list.
void AppendPaletteTable(const uint32_t* table, int lastIndex, TListLongint& list, bool all);
void MakeGrayscalePalette(TListLongint& list);
// The screen's system palette (up to 256 entries); the list holds exactly the entries returned.
// Screens here have no system palette, so this gives 0 and an empty list.
int GetSystemPalette(TListLongint& list);
// The built-in palette of that name (case-sensitive; "" counts as "Default"; "System" without
// a system palette gives "Default"). An unknown name leaves the list unchanged and gives false.
bool GetNamedPalette(TListLongint& list, const std::string& name);

// When white is missing the entry nearest to white becomes white; then, when black is missing,
// the entry nearest to black becomes black (smallest squared RGB distance, the first on a tie).
// True when anything changed.
bool EnsureBlackAndWhite(TListLongint& list);
// Sets the count (new places black) and fills the new places, in table order, with the
// "Default" colours not yet in the list; the unfilled places count as black meanwhile, so black
// itself is not added, and places left over stay black.
void PadPaletteWithDefaults(TListLongint& list, int count);
// The Morton code: bit i of red goes to bit 3i, of green to 3i + 1, of blue to 3i + 2.
int32_t InterleaveColorBits(int32_t color);
// Sorts entries first..last by ascending Morton code; a negative first counts as 0, a negative
// last as the last index, both are limited to the list; nothing happens when first >= last.
void SortPaletteRange(TListLongint& list, int first, int last);
