/*
 * Turns picture documents into icon images and connects that work to the file-kind table. Each
 * loader fills a local icon from the file and hands its images to the project in one final call,
 * so an exception while reading leaves the project as it was. The PSD walk takes a callback, which
 * keeps the choice of pictures apart from what is done with them.
 */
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

void ForEachPsdImage(const TPSDImage& psd, const std::function<void(TBitmap&)>& use) {
  // A plain copy of the composite, made only when it becomes an image: the bitmap's own stream
  // form is what the images are made from.
  auto useComposite = [&] {
    TBitmap composite;
    composite.Assign(&psd);
    use(composite);
  };
  // A document with no layers skips this branch and yields the composite alone.
  if (psd.Layers.size() == 1) {
    TBitmap layer;
    psd.GetLayerBitmap(0, layer);
    if (layer.Empty())
      useComposite();
    else
      use(layer);
    return;
  }
  useComposite();
  for (size_t i = 0; i < psd.Layers.size(); ++i) {
    TBitmap layer;
    psd.GetLayerBitmap(static_cast<int>(i), layer);
    if (!layer.Empty()) use(layer);
  }
}

void AddPsdImages(const TPSDImage& psd, TAdvancedIcon& icon) {
  ForEachPsdImage(psd, [&](TBitmap& source) { AddFromBitmap(icon.Images, &source, nullptr, 0); });
}

void RegisterPictureFileLoaders() {
  RegisterFileKindLoader(fkPsd, LoadPsdFile);
  RegisterFileKindLoader(fkMacIcon, LoadMacFile);
}
