/*
 * Moves PNG pictures between files, the clipboard and bitmaps, and breaks them into a colour
 * bitmap plus a 1-bit transparency mask. The split fills both pixel planes in memory and gives
 * them to the bitmaps whole; grey+alpha and palette images have their own paths, while the rest go
 * through the PNG class's bitmap conversion. The clipboard search keeps the last format that held
 * a PNG in a file-level variable and tries it before it scans the other formats.
 */
#include "document/PngAdditions.h"

#include <cstring>
#include <vector>

#include "base/Lists.h"
#include "platform/Clipboard.h"
#include "platform/Exceptions.h"
#include "platform/Graphics.h"
#include "platform/PngImage.h"
#include "platform/Streams.h"
#include "raster/BitmapAccess.h"
#include "raster/ClipboardUtils.h"
#include "raster/ColorReduce.h"
#include "raster/MaskAlpha.h"
#include "raster/Palettes.h"

namespace {

constexpr uint8_t kPngSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

uint32_t cachedPngFormat = 0;

// Reads eight bytes without a length check, so a caller must hold at least that many.
bool StartsWithSignature(const void* data) {
  return std::memcmp(data, kPngSignature, sizeof kPngSignature) == 0;
}

// Index x of a row of 1, 4 or 8 bits per pixel, the high bits first.
unsigned RowIndex(const uint8_t* row, int x, int bits) {
  // At 4 bits, x = 3 takes the low half of byte 1; at 1 bit, x = 10 takes byte 1 shifted right by
  // 5.
  switch (bits) {
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1u;
    case 4: return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15u;
    default: return row[x];
  }
}

// The PLTE table as 256 entries, black past its end.
std::vector<TColor> PaletteTable256(const TPNGImage& png) {
  std::vector<TColor> table(256, 0);
  const std::vector<TColor>& entries = png.Palette();
  for (size_t i = 0; i < entries.size() && i < 256; ++i) table[i] = entries[i];
  return table;
}

// Row-major masks and 8-bit indices are collected top row first and stored bottom-up.
struct Planes {
  int width;
  int height;
  int64_t colorStride;
  int64_t maskStride;
  std::vector<uint8_t> color;
  std::vector<uint8_t> mask;

  // The strides are declared before the buffers because members initialise in declaration order
  // and the buffer sizes need them. Both buffers start at zero, so an untouched pixel is index 0
  // in the colour plane and black, that is opaque, in the mask.
  Planes(int w, int h)
      : width(w), height(h), colorStride(DibStride(w, 8)), maskStride(DibStride(w, 1)),
        color(static_cast<size_t>(colorStride * h), 0),
        mask(static_cast<size_t>(maskStride * h), 0) {}
  // With a height of 3, y = 0 starts two strides into the buffer and y = 2 starts at its
  // beginning.
  uint8_t* ColorRow(int y) { return color.data() + colorStride * (height - 1 - y); }
  uint8_t* MaskRow(int y) { return mask.data() + maskStride * (height - 1 - y); }
  static void SetWhite(uint8_t* row, int x) { row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7)); }
};

// Moves the mask bits out of planes, so this has to be the last use of them.
void SetMask(TBitmap* mask, Planes& planes) {
  if (mask)
    mask->SetImage(planes.width, planes.height, pf1bit, {clBlack, clWhite},
                   std::move(planes.mask));
}

}  // namespace

void LoadPngAsBitmap(TBitmap& bitmap, const std::string& path) {
  TPNGImage png;
  png.LoadFromFile(path);
  bitmap.Assign(&png);
}

uint32_t FindClipboardPngFormat() {
  uint8_t head[16];
  // A remembered format that no longer yields a PNG falls through to the full scan, and stays
  // remembered if that scan finds nothing.
  if (cachedPngFormat != 0 && ReadClipboardBytes(cachedPngFormat, head, sizeof head) &&
      StartsWithSignature(head))
    return cachedPngFormat;
  TClipboard& clipboard = Clipboard();
  clipboard.Open();
  uint32_t found = 0;
  try {
    std::string data;
    for (uint32_t format : clipboard.GetFormats()) {
      if (clipboard.GetData(format, data) && data.size() > 16 && StartsWithSignature(data.data())) {
        found = format;
        break;
      }
    }
  } catch (...) {
    // Closed before the rethrow, since the clipboard would otherwise stay open after a failed
    // read.
    clipboard.Close();
    throw;
  }
  clipboard.Close();
  if (found != 0) cachedPngFormat = found;
  return found;
}

bool PastePngFromClipboard(TPNGImage& png) {
  try {
    const uint32_t format = FindClipboardPngFormat();
    if (format == 0) return false;
    TMemoryStream stream;
    if (!ReadClipboardStream(format, stream) || stream.Size() <= 16) return false;
    stream.SetPosition(0);
    png.LoadFromStream(stream);
    return true;
  } catch (...) {
    return false;
  }
}

void SplitToColorAndMask(TPNGImage& png, TBitmap* color, TBitmap* mask, int threshold) {
  if (!color) return;
  const int width = png.Width();
  const int height = png.Height();

  if (png.ColorType() == PNG_COLOR_GRAY_ALPHA && png.BitDepth() == 8) {
    Planes planes(width, height);
    for (int y = 0; y < height; ++y) {
      const uint8_t* grey = png.ScanLine(y);
      const uint8_t* alpha = png.AlphaScanline(y);
      uint8_t* c = planes.ColorRow(y);
      uint8_t* m = planes.MaskRow(y);
      for (int x = 0; x < width; ++x) {
        // Alpha runs from 0 to 255, so a threshold of 0 masks nothing and one of 256 masks every
        // pixel.
        if (alpha[x] < threshold) {
          Planes::SetWhite(m, x);
        } else {
          c[x] = grey[x];
        }
      }
    }
    std::vector<TColor> greys(256);
    for (uint32_t i = 0; i < 256; ++i) greys[i] = i * 0x010101;
    color->SetImage(width, height, pf8bit, std::move(greys), std::move(planes.color));
    SetMask(mask, planes);
    return;
  }

  if (png.ColorType() == PNG_COLOR_PALETTE) {
    std::vector<TColor> table;
    int black = -1;
    if (png.HasPalette()) {
      table = PaletteTable256(png);
      // The search covers the padding too, so a PLTE table of fewer than 256 entries has a black.
      // The colour reduction below is therefore reached only with a full table that lacks black,
      // or with no palette at all.
      for (int i = 0; i < 256 && black < 0; ++i)
        if (table[static_cast<size_t>(i)] == clBlack) black = i;
    } else {
      // A throwaway one-pixel bitmap supplies the default 8-bit palette.
      table = TBitmap(1, 1, pf8bit).Palette();
    }
    Planes planes(width, height);
    bool anyTransparent = false;
    const int bits = png.PixelBits();
    for (int y = 0; y < height; ++y) {
      const uint8_t* row = png.ScanLine(y);
      uint8_t* c = planes.ColorRow(y);
      uint8_t* m = planes.MaskRow(y);
      for (int x = 0; x < width; ++x) {
        const unsigned index = RowIndex(row, x, bits);
        if (png.IndexAlpha(static_cast<int>(index)) < threshold) {
          c[x] = static_cast<uint8_t>(black >= 0 ? black : static_cast<int>(index));
          Planes::SetWhite(m, x);
          anyTransparent = true;
        } else {
          c[x] = static_cast<uint8_t>(index);
        }
      }
    }
    color->SetImage(width, height, pf8bit, std::move(table), std::move(planes.color));
    SetMask(mask, planes);
    if (anyTransparent && black < 0) {
      // The reduction reads from a 24-bit copy because it writes its result into color. It may
      // renumber the palette, so the masked pixels are set to black only afterwards.
      std::unique_ptr<TBitmap> copy = bmpCopyTo24(*color);
      ReduceColors(*copy, *color, true, false, nullptr, nullptr, 256, 0, 0);
      if (mask) bmpMaskToIndex8(*color, *mask, clBlack);
    }
    return;
  }

  color->Assign(&png);
  SplitTrueColorAndMask(*color, mask);
}

void SplitTrueColorAndMask(TBitmap& color, TBitmap* mask) {
  const int width = color.Width(), height = color.Height();
  Planes planes(width, height);
  if (color.PixelFormat() == pf32bit) {
    for (int y = 0; y < height; ++y) {
      uint8_t* row = color.ScanLine(y);
      uint8_t* m = planes.MaskRow(y);
      for (int x = 0; x < width; ++x) {
        if (row[4 * x + 3] == 0) {
          PutLE32(row + 4 * x, 0);
          Planes::SetWhite(m, x);
        }
      }
    }
  }
  SetMask(mask, planes);
}

void GetPaletteColors(const TPNGImage& png, TListLongint& list) {
  list.Clear();
  if (png.ColorType() == PNG_COLOR_GRAY_ALPHA && png.BitDepth() == 8) {
    MakeGrayscalePalette(list);
  } else if (png.ColorType() == PNG_COLOR_PALETTE && png.HasPalette()) {
    for (TColor c : PaletteTable256(png)) list.Add(static_cast<int32_t>(c));
  }
}

void AssignIndexedTransparent(TPNGImage& png, TBitmap& bitmap, int index) {
  const TPixelFormat format = bitmap.PixelFormat();
  if (format != pf1bit && format != pf4bit && format != pf8bit)
    throw EInvalidGraphicOperation("A transparent palette index needs a bitmap of 1, 4 or 8 bits");
  const int entries = 1 << bitmap.BitsPerPixel();
  if (index < 0 || index >= entries)
    throw EInvalidGraphicOperation("Transparent palette index out of range");
  png.Assign(&bitmap);
  // The table is set after Assign because it belongs to the image Assign has just built. Index 2
  // gives the values 255, 255, 0.
  std::vector<uint8_t> alphas(static_cast<size_t>(index) + 1, 255);
  alphas[static_cast<size_t>(index)] = 0;
  png.SetTransparencyTable(std::move(alphas));
}
