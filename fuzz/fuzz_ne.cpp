// 16-bit icon libraries: the NE resource table and names, the group icons, and the byte scan
// that recovers icons from damaged files.
#include "document/IconLibrary.h"
#include "fuzz/FuzzFile.h"
#include "fuzz/FuzzIcon.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInitOnce();
  const std::string& path = FuzzWriteFile(data, size);
  FuzzRun([&] {
    TIconList icons;
    T16BitReader reader(path);
    reader.ReadIcons(icons);
    reader.ReadNames();
    for (int i = 0; i < icons.Count(); ++i) FuzzUseIcon(*icons.GetIcon(i));
  });
  FuzzRun([&] {
    TIconList icons;
    RecoverIcons(path, icons);
    for (int i = 0; i < icons.Count(); ++i) FuzzUseIcon(*icons.GetIcon(i));
  });
  return 0;
}
