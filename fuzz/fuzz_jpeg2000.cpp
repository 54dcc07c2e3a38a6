// JPEG 2000 files and raw codestreams.
#include "fuzz/FuzzSupport.h"
#include "platform/Jpeg2000Bitmap.h"

// Decodes the input directly from memory as JPEG 2000, setting the side limit before the load it
// governs.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInitOnce();
  FuzzRun([&] {
    TJpeg2000Bitmap bitmap;
    bitmap.SideLimit = 1024;
    bitmap.LoadFromMemory(data, size);
  });
  return 0;
}
