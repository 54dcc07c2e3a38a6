// Layered projects.
#include "document/iconproject.h"
#include "fuzz/FuzzSupport.h"
#include "platform/Graphics.h"
#include "platform/Streams.h"

// Loads a layered project from the input, saves it to memory and draws it into a 32 x 32 bitmap; a
// load that throws skips both later steps.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInitOnce();
  FuzzRun([&] {
    TCustomMemoryStream s;
    s.SetPointer(data, static_cast<int64_t>(size));
    TIconProject project;
    project.LoadFromStream(s);
    TMemoryStream out;
    project.SaveToStream(out);
    TBitmap target(32, 32, pf32bit);
    project.Draw(*target.Canvas(), Rect(0, 0, 32, 32));
  });
  return 0;
}
