// PE modules: headers, sections and the resource directory; the group icons and cursors read
// from them, the icon library over the same bytes, and the writer on what was read.
#include "document/IconLibrary.h"
#include "document/PEModule.h"
#include "fuzz/FuzzFile.h"
#include "fuzz/FuzzIcon.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInitOnce();
  FuzzRun([&] {
    TCustomMemoryStream s;
    s.SetPointer(data, static_cast<int64_t>(size));
    TPEResourceModule module;
    module.LoadFromStream(s);
    for (int i = 0; i < module.GetResourceCount(); ++i) {
      const TResourceDetails* details = module.GetResourceDetails(i);
      TAdvancedIcon icon;
      if (details->ResourceType == "14" && icon.LoadFromPEResource(module, details->ResourceName))
        FuzzUseIcon(icon);
      if (details->ResourceType == "12" && icon.LoadCursorGroup(module, details->ResourceName))
        FuzzUseIcon(icon);
    }
    TMemoryStream out;
    module.SaveToStream(out);
  });
  const std::string& path = FuzzWriteFile(data, size);
  FuzzRun([&] {
    TIconLibrary library;
    library.LoadFromFile(path);
    for (int i = 0; i < library.Icons.Count(); ++i) FuzzUseIcon(*library.GetIcon(i));
  });
  return 0;
}
