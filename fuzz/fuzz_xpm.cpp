// X pixmaps, the "P7 332" thumbnails included.
#include "document/xpmimage.h"
#include "fuzz/FuzzSupport.h"
#include "platform/Streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInitOnce();
  FuzzRun([&] {
    TCustomMemoryStream s;
    s.SetPointer(data, static_cast<int64_t>(size));
    TXPMImage xpm;
    xpm.LoadFromStream(s);
    TMemoryStream out;
    // If the load throws, this line is not reached, so the writer works on a picture that parsed
    // to the end.
    xpm.SaveToStream(out);
  });
  return 0;
}
