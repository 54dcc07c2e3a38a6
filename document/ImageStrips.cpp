#include "document/ImageStrips.h"

#include <algorithm>

#include "document/BitmapFix32.h"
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

void AddStrip32(TBitmap& strip, TImageList& list, TImageList* disabled, TColor background) {
  TBitmap frame(strip.Width(), strip.Height(), pf24bit);
  BuildImageStripFrame(strip, frame, background, Fuchsia);
  list.AddMasked(frame, Fuchsia);
  if (!disabled) return;
  bmpGrayDisabled(strip, clNone);
  // The button face of our colour table is grey, so the strip is not tinted.
  for (int y = 0; y < strip.Height(); ++y) {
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

void BuildImageStripFrame(const TBitmap& source, TBitmap& dest, TColor background, TColor key) {
  const int w = std::min(source.Width(), dest.Width());
  const int h = std::min(source.Height(), dest.Height());
  if (source.PixelFormat() != pf32bit || dest.PixelFormat() != pf24bit) return;
  const int bg[3] = {static_cast<int>(background >> 16 & 0xFF),
                     static_cast<int>(background >> 8 & 0xFF), static_cast<int>(background & 0xFF)};
  const uint8_t keyBytes[3] = {static_cast<uint8_t>(key >> 16), static_cast<uint8_t>(key >> 8),
                               static_cast<uint8_t>(key)};
  for (int y = 0; y < h; ++y) {
    const uint8_t* in = source.ScanLine(y);
    uint8_t* out = dest.ScanLine(y);
    for (int x = 0; x < w; ++x, in += 4, out += 3) {
      const int a = in[3];
      for (int c = 0; c < 3; ++c)
        out[c] = a == 0 ? keyBytes[c]
                        : static_cast<uint8_t>(bg[c] + a * in[c] / 255 - a * bg[c] / 255);
    }
  }
}
