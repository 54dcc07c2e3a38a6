// PSD documents: composite, layers and the layer bitmaps.
#include "document/PictureLoaders.h"
#include "document/AdvancedIcon.h"
#include "document/psdimage.h"
#include "fuzz/FuzzSupport.h"
#include "platform/Streams.h"

// Loads a document, extracts the pixels and name of each layer, makes icon images from it and
// saves it again. A throw at any layer also skips the icon and the save.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInitOnce();
  FuzzRun([&] {
    TCustomMemoryStream s;
    s.SetPointer(data, static_cast<int64_t>(size));
    TPSDImage psd;
    psd.LoadFromStream(s);
    for (size_t i = 0; i < psd.Layers.size(); ++i) {
      // A new bitmap each round keeps one layer's size and pixels out of the next.
      TBitmap layer;
      psd.GetLayerPixels(static_cast<int>(i), layer);
      (void)psd.Layers[i]->Name();
    }
    TAdvancedIcon icon;
    AddPsdImages(psd, icon);
    TMemoryStream out;
    psd.SaveToStream(out);
  });
  return 0;
}
