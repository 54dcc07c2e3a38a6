// TGA files.
#include "fuzz/FuzzSupport.h"
#include "platform/Graphics.h"
#include "platform/TgaCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInitOnce();
  FuzzRun([&] {
    // A fresh bitmap for each input keeps one run's pixels out of the next.
    TBitmap bitmap;
    LoadTgaFromMemory(data, size, bitmap, 2048);
  });
  return 0;
}
