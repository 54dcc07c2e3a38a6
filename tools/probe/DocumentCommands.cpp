#include "tools/probe/DocumentCommands.h"

#include "base/Paths.h"
#include "document/AdvancedIcon.h"
#include "document/BitmapFix32.h"
#include "document/FileKind.h"
#include "document/PngAdditions.h"
#include "document/iconproject.h"
#include "document/subIcon.h"
#include "platform/Exceptions.h"
#include "platform/Graphics.h"
#include "platform/PngImage.h"
#include "platform/SysUtils.h"
#include "platform/System.h"
#include "raster/MaskAlpha.h"

#include <cstdio>
#include <string>

namespace {

constexpr int kMaxSide = 5999;
constexpr int kPngThreshold = 80;

struct Document {
  TAdvancedIcon icon;
  bool cursor = false;
};

void CheckSides(const TGraphic& picture) {
  if (picture.Width() > kMaxSide || picture.Height() > kMaxSide)
    throw EInvalidGraphic(SInvalidImage);
}

// The file's images by its sniffed kind; raises when there are none.
void Load(const std::string& file, Document& doc) {
  int kind = 0, sub = 0;
  DetectFileKind(file, kind, sub);
  if (kind == fkUnknown && !FileExists(file)) throw EFOpenError(file + ": no such file");
  bool loaded = false;
  if (kind == fkIcon && sub == 2) {
    doc.cursor = true;
    loaded = doc.icon.LoadCursorFromFile(file);
  } else if (kind == fkIcon) {
    loaded = doc.icon.LoadFromFile(file);
  } else if (kind == fkBmp) {
    TBitmapFix32 bitmap;
    bitmap.LoadFromFile(file);
    CheckSides(bitmap);
    doc.icon.Images.AddFromBitmap(&bitmap, nullptr, 0);
    loaded = true;
  } else if (kind == fkPng) {
    TPNGImage png;
    png.LoadFromFile(file);
    CheckSides(png);
    TBitmap colour, mask;
    SplitToColorAndMask(png, &colour, &mask, kPngThreshold);
    doc.icon.Images.AddFromBitmap(&colour, &mask, 0);
    loaded = true;
  } else {
    throw Exception(Format("%s: files of kind %d (%s) are not read", file, kind,
                           FileKindName(kind, sub)));
  }
  if (!loaded || doc.icon.Images.Count() == 0) throw Exception(file + ": no images loaded");
}

// The image as a pf32bit bitmap: a 32-bit image's colour with its alpha as stored; any other
// its colour and mask, transparent and inverted pixels with alpha 0.
void ImageTo32(const TSubIcon& image, TBitmap& dest) {
  TBitmap colour;
  if (image.GetBitsPerPixel() == 32) {
    image.GetBitmaps(nullptr, &colour, nullptr, 0);
    if (colour.PixelFormat() == pf32bit) {
      dest.Assign(&colour);
      return;
    }
  }
  TBitmap mask;
  image.GetBitmaps(nullptr, &colour, &mask, 0);
  bmpTo32WithMask(colour, &mask, dest);
}

void SavePng(const TBitmap& picture, const std::string& file) {
  TPNGImage png;
  png.Assign(&picture);
  png.SaveToFile(file);
}

}  // namespace

void ProbeKind(const std::string& file) {
  int kind = 0, sub = 0;
  DetectFileKind(file, kind, sub);
  std::printf("%d %d %s\n", kind, sub, FileKindName(kind, sub));
}

void ProbeInfo(const std::string& file) {
  Document doc;
  Load(file, doc);
  std::string text;
  for (int i = 0; i < doc.icon.Images.Count(); ++i) {
    const TSubIcon& image = *doc.icon.Images.Get(i);
    text += Format("%d %dx%d %dbpp", i, image.GetWidth(), image.GetHeight(),
                   image.GetBitsPerPixel());
    if (image.Packed) text += " png";
    if (doc.cursor) text += Format(" hotspot=%d,%d", int{image.HotSpotX}, int{image.HotSpotY});
    text += '\n';
  }
  std::fputs(text.c_str(), stdout);
}

void ProbeExport(const std::string& file, const std::string& dir) {
  Document doc;
  Load(file, doc);
  if (!DirectoryExists(dir)) throw EFCreateError(dir + ": no such folder");
  for (int i = 0; i < doc.icon.Images.Count(); ++i) {
    TBitmap picture;
    ImageTo32(*doc.icon.Images.Get(i), picture);
    SavePng(picture, AddBackslash(dir) + IntToStr(i) + ".png");
  }
}

bool ProbeCanConvertTo(const std::string& output) {
  const std::string ext = GetFileExtLower(output);
  return ext == "ico" || ext == "cur" || ext == "icpr" || ext == "bmp" || ext == "png";
}

void ProbeConvert(const std::string& input, const std::string& output) {
  const std::string ext = GetFileExtLower(output);
  if (!ProbeCanConvertTo(output)) throw Exception(output + ": unknown output type");
  Document doc;
  Load(input, doc);
  if (ext == "ico") {
    doc.icon.SaveToFile(output);
  } else if (ext == "cur") {
    doc.icon.SaveCursorToFile(output);
  } else if (ext == "icpr") {
    TIconProject project;
    project.Assign(&doc.icon);
    project.SaveToFile(output);
  } else {
    TBitmapFix32 picture;
    ImageTo32(*doc.icon.Images.Get(0), picture);
    if (ext == "bmp")
      picture.SaveToFile(output);
    else
      SavePng(picture, output);
  }
}
