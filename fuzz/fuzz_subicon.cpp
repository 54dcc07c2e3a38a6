// The image record stream form (layered projects and undo snapshots are built of it).
#include "fuzz/FuzzIcon.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInitOnce();
  FuzzRun([&] {
    TCustomMemoryStream s;
    s.SetPointer(data, static_cast<int64_t>(size));
    TSubIcon image;
    image.LoadFromStream(s);
    FuzzUseImage(image);
    auto copy = TSubIcon::CreateCopy<TSubIcon>(image);
    FuzzUseImage(*copy);
  });
  return 0;
}
