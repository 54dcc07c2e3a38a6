// System icon handles: icons made from icon resource data (a DIB with its AND mask, or a PNG),
// drawn onto our canvases, copied, asked for their bitmaps and destroyed.
//
// An HICON is an opaque positive number naming an icon in a process-wide table (0 names none),
// so handles fit in integer lists. The table owns the icons: every handle that
// CreateIconFromResourceEx or CopyIcon returns stays valid until DestroyIcon, and calls with a
// handle that is not (or no longer) in the table fail without harm.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/Graphics.h"

class TCanvas;

using HICON = int32_t;

// CreateIconFromResourceEx flags (accepted; icons always keep their colours).
inline constexpr uint32_t LR_DEFAULTCOLOR = 0x0000;
inline constexpr uint32_t LR_MONOCHROME = 0x0001;
inline constexpr uint32_t LR_COLOR = 0x0002;

// DrawIconEx flags.
inline constexpr uint32_t DI_MASK = 0x0001;
inline constexpr uint32_t DI_IMAGE = 0x0002;
inline constexpr uint32_t DI_NORMAL = 0x0003;

// Makes an icon from the bytes of one icon image: a BITMAPINFOHEADER DIB whose height counts
// the colour and the AND rows (1, 4, 8, 16, 24 or 32 bits, the AND mask after the colour rows),
// or a whole PNG file. isIcon false reads a cursor resource, whose first 4 bytes are the hot
// spot (x, y words). version must be 0x30000. A width or height of 0 takes the image's own; other
// sizes stretch the image (nearest pixels). A 32-bit image with any non-zero alpha, and a PNG
// with alpha, is drawn with its alpha; other images through their AND mask and colour. Returns
// 0 for data it cannot read; never reads outside the given bytes.
HICON CreateIconFromResourceEx(const uint8_t* data, size_t size, bool isIcon, uint32_t version,
                               int width, int height, uint32_t flags);

// Draws the icon with its top-left at (x, y), width x height (0: the icon's own size), clipped
// to the canvas. DI_NORMAL: an alpha icon is laid over the canvas by its alpha; any other icon
// combines its AND mask with the canvas and then its colour by XOR (white mask and black
// colour leave the canvas, white mask and white colour invert it). DI_MASK alone copies the
// mask, DI_IMAGE alone the colour (alpha icons: laid over). false for an unknown handle or no
// DI_ flag.
bool DrawIconEx(TCanvas& canvas, int x, int y, HICON icon, int width, int height,
                uint32_t flags);

// A new handle to a copy of the icon; 0 for an unknown handle.
HICON CopyIcon(HICON icon);
// Removes the icon; false for an unknown handle (0 included).
bool DestroyIcon(HICON icon);

struct ICONINFO {
  bool fIcon = true;
  // Icons: the centre; cursors: their hot spot.
  uint32_t xHotspot = 0;
  uint32_t yHotspot = 0;
  // Copies the caller owns: a 1-bit mask (black, white palette; white = transparent or
  // inverted) and the pf32bit colour (alpha icons with their alpha, others with alpha 0).
  std::unique_ptr<TBitmap> hbmMask;
  std::unique_ptr<TBitmap> hbmColor;
};
bool GetIconInfo(HICON icon, ICONINFO& info);

// System metrics: the icon, small-icon and cursor sizes; 0 for any other index.
inline constexpr int SM_CXICON = 11;
inline constexpr int SM_CYICON = 12;
inline constexpr int SM_CXCURSOR = 13;
inline constexpr int SM_CYCURSOR = 14;
inline constexpr int SM_CXSMICON = 49;
inline constexpr int SM_CYSMICON = 50;
int GetSystemMetrics(int index);
