// TIFF pictures over libtiff: the first page read into a bitmap, bitmaps written as RGB or RGBA.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/CodecSupport.h"

namespace TiffMessages {
inline constexpr const char* Invalid = "Invalid image";
}

// Decodes the first page (16-bit samples reduced to 8): 1-bit bilevel pages give pf1bit (black, white); pages with an alpha
// sample give pf32bit with straight alpha (associated alpha is divided out), 0 everywhere
// reading as opaque; every other page gives pf24bit. Bad data or a side outside 1..maxSide
// raises EInvalidGraphic TiffMessages::Invalid. libtiff's single allocations are capped.
void LoadTiffFromMemory(const uint8_t* data, size_t size, TBitmap& bitmap,
                        int maxSide = CodecMaxSide);

// LZW-compressed, one page: pf32bit as RGBA with unassociated alpha, pf1bit as bilevel with
// black 0, every other format as 8-bit RGB.
void SaveTiffToStream(const TBitmap& bitmap, TStream& stream);

// A bitmap that reads and writes TIFF files.
class TTIFFImage : public TBitmap {
public:
  using TBitmap::TBitmap;
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) override;
  const char* ClassName() const override { return "TTIFFImage"; }
};
