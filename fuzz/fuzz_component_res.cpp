// Component resource files, 32-bit and 16-bit, read into an icon library and into one icon.
#include "document/IconLibrary.h"
#include "document/ResFile.h"
#include "fuzz/FuzzFile.h"
#include "fuzz/FuzzIcon.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInitOnce();
  const std::string& path = FuzzWriteFile(data, size);
  FuzzRun([&] {
    TIconLibrary library;
    LoadResourceFileIntoLibrary(path, library);
    for (int i = 0; i < library.Icons.Count(); ++i) FuzzUseIcon(*library.GetIcon(i));
  });
  return 0;
}
