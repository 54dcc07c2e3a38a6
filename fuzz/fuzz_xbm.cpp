// X bitmaps.
#include "document/xpmimage.h"
#include "fuzz/FuzzSupport.h"
#include "platform/Streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInitOnce();
  FuzzRun([&] {
    TCustomMemoryStream s;
    s.SetPointer(data, static_cast<int64_t>(size));
    TXBMImage xbm;
    xbm.LoadFromStream(s);
    TMemoryStream out;
    // Saving runs the writer on whatever size and bits the reader let through; the output is then
    // dropped.
    xbm.SaveToStream(out);
  });
  return 0;
}
