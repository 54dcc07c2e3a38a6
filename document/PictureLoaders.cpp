#include "document/PictureLoaders.h"

#include "document/AdvancedIcon.h"
#include "document/FileKind.h"
#include "document/FileLoaders.h"
#include "document/IconFromBitmap.h"
#include "document/MacIcons.h"
#include "document/iconproject.h"
#include "document/psdimage.h"

namespace {

void LoadPsdFile(const TFileLoadRequest& request, TIconProject& project) {
  TPSDImage psd;
  psd.LoadFromFile(request.FileName);
  TAdvancedIcon icon;
  AddPsdImages(psd, icon);
  project.TakeAllImages(&icon);
}

void LoadMacFile(const TFileLoadRequest& request, TIconProject& project) {
  TAdvancedIcon icon;
  LoadMacIconFile(request.FileName, icon);
  project.TakeAllImages(&icon);
}

}  // namespace

void AddPsdImages(const TPSDImage& psd, TAdvancedIcon& icon) {
  // A plain copy of the composite: the bitmap's own stream form is what images are made from.
  auto addComposite = [&] {
    TBitmap composite;
    composite.Assign(&psd);
    AddFromBitmap(icon.Images, &composite, nullptr, 0);
  };
  if (psd.Layers.size() == 1) {
    TBitmap layer;
    psd.GetLayerBitmap(0, layer);
    if (layer.Empty())
      addComposite();
    else
      AddFromBitmap(icon.Images, &layer, nullptr, 0);
    return;
  }
  addComposite();
  for (size_t i = 0; i < psd.Layers.size(); ++i) {
    TBitmap layer;
    psd.GetLayerBitmap(static_cast<int>(i), layer);
    if (!layer.Empty()) AddFromBitmap(icon.Images, &layer, nullptr, 0);
  }
}

void RegisterPictureFileLoaders() {
  RegisterFileKindLoader(fkPsd, LoadPsdFile);
  RegisterFileKindLoader(fkMacIcon, LoadMacFile);
}
