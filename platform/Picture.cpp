/*
 * Keeps one process-wide list of graphic formats behind a mutex and implements a picture that owns
 * a single graphic. Loading goes from the file name's extension to a factory in the list, then to
 * the new graphic's own loader; assignment looks the factory up by class name instead. Either way
 * the new graphic is finished before it replaces the held one, and each replacement ends in the
 * change callback.
 */
#include "platform/Picture.h"

#include <algorithm>
#include <mutex>

#include "platform/Exceptions.h"
#include "platform/SysUtils.h"

namespace {

// Code that touches formats holds lock while it does so.
struct Registry {
  std::mutex lock;
  std::vector<TFileFormat> formats;  // oldest first
};

// The local static is built on the first call, so formats can be registered during static
// initialisation whatever the order of the translation units.
Registry& Formats() {
  static Registry registry;
  return registry;
}

std::string WithoutDot(const std::string& extension) {
  return !extension.empty() && extension[0] == '.' ? extension.substr(1) : extension;
}

// The extension of a path, without the dot; empty when the name has none.
std::string ExtensionOf(const std::string& fileName) {
  const size_t slash = fileName.find_last_of("/\\");
  const size_t dot = fileName.rfind('.');
  // A dot before the last slash belongs to a directory: "a.b/c" has no extension, "a.b/c.png"
  // gives "png".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return fileName.substr(dot + 1);
}

TGraphicFactory FactoryForClass(const std::string& className) {
  Registry& registry = Formats();
  std::lock_guard<std::mutex> guard(registry.lock);
  // Walks from the newest entry back, so a later registration of the class decides which factory
  // is used.
  for (auto it = registry.formats.rbegin(); it != registry.formats.rend(); ++it)
    if (it->ClassName == className) return it->Factory;
  return nullptr;
}

}  // namespace

void RegisterFileFormat(const std::string& extension, const std::string& description,
                        TGraphicFactory factory) {
  if (!factory) return;
  // The factory runs before the lock is taken; one that used the registry itself would otherwise
  // block on the non-recursive mutex.
  const std::unique_ptr<TGraphic> sample = factory();
  if (!sample) return;
  TFileFormat format{WithoutDot(extension), description, sample->ClassName(), std::move(factory)};
  Registry& registry = Formats();
  std::lock_guard<std::mutex> guard(registry.lock);
  // The old entry goes and the new one is appended, so registering again also makes the format the
  // newest.
  std::erase_if(registry.formats, [&](const TFileFormat& f) {
    return f.ClassName == format.ClassName && SameText(f.Extension, format.Extension);
  });
  registry.formats.push_back(std::move(format));
}

void UnregisterGraphicClass(const std::string& className) {
  Registry& registry = Formats();
  std::lock_guard<std::mutex> guard(registry.lock);
  std::erase_if(registry.formats,
                [&](const TFileFormat& f) { return f.ClassName == className; });
}

const TFileFormat* FindFileFormat(const std::string& extension) {
  const std::string wanted = WithoutDot(extension);
  if (wanted.empty()) return nullptr;
  Registry& registry = Formats();
  std::lock_guard<std::mutex> guard(registry.lock);
  for (auto it = registry.formats.rbegin(); it != registry.formats.rend(); ++it)
    if (SameText(it->Extension, wanted)) return &*it;
  return nullptr;
}

std::vector<TFileFormat> RegisteredFileFormats() {
  Registry& registry = Formats();
  std::lock_guard<std::mutex> guard(registry.lock);
  return registry.formats;
}

// ---- TPicture ----

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

void TPicture::Changed() {
  if (OnChange) OnChange(this);
}

// OnChange runs after the swap and sees the new graphic; a null argument empties the picture and
// notifies as well.
void TPicture::SetGraphic(std::unique_ptr<TGraphic> graphic) {
  graphic_ = std::move(graphic);
  Changed();
}

TBitmap* TPicture::Bitmap() {
  if (auto* bitmap = dynamic_cast<TBitmap*>(graphic_.get())) return bitmap;
  auto bitmap = std::make_unique<TBitmap>();
  TBitmap* result = bitmap.get();
  SetGraphic(std::move(bitmap));
  return result;
}

void TPicture::LoadFromFile(const std::string& fileName) {
  const std::string extension = ExtensionOf(fileName);
  TGraphicFactory factory;
  if (const TFileFormat* format = FindFileFormat(extension)) factory = format->Factory;
  if (!factory) throw EInvalidGraphic(Format(PictureMessages::UnknownExtension, extension));
  std::unique_ptr<TGraphic> graphic = factory();
  // Loads into a local graphic, so an exception here leaves graphic_ untouched.
  graphic->LoadFromFile(fileName);
  SetGraphic(std::move(graphic));
}

void TPicture::SaveToFile(const std::string& fileName) {
  if (graphic_) graphic_->SaveToFile(fileName);
}

void TPicture::Assign(const TPersistent* source) {
  if (source == this) return;
  if (!source) {
    SetGraphic(nullptr);
    return;
  }
  const TGraphic* graphic = nullptr;
  if (auto* picture = dynamic_cast<const TPicture*>(source)) {
    graphic = picture->Graphic();
    if (!graphic) {
      SetGraphic(nullptr);
      return;
    }
  } else {
    graphic = dynamic_cast<const TGraphic*>(source);
  }
  if (!graphic) {
    TPersistent::Assign(source);
    return;
  }
  std::unique_ptr<TGraphic> copy;
  // The factory keeps the source's class; without one, a TBitmap descendant is still copied, as a
  // plain TBitmap.
  if (TGraphicFactory factory = FactoryForClass(graphic->ClassName())) copy = factory();
  if (!copy && dynamic_cast<const TBitmap*>(graphic)) copy = std::make_unique<TBitmap>();
  if (!copy) AssignError(graphic);
  copy->Assign(graphic);
  SetGraphic(std::move(copy));
}

void TPicture::AssignTo(TPersistent* dest) const {
  if (graphic_) {
    dest->Assign(graphic_.get());
    return;
  }
  TPersistent::AssignTo(dest);
}
