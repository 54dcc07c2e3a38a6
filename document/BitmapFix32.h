// The bitmap class for BMP files that keeps the alpha channel of 32-bit files: a 32-bit
// bitmap is written with its alpha bytes, and a 32-bit file whose alpha bytes are all 0 reads
// as opaque.
#pragma once

#include "platform/Graphics.h"

class TStream;

class TBitmapFix32 : public TBitmap {
public:
  using TBitmap::TBitmap;

  // Reads a BMP from the stream's position. For 32-bit files whose stated image size is larger
  // than their rows, only the rows are read and the stream is left after the stated image size.
  // Raises EInvalidGraphic "Bitmap image is not valid" for data that is no BMP.
  void LoadFromStream(TStream& stream) override;
  // 32-bit bitmaps as a 54-byte header and the rows bottom-up, alpha included; other formats
  // through the platform's BMP writer.
  void SaveToStream(TStream& stream) override;

  const char* ClassName() const override { return "TBitmapFix32"; }
};

// Makes TBitmapFix32 the class of the picture-format registry for the extension BMP
// ("Bitmap"), in place of the platform's plain bitmap class.
void RegisterBitmapFix32Format();
