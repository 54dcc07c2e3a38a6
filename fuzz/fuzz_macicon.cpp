// Mac icon data: icns files and resource forks, then the icon made of their images.
#include "document/AdvancedIcon.h"
#include "document/IconFromBitmap.h"
#include "document/MacIcons.h"
#include "fuzz/FuzzSupport.h"
#include "platform/Graphics.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInitOnce();
  FuzzRun([&] {
    TMacBitmaps images, masks;
    ReadMacIconData(data, size, images, masks);
    TAdvancedIcon icon;
    for (size_t i = 0; i < images.size(); ++i)
      AddFromBitmap(icon.Images, images[i].get(), masks[i].get(), 0);
  });
  return 0;
}
