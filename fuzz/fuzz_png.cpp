// PNG files, and their mapping to bitmaps and (rows decoded in place) to icon image data.
#include "document/AdvancedIcon.h"
#include "document/IconFromBitmap.h"
#include "fuzz/FuzzSupport.h"
#include "platform/Graphics.h"
#include "platform/PngImage.h"
#include "platform/Streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInitOnce();
  FuzzRun([&] {
    TPNGImage png;
    png.SideLimit = 1024;  // keeps single inputs small; the size check itself is still fuzzed
    png.LoadFromMemory(data, size);
    TBitmap b;
    b.Assign(&png);
  });
  FuzzRun([&] {
    TMemoryStream stream;
    stream.WriteBuffer(data, static_cast<int64_t>(size));
    stream.SetPosition(0);
    TSubIconList list;
    TPNGImage fallback;
    fallback.SideLimit = 1024;
    AddFromPngRows(list, stream, fallback, 1023);
  });
  return 0;
}
