/*
 * Turns files into lists of colours and draws such a list as a preview. LoadPalettePreview sends
 * icons, animated cursors, GIF and PNG files to ExtractImageFilePalette and other kinds to
 * LoadPaletteFile, then paints the result. Those two let exceptions out, while the preview
 * swallows them. InstallPaletteFileReaders has to run before the raster library can reach these
 * readers through its hook.
 */
#include "document/PaletteFileReaders.h"

#include <cstring>

#include "base/Lists.h"
#include "base/Paths.h"
#include "document/AdvancedIcon.h"
#include "document/BitmapFix32.h"
#include "document/FileKind.h"
#include "document/PngAdditions.h"
#include "document/subIcon.h"
#include "platform/Exceptions.h"
#include "platform/Graphics.h"
#include "platform/Picture.h"
#include "platform/PngImage.h"
#include "platform/Streams.h"
#include "platform/SysUtils.h"
#include "raster/PaletteFileHook.h"
#include "raster/PaletteFiles.h"
#include "raster/PaletteOps.h"

namespace {

constexpr int kPreviewWidth = 152;
constexpr int kPreviewHeight = 194;

bool StartsWithRiff(const std::string& path) {
  TFileStream file(path, fmOpenRead | fmShareDenyNone);
  char head[4];
  return file.Read(head, 4) == 4 && std::memcmp(head, "RIFF", 4) == 0;
}

void DetectKindHook(const std::string& path, int& kind, int& sub) { DetectFileKind(path, kind, sub); }

}  // namespace

void LoadBmpPalette(const std::string& path, TListLongint& list) {
  TBitmapFix32 bitmap;
  bitmap.LoadFromFile(path);
  GetBitmapPalette(bitmap, list);
}

bool LoadPaletteFile(const std::string& path, TListLongint& list) {
  int kind = 0, sub = 0;
  DetectFileKind(path, kind, sub);
  const std::string ext = GetFileExtLower(path);
  const int32_t size = FileSizeOf(path);
  if (ext == "rc") {
    LoadRcPalette(path, list);
    return true;
  }
  // 768 bytes pass as a multiple of 3, but 772 does not (3 * 257 = 771) and needs its own test. An
  // "act" file of another size goes on to the tests by kind.
  if (ext == "act" && (size % 3 == 0 || size == 772)) {
    LoadActPalette(path, list);
    return true;
  }
  if (kind == fkBmp) {
    LoadBmpPalette(path, list);
    return true;
  }
  if (kind == fkRiffPalette) {
    LoadRiffPalette(path, list);
    return true;
  }
  // Comes after the RIFF test, so a "pal" file detected as RIFF has already been read above; here
  // the JASC reader's own verdict is returned.
  if (ext == "pal") return LoadJascPalette(path, list);
  if (kind != fkUnknown) return false;
  if (size >= 4 && StartsWithRiff(path)) {
    LoadRiffPalette(path, list);
    return true;
  }
  return false;
}

void ExtractImageFilePalette(const std::string& path, int kind, TListLongint& list) {
  list.Clear();
  TBitmap decoded;
  bool haveDecoded = false;
  if (kind == fkIcon || kind == fkAniCursor) {
    TAdvancedIcon icon;
    if (kind == fkIcon)
      icon.LoadFromFile(path);
    else
      icon.LoadFromAniFile(path, 0, nullptr);
    // Without a suitable image nothing is decoded and the list stays empty.
    if (const TSubIcon* best = icon.GetBestImage(0, 0, 8)) {
      best->GetBitmaps(nullptr, &decoded, nullptr, 0);
      haveDecoded = true;
    }
  } else if (kind == fkPng) {
    TPNGImage png;
    png.LoadFromFile(path);
    GetPaletteColors(png, list);
    // A picture with no palette of its own is decoded, and the colours are taken from the bitmap
    // at the end.
    if (list.Count() == 0) {
      SplitToColorAndMask(png, &decoded, nullptr, 80);
      haveDecoded = true;
    }
  } else if (kind == fkGif) {
    // GIF pictures come through the picture class registered for the extension.
    const TFileFormat* format = FindFileFormat("gif");
    if (format == nullptr)
      throw EInvalidGraphic(Format(PictureMessages::UnknownExtension, std::string("gif")));
    std::unique_ptr<TGraphic> gif = format->Factory();
    gif->LoadFromFile(path);
    const HPALETTE palette = gif->PaletteHandle();
    // Keeps the three colour bytes and drops the top byte of TColor.
    for (TColor c : palette.Entries()) list.Add(static_cast<int32_t>(c & 0xFFFFFF));
    if (list.Count() == 0) {
      decoded.Assign(gif.get());
      haveDecoded = true;
    }
  }
  if (list.Count() == 0 && haveDecoded) GetBitmapPalette(decoded, list);
}

void LoadPalettePreview(const std::string& path, int kind, TPicture& picture, int& count) {
  TListLongint list;
  // Count and picture are reset first, so each early return below leaves the empty result.
  count = 0;
  picture.SetGraphic(nullptr);
  try {
    if (kind == fkIcon || kind == fkAniCursor || kind == fkGif || kind == fkPng)
      ExtractImageFilePalette(path, kind, list);
    else if (!LoadPaletteFile(path, list))
      return;
  } catch (const Exception&) {
    return;
  }
  auto bitmap = std::make_unique<TBitmap>();
  DrawPalettePreview(list, *bitmap, kPreviewWidth, kPreviewHeight);
  count = list.Count();
  picture.SetGraphic(std::move(bitmap));
}

void InstallPaletteFileReaders() {
  TPaletteFileHook hook;
  hook.DetectFileKind = DetectKindHook;
  hook.ExtractImageFilePalette = ExtractImageFilePalette;
  hook.LoadPaletteFile = LoadPaletteFile;
  SetPaletteFileHook(hook);
}
