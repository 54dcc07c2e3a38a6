// ICO and CUR streams and files, the animated-cursor frame scan, and the images read from them.
#include "fuzz/FuzzFile.h"
#include "fuzz/FuzzIcon.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInitOnce();
  FuzzRun([&] {
    TCustomMemoryStream s;
    s.SetPointer(data, static_cast<int64_t>(size));
    TAdvancedIcon icon;
    if (icon.LoadFromStream(s)) FuzzUseIcon(icon);
  });
  FuzzRun([&] {
    TCustomMemoryStream s;
    s.SetPointer(data, static_cast<int64_t>(size));
    TAdvancedIcon icon;
    if (icon.LoadCursorFromStream(s)) FuzzUseIcon(icon);
  });
  const std::string& path = FuzzWriteFile(data, size);
  FuzzRun([&] {
    TAdvancedIcon icon;
    if (icon.LoadFromFile(path)) FuzzUseIcon(icon);
  });
  FuzzRun([&] {
    TAdvancedIcon icon;
    icon.LoadFromAniFile(path, 4, nullptr);
  });
  return 0;
}
