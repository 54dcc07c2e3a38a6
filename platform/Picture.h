// The picture-format registry (file extension -> graphic class) and TPicture, which holds one
// graphic of any registered class and loads files by their extension.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Graphics.h"

namespace PictureMessages {
inline constexpr const char* UnknownExtension = "Unknown picture file extension (.%s)";
}

using TGraphicFactory = std::function<std::unique_ptr<TGraphic>()>;

struct TFileFormat {
  std::string Extension;    // as registered, without the dot
  std::string Description;  // "Bitmap", "Portable Network Graphics", ...
  std::string ClassName;    // ClassName() of the graphics the factory makes
  TGraphicFactory Factory;
};

// Registrations are made by the libraries' init functions. The factory is called once at
// registration to learn the class name. A later registration of an extension wins over earlier
// ones; registering an extension again for the same class replaces its entry.
void RegisterFileFormat(const std::string& extension, const std::string& description,
                        TGraphicFactory factory);
template <class T>
void RegisterFileFormat(const std::string& extension, const std::string& description) {
  RegisterFileFormat(extension, description, [] { return std::make_unique<T>(); });
}
// Removes every extension registered for the class.
void UnregisterGraphicClass(const std::string& className);
// The newest registration of the extension (compared without regard to case; a leading dot is
// ignored); nullptr when none. The pointer is valid until the registry changes.
const TFileFormat* FindFileFormat(const std::string& extension);
// Every registration, oldest first.
std::vector<TFileFormat> RegisteredFileFormats();

class TPicture : public TPersistent {
public:
  TPicture();
  ~TPicture() override;
  TPicture(const TPicture&) = delete;
  TPicture& operator=(const TPicture&) = delete;

  // The graphic held (not owned by the caller); nullptr when empty.
  TGraphic* Graphic() const { return graphic_.get(); }
  void SetGraphic(std::unique_ptr<TGraphic> graphic);
  // The graphic when it is a bitmap; otherwise the graphic is replaced by an empty TBitmap.
  TBitmap* Bitmap();

  int Width() const { return graphic_ ? graphic_->Width() : 0; }
  int Height() const { return graphic_ ? graphic_->Height() : 0; }

  // Makes a graphic of the class registered for the file's extension and loads the file into
  // it. An unregistered extension raises EInvalidGraphic PictureMessages::UnknownExtension; on
  // any failure the picture keeps its old graphic.
  void LoadFromFile(const std::string& fileName);
  // The graphic's own SaveToFile; nothing for an empty picture.
  void SaveToFile(const std::string& fileName);

  // From nullptr (empties), another TPicture or any graphic: the picture holds a copy, made by
  // the class's registered factory (a TBitmap for bitmaps of unregistered classes) and Assign.
  void Assign(const TPersistent* source) override;
  // Into anything the graphic can assign itself to.
  void AssignTo(TPersistent* dest) const override;

  std::function<void(TObject* sender)> OnChange;

  const char* ClassName() const override { return "TPicture"; }

private:
  void Changed();
  std::unique_ptr<TGraphic> graphic_;
};
