// 32-bit RES files as a resource module, written back and read again.
#include "document/ResFile.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInitOnce();
  FuzzRun([&] {
    TCustomMemoryStream s;
    s.SetPointer(data, static_cast<int64_t>(size));
    TResModule module;
    module.LoadFromStream(s);
    TMemoryStream out;
    module.SaveToStream(out);
    out.SetPosition(0);
    TResModule again;
    again.LoadFromStream(out);
    if (again.GetResourceCount() != module.GetResourceCount()) __builtin_trap();
  });
  return 0;
}
