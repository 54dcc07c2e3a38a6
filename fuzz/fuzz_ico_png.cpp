// PNG data inside an icon: the input is the data of the single entry of an ICO file.
#include <vector>

#include "fuzz/FuzzIcon.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInitOnce();
  std::vector<uint8_t> ico(22, 0);
  PutLE16(&ico[2], 1);   // icon
  PutLE16(&ico[4], 1);   // one entry
  ico[6] = 0;            // 256 wide
  ico[7] = 0;            // 256 high
  PutLE16(&ico[10], 1);  // planes
  PutLE16(&ico[12], 32); // bit count
  PutLE32(&ico[14], static_cast<uint32_t>(size));
  PutLE32(&ico[18], 22);
  ico.insert(ico.end(), data, data + size);
  FuzzRun([&] {
    TCustomMemoryStream s;
    s.SetPointer(ico.data(), static_cast<int64_t>(ico.size()));
    TAdvancedIcon icon;
    if (icon.LoadFromStream(s)) FuzzUseIcon(icon);
  });
  return 0;
}
