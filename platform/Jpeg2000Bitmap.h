// JPEG 2000 pictures over OpenJPEG: JP2 files and raw codestreams.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/CodecSupport.h"

MORVELL_EXCEPTION(EJpeg2000Error, EInvalidGraphic)

namespace Jpeg2000Messages {
inline constexpr const char* DecodeFailed = "JPEG 2000 image decoding failed";
inline constexpr const char* CreateFailed = "Failed to create JPEG 2000 image struct for saving";
inline constexpr const char* EncodeFailed = "JPEG 2000 image encoding failed";
}  // namespace Jpeg2000Messages

// The rate of the one quality layer for quality q, n components and P = w * h * n samples;
// 0 (lossless) when lossless is set.
float Jpeg2000Rate(bool lossless, int quality, int64_t width, int64_t height, int components);

class TJpeg2000Bitmap : public TBitmap {
public:
  TJpeg2000Bitmap() = default;

  // Loads refuse a picture with a side above this before decoding its data.
  int SideLimit = CodecMaxSide;
  bool Lossless = false;
  uint8_t Quality = 80;
  // Bytes LoadFromStream reads (0: the rest of the stream); SaveToStream sets it to the bytes
  // written.
  int32_t DataLength = 0;

  // Decodes JP2 data, or a raw codestream (it starts FF 4F FF 51): 3 components give pf24bit,
  // 4 pf32bit (the fourth as alpha), any other count pf8bit grey from component 0. Sides
  // outside 1..SideLimit and undecodable data raise EJpeg2000Error DecodeFailed.
  void LoadFromStream(TStream& stream) override;
  void LoadFromMemory(const uint8_t* data, size_t size);
  // Encodes as JP2: pf24bit and pf32bit as they are, other formats through a 24-bit copy.
  void SaveToStream(TStream& stream) override;

  const char* ClassName() const override { return "TJpeg2000Bitmap"; }
};
