// JPEG files, CMYK and YCCK included.
#include "fuzz/FuzzSupport.h"
#include "platform/Graphics.h"
#include "platform/JpegImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInitOnce();
  FuzzRun([&] {
    TBitmap bitmap;
    LoadJpegFromMemory(data, size, bitmap, 2048);
  });
  return 0;
}
