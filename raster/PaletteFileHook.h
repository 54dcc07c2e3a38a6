// The way down from the palette routines to the file readers of the document layer. The raster
// library cannot read image files itself; the document layer installs these readers at start-up
// and the palette routines call them through the hook. A reader left unset counts as failing.
#pragma once

#include <string>

class TListLongint;

struct TPaletteFileHook {
  // The file kind and sub-code of a file (the document layer's sniffer).
  void (*DetectFileKind)(const std::string& path, int& kind, int& sub) = nullptr;
  // The palette of an icon, cursor, animated cursor, GIF or PNG file of that kind.
  void (*ExtractImageFilePalette)(const std::string& path, int kind, TListLongint& list) = nullptr;
  // The palette of a palette file; false for a file it does not recognise.
  bool (*LoadPaletteFile)(const std::string& path, TListLongint& list) = nullptr;
};

// The kinds whose palettes come from the image itself: icons and cursors, animated cursors, GIF
// and PNG.
inline constexpr int PaletteHookKindIcon = 1;
inline constexpr int PaletteHookKindAniCursor = 4;
inline constexpr int PaletteHookKindGif = 7;
inline constexpr int PaletteHookKindPng = 8;

// Replaces the installed readers (a default-constructed hook removes them).
void SetPaletteFileHook(const TPaletteFileHook& hook);
const TPaletteFileHook& GetPaletteFileHook();
