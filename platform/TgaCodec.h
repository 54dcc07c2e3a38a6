// TGA pictures, our own codec: every image type with data (colour-mapped, true-colour and grey,
// plain and run-length encoded), 8/15/16/24/32 bits, either origin.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/CodecSupport.h"

class TBitmap;
class TStream;

namespace TgaMessages {
inline constexpr const char* Invalid = "Invalid image";
}

// Decodes a TGA file into a pf24bit bitmap, or pf32bit when the pixels carry alpha (32-bit
// pixels and map entries; 16-bit ones whose descriptor gives an attribute bit); alpha that is
// 0 everywhere reads as opaque. Grey images give pf24bit too. Bad data, a side outside
// 1..maxSide or pixels the data cannot hold raise EInvalidGraphic TgaMessages::Invalid.
void LoadTgaFromMemory(const uint8_t* data, size_t size, TBitmap& bitmap,
                       int maxSide = CodecMaxSide);

// Writes an uncompressed TGA with the top-left origin: pf32bit as 32-bit pixels with 8 alpha
// bits; pf1bit, pf4bit and pf8bit as 8-bit indices with a 24-bit colour map of the bitmap's
// palette; every other format as 24-bit pixels.
void SaveTgaToStream(const TBitmap& bitmap, TStream& stream);

// A bitmap that reads and writes TGA files.
class TTGAImage : public TBitmap {
public:
  using TBitmap::TBitmap;
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) override { SaveTgaToStream(*this, stream); }
  const char* ClassName() const override { return "TTGAImage"; }
};
