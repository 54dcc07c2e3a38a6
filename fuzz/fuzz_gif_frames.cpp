// GIF files: the frame decoder, the animation check and the frame composition.
#include "document/GifFrames.h"
#include "fuzz/FuzzFile.h"
#include "fuzz/FuzzSupport.h"
#include "platform/GifImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInitOnce();
  IsAnimatedGifFile(FuzzWriteFile(data, size));
  FuzzRun([&] {
    TGIFImage gif;
    gif.SideLimit = 2048;  // keeps single inputs small; the checks themselves are still fuzzed
    gif.MaxPixels = int64_t{1} << 22;
    gif.LoadFromMemory(data, size);
    TFrameItemList items;
    ExtractGifFrames(&gif, &items);
  });
  return 0;
}
