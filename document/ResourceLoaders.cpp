/*
 * Registers loaders that fill an icon project from executables, animated cursors and resource
 * files. Each loader reads the file into a local library or icon, then hands the images to the
 * project through TakeAllImages. The one registration routine also sets up the resource classes
 * and the icon list holder.
 */
#include "document/ResourceLoaders.h"

#include "document/AdvancedIcon.h"
#include "document/FileKind.h"
#include "document/FileLoaders.h"
#include "document/IconLibrary.h"
#include "document/ResFile.h"
#include "document/ResourceGraphics.h"
#include "document/iconproject.h"

namespace {

// The library's icon at the request's index (0 when negative).
void LoadLibraryFile(const TFileLoadRequest& request, TIconProject& project) {
  TIconLibrary library;
  library.LoadFromFile(request.FileName);
  const int index = request.LibraryIndex < 0 ? 0 : request.LibraryIndex;
  // An index past the last icon leaves the project as it was, without an error.
  if (index < library.Icons.Count()) project.TakeAllImages(library.GetIcon(index));
}

void LoadAniFile(const TFileLoadRequest& request, TIconProject& project) {
  TAdvancedIcon icon;
  icon.LoadFromAniFile(request.FileName, 0, nullptr);
  project.TakeAllImages(&icon);
}

void LoadResourceFile(const TFileLoadRequest& request, TIconProject& project) {
  TAdvancedIcon icon;
  LoadResourceFileIntoIcon(request.FileName, icon);
  project.TakeAllImages(&icon);
}

}  // namespace

void RegisterResourceFileLoaders() {
  RegisterResourceGraphics();
  RegisterIconListHolder();
  RegisterFileKindLoader(fkExecutable, LoadLibraryFile);
  RegisterFileKindLoader(fkAniCursor, LoadAniFile);
  RegisterFileKindLoader(fkRes32, LoadResourceFile);
  RegisterFileKindLoader(fkRes16, LoadResourceFile);
}
