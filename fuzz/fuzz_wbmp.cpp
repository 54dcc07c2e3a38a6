// Wireless bitmaps.
#include "document/WBMPIMAGE.h"
#include "fuzz/FuzzSupport.h"
#include "platform/Streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInitOnce();
  FuzzRun([&] {
    TCustomMemoryStream s;
    s.SetPointer(data, static_cast<int64_t>(size));
    TWapBitmap wbmp;
    wbmp.LoadFromStream(s);
    TMemoryStream out;
    // The writer runs only on an image the reader has accepted, since a throw above ends the
    // lambda first.
    wbmp.SaveToStream(out);
  });
  return 0;
}
