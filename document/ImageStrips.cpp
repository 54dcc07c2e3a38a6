/*
 * Decodes a strip from a file or from PNG bytes and hands it to LoadImageStripFromBitmap, which
 * adds it to the list with fuchsia as the transparent colour. AddStrip32 first flattens a 32-bit
 * strip onto the button face colour; strips of other formats go in directly. The disabled copy is
 * made last by greying the strip in place, so the caller's bitmap is changed when disabled is
 * given.
 */
#include "document/ImageStrips.h"

#include <algorithm>

#include "document/BitmapFix32.h"
#include "document/ColorEdits.h"
#include "document/FileKind.h"
#include "platform/Colors.h"
#include "platform/ImageList.h"
#include "platform/PngImage.h"
#include "platform/Streams.h"
#include "platform/System.h"
#include "raster/Compose.h"
#include "raster/Effects.h"

namespace {

constexpr TColor Fuchsia = 0xFF00FF;

// The normal frame has to be built and added before bmpGrayDisabled runs, because that call
// overwrites strip.
void AddStrip32(TBitmap& strip, TImageList& list, TImageList* disabled, TColor background) {
  TBitmap frame(strip.Width(), strip.Height(), pf24bit);
  BuildImageStripFrame(strip, frame, background, Fuchsia);
  list.AddMasked(frame, Fuchsia);
  if (!disabled) return;
  bmpGrayDisabled(strip, clNone);
  // The button face of our colour table is grey, so the strip is not tinted.
  for (int y = 0; y < strip.Height(); ++y) {
    // A wholly zero pixel becomes opaque fuchsia, so it comes through the flattening as the colour
    // AddMasked treats as transparent.
    uint32_t* row = reinterpret_cast<uint32_t*>(strip.ScanLine(y));
    for (int x = 0; x < strip.Width(); ++x)
      if (row[x] == 0) row[x] = 0xFFFF00FF;
  }
  TBitmap flat(strip.Width(), strip.Height(), pf24bit);
  bmpFlattenAlpha(strip, flat, background);
  disabled->AddMasked(flat, Fuchsia);
}

}  // namespace

bool LoadImageStripFromBitmap(TBitmap& strip, TImageList& list, TImageList* disabled) {
  const TColor background = ColorToRGB(clBtnFace);
  try {
    if (strip.Width() > 0) {
      if (strip.PixelFormat() == pf32bit) {
        AddStrip32(strip, list, disabled, background);
      } else {
        list.AddMasked(strip, Fuchsia);
        if (disabled) {
          bmpGrayDisabled(strip, Fuchsia);
          disabled->AddMasked(strip, Fuchsia);
        }
      }
    }
  } catch (const Exception&) {
  }
  // Images that were in the list before the call count too, so true does not prove that this strip
  // was added.
  return list.Count() > 0;
}

bool LoadImageStripFromPng(const void* data, size_t size, TImageList& list, TImageList* disabled) {
  TBitmapFix32 strip;
  try {
    TPNGImage png;
    png.LoadFromMemory(data, size);
    png.AssignTo(&strip);
  } catch (const Exception&) {
    return list.Count() > 0;
  }
  return LoadImageStripFromBitmap(strip, list, disabled);
}

bool LoadImageStripIntoImageLists(const std::string& fileName, TImageList& list,
                                  TImageList* disabled) {
  TBitmapFix32 strip;
  if (FileExists(fileName)) {
    // A kind other than BMP or PNG leaves the strip empty, and the width test then adds nothing.
    int kind = 0, sub = 0;
    try {
      DetectFileKind(fileName, kind, sub);
      if (kind == fkBmp) {
        strip.LoadFromFile(fileName);
      } else if (kind == fkPng) {
        TPNGImage png;
        png.LoadFromFile(fileName);
        png.AssignTo(&strip);
      }
    } catch (const Exception&) {
    }
  }
  return LoadImageStripFromBitmap(strip, list, disabled);
}
