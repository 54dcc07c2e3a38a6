// JPEG pictures over libjpeg-turbo.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/CodecSupport.h"

namespace JpegMessages {
// Followed by ": " and the decoder's reason.
inline constexpr const char* Invalid = "JPEG error";
inline constexpr const char* TooLarge = "Invalid image";
}  // namespace JpegMessages

// Decodes a JPEG: grey files give pf8bit with the 256 greys, the others pf24bit; CMYK and YCCK
// files are converted to RGB (the inverted form of files with an Adobe marker included). Bad
// data raises EInvalidGraphic; a side outside 1..maxSide raises before any pixel is decoded.
void LoadJpegFromMemory(const uint8_t* data, size_t size, TBitmap& bitmap,
                        int maxSide = CodecMaxSide);
// Baseline JPEG of the bitmap's colours (pf8bit with a grey palette as grey).
void SaveJpegToStream(const TBitmap& bitmap, TStream& stream, int quality);

// The JPEG picture class: a bitmap read from and written to JPEG data.
class TJPEGImage : public TBitmap {
public:
  using TBitmap::TBitmap;
  int CompressionQuality = 90;
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) override;
  const char* ClassName() const override { return "TJPEGImage"; }
};
