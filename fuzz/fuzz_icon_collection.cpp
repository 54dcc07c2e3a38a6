// Icon collection files: the entry count and the entries read forward, and backward from the
// start again.
#include "canvas/IconCollection.h"
#include "document/AdvancedIcon.h"
#include "fuzz/FuzzFile.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInitOnce();
  const std::string& path = FuzzWriteFile(data, size);
  const int count = TIconCollectionReader::CountEntries(path);
  TIconCollectionReader reader(path);
  for (int index : {0, 1, 3, 2, count - 1}) {
    if (index < 0 || index >= count) continue;
    FuzzRun([&] {
      TAdvancedIcon icon;
      reader.ReadEntry(index, icon);
      icon.GetBestImage(32, 32, 32);
    });
  }
  return 0;
}
