// The file-kind sniffer and the executable icon counter, on a file holding the input.
#include <cstdio>
#include <unistd.h>

#include "document/FileKind.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInitOnce();
  static std::string path = [] {
    char tmpl[] = "/tmp/morvell-fuzz-XXXXXX";
    int fd = mkstemp(tmpl);
    if (fd >= 0) close(fd);
    return std::string(tmpl);
  }();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  FuzzRun([&] {
    int kind = 0, sub = 0;
    DetectFileKind(path, kind, sub);
    CountExeGroupIcons(path);
  });
  return 0;
}
