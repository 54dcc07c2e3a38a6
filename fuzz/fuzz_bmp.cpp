// BMP files and in-memory DIBs.
#include "fuzz/FuzzSupport.h"
#include "platform/Graphics.h"
#include "platform/Streams.h"

// Reads the input as a BMP stream and writes it back, then reads it as a DIB from byte 14, even
// when the first pass threw.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInitOnce();
  FuzzRun([&] {
    TCustomMemoryStream s;
    s.SetPointer(data, static_cast<int64_t>(size));
    TBitmap b;
    b.LoadFromStream(s);
    TMemoryStream out;
    b.SaveToStream(out);
  });
  // For shorter input the unsigned size - 14 would wrap to a huge length.
  if (size > 14)
    FuzzRun([&] {
      TBitmap b;
      b.LoadFromDIB(data + 14, size - 14);
    });
  return 0;
}
