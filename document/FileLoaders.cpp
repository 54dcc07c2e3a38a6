/*
 * Adds the images of a file to a project by looking up a loader for its sniffed kind.
 * LoadFileIntoProject detects the kind, picks the loader from a shared table or falls back to the
 * one under fkUnknown, and reports how many images the project gained. The table starts empty, so
 * RegisterDocumentFileLoaders must run before the kinds handled here can be opened.
 */
#include "document/FileLoaders.h"

#include <map>

#include "document/AdvancedIcon.h"
#include "document/BitmapFix32.h"
#include "document/FileKind.h"
#include "document/IconFromBitmap.h"
#include "document/PngAdditions.h"
#include "document/iconproject.h"
#include "platform/Exceptions.h"
#include "platform/Graphics.h"
#include "platform/PngImage.h"
#include "platform/Streams.h"
#include "platform/SysUtils.h"
#include "platform/System.h"

namespace {

constexpr int kMaxSide = 5999;
constexpr int kAlphaThreshold = 80;

std::map<int, TFileKindLoader>& Loaders() {
  // Created on first use, so it exists for the first registration whichever unit makes it.
  static std::map<int, TFileKindLoader> table;
  return table;
}

[[noreturn]] void NoImageIn(const std::string& fileName) {
  throw Exception(Format("Can't found image in file: %s", fileName));
}

void CheckSides(const TGraphic& picture) {
  // A side of 5999 passes and 6000 raises.
  if (picture.Width() > kMaxSide || picture.Height() > kMaxSide)
    throw EInvalidGraphic(SInvalidImage);
}

void LoadIconFile(const TFileLoadRequest& request, TIconProject& project) {
  // Sub 2 is a cursor; every other sub-code, 4 included, is read as an icon.
  if (request.Sub == 2) {
    TAdvancedCursor cursor;
    cursor.LoadCursorFromFile(request.FileName);
    project.TakeAllImages(&cursor);
  } else {
    TAdvancedIcon icon;
    icon.LoadFromFile(request.FileName);
    project.TakeAllImages(&icon);
  }
}

void LoadBmpFile(const TFileLoadRequest& request, TIconProject& project) {
  TBitmapFix32 bitmap;
  bitmap.LoadFromFile(request.FileName);
  CheckSides(bitmap);
  project.AddFromBitmap(&bitmap, nullptr, 0);
}

void LoadPngFile(const TFileLoadRequest& request, TIconProject& project) {
  TBitmap colour, mask;
  {
    // The nested scopes close the stream before the split and free the PNG before AddFromBitmap
    // runs.
    TPNGImage png;
    {
      TFileStream stream(request.FileName, fmOpenRead | fmShareDenyWrite);
      // True ends the load here. On false, png supplies the picture for the side check and the
      // split.
      if (AddFromPngRows(project.Icon->Images, stream, png, kMaxSide)) {
        project.AddEmptyLayerList();
        return;
      }
    }
    CheckSides(png);
    SplitToColorAndMask(png, &colour, &mask, kAlphaThreshold);
  }
  project.AddFromBitmap(&colour, &mask, 0);
}

void LoadProjectFile(const TFileLoadRequest& request, TIconProject& project) {
  TIconProject other;
  other.LoadFromFile(request.FileName);
  project.AppendProject(&other);
}

}  // namespace

void RegisterFileKindLoader(int Kind, TFileKindLoader Loader) { Loaders()[Kind] = Loader; }

TFileKindLoader FindFileKindLoader(int Kind) {
  auto it = Loaders().find(Kind);
  return it == Loaders().end() ? nullptr : it->second;
}

int LoadFileIntoProject(const std::string& FileName, TIconProject& Project, int LibraryIndex) {
  TFileLoadRequest request;
  request.FileName = FileName;
  request.LibraryIndex = LibraryIndex;
  DetectFileKind(FileName, request.Kind, request.Sub);
  if (request.Kind == fkTooBig) NoImageIn(FileName);
  TFileKindLoader loader = request.Kind == fkUnknown ? nullptr : FindFileKindLoader(request.Kind);
  if (loader == nullptr) {
    // A missing file has a negative size and is refused here too, before the fallback loader sees
    // it.
    if (GetFileSize64(FileName) < 4) NoImageIn(FileName);
    loader = FindFileKindLoader(fkUnknown);
    if (loader == nullptr) NoImageIn(FileName);
  }
  // The result is a difference, so images already in the project are not counted.
  const int before = Project.Icon->Images.Count();
  loader(request, Project);
  return Project.Icon->Images.Count() - before;
}

void RegisterDocumentFileLoaders() {
  RegisterFileKindLoader(fkIcon, LoadIconFile);
  RegisterFileKindLoader(fkBmp, LoadBmpFile);
  RegisterFileKindLoader(fkPng, LoadPngFile);
  RegisterFileKindLoader(fkIconProject, LoadProjectFile);
}
