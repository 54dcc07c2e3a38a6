// PNG files, and their mapping to bitmaps.
#include "fuzz/FuzzSupport.h"
#include "platform/Graphics.h"
#include "platform/PngImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInitOnce();
  FuzzRun([&] {
    TPNGImage png;
    png.SideLimit = 1024;  // keeps single inputs small; the size check itself is still fuzzed
    png.LoadFromMemory(data, size);
    TBitmap b;
    b.Assign(&png);
  });
  return 0;
}
