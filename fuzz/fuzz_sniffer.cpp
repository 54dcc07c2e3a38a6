// The file-kind sniffer and the executable icon counter, on a file holding the input.
#include "document/FileKind.h"
#include "fuzz/FuzzFile.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInitOnce();
  const std::string& path = FuzzWriteFile(data, size);
  FuzzRun([&] {
    int kind = 0, sub = 0;
    DetectFileKind(path, kind, sub);
    CountExeGroupIcons(path);
  });
  return 0;
}
