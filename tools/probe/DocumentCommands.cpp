/*
 * Opens a document, then describes it, exports its images or writes it in another format. The
 * commands that need images go through one loader, which sniffs the kind, fills a project and
 * raises when no image came out, so the code after it can use image 0 without a check. Pictures
 * bound for PNG, BMP, TGA or TIFF are first brought to 32 bits with alpha, while GIF and JPEG take
 * the sub-icon itself. Failures leave as exceptions.
 */
#include "tools/probe/DocumentCommands.h"

#include "tools/probe/FormatCommands.h"
#include "tools/probe/ResourceCommands.h"

#include "base/Paths.h"
#include "document/AdvancedIcon.h"
#include "document/BitmapFix32.h"
#include "document/ExportHelpers.h"
#include "document/FileKind.h"
#include "document/FileLoaders.h"
#include "document/ImageIOBridge.h"
#include "document/PngAdditions.h"
#include "document/iconproject.h"
#include "document/subIcon.h"
#include "platform/Exceptions.h"
#include "platform/GifImage.h"
#include "platform/Graphics.h"
#include "platform/PngImage.h"
#include "platform/SysUtils.h"
#include "platform/System.h"
#include "raster/MaskAlpha.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kJpegExportQuality = 100;
constexpr int kGifExportAlphaThreshold = 80;

struct Document {
  TIconProject project;
  bool cursor = false;
  // Handed only to the resource loader; it may hold fewer entries than there are images, so check
  // the index before use.
  std::vector<std::string> suffixes;  // per image: the end of its info line
  const TSubIconList& images() const { return project.Icon->Images; }
};

// The file's images as the program opens them; raises when there are none.
void Load(const std::string& file, Document& doc) {
  int kind = 0, sub = 0;
  DetectFileKind(file, kind, sub);
  // A missing file gets its own message here instead of the one about unread kinds below.
  if (kind == fkUnknown && !FileExists(file)) throw EFOpenError(file + ": no such file");
  doc.cursor = kind == fkIcon && sub == 2;
  // Resource kinds are tried first. True means the project is already filled, so the general
  // loader must not run after it.
  if (ProbeLoadResourceKinds(file, kind, doc.project, doc.suffixes)) {
    if (doc.images().Count() == 0) throw Exception(file + ": no images loaded");
    return;
  }
  // Raises only if the kind has no loader and there is none for fkUnknown either; with that
  // fallback present, each kind goes on to the load.
  if (FindFileKindLoader(kind) == nullptr && FindFileKindLoader(fkUnknown) == nullptr)
    throw Exception(Format("%s: files of kind %d (%s) are not read", file, kind,
                           FileKindName(kind, sub)));
  if (LoadFileIntoProject(file, doc.project) == 0) throw Exception(file + ": no images loaded");
}

void SavePng(const TBitmap& picture, const std::string& file) {
  TPNGImage png;
  png.Assign(&picture);
  png.SaveToFile(file);
}

// The image composed over the default export background of its depth, as a JPEG.
void SaveJpeg(const TSubIcon& image, const std::string& file) {
  // JPEG holds no alpha, so see-through pixels need a colour: white for 1-bit images, light grey
  // for other depths.
  const TColor background = image.GetBitsPerPixel() == 1 ? TColor{0xFFFFFF} : TColor{0xC0C0C0};
  TBitmap picture;
  image.GetBitmaps(&picture, nullptr, nullptr, background);
  SaveBitmapAsJpegFile(picture, kJpegExportQuality, file);
}

}  // namespace

// The image as a pf32bit bitmap: a 32-bit image's colour with its alpha as stored; any other
// its colour and mask, transparent and inverted pixels with alpha 0.
void ProbeImageTo32(const TSubIcon& image, TBitmap& dest) {
  if (image.GetBitsPerPixel() == 32) {
    image.GetBitmaps(nullptr, &dest, nullptr, 0);
    // If the colour bitmap did not come out as pf32bit it has no alpha to keep, and the mask path
    // below fills dest instead.
    if (dest.PixelFormat() == pf32bit) return;
  }
  TBitmap colour, mask;
  image.GetBitmaps(nullptr, &colour, &mask, 0);
  bmpTo32WithMask(colour, &mask, dest);
}

void ProbeKind(const std::string& file) {
  int kind = 0, sub = 0;
  DetectFileKind(file, kind, sub);
  std::printf("%d %d %s\n", kind, sub, FileKindName(kind, sub));
}

void ProbeInfo(const std::string& file) {
  Document doc;
  Load(file, doc);
  // Collected first and printed once, so a failure halfway through leaves no partial list on
  // stdout.
  std::string text;
  for (int i = 0; i < doc.images().Count(); ++i) {
    const TSubIcon& image = *doc.images().Get(i);
    // Image 0 of a cursor, packed, 32 x 32 at 32 bits with its hot spot at 4,5, gives "0 32x32
    // 32bpp png hotspot=4,5".
    text += Format("%d %dx%d %dbpp", i, image.GetWidth(), image.GetHeight(),
                   image.GetBitsPerPixel());
    if (image.Packed) text += " png";
    if (doc.cursor) text += Format(" hotspot=%d,%d", int{image.HotSpotX}, int{image.HotSpotY});
    if (static_cast<size_t>(i) < doc.suffixes.size()) text += doc.suffixes[static_cast<size_t>(i)];
    text += '\n';
  }
  std::fputs(text.c_str(), stdout);
}

void ProbeExport(const std::string& file, const std::string& dir) {
  Document doc;
  Load(file, doc);
  if (!DirectoryExists(dir)) throw EFCreateError(dir + ": no such folder");
  for (int i = 0; i < doc.images().Count(); ++i) {
    TBitmap picture;
    ProbeImageTo32(*doc.images().Get(i), picture);
    SavePng(picture, AddBackslash(dir) + IntToStr(i) + ".png");
  }
}

// Keep this in step with the branches of ProbeConvert: its last branch writes a PNG for whatever
// is left, so an extension accepted here without a branch there would get PNG data under its name.
bool ProbeCanConvertTo(const std::string& output) {
  const std::string ext = GetFileExtLower(output);
  return ext == "ico" || ext == "cur" || ext == "icpr" || ext == "bmp" || ext == "png" ||
         ProbeFormatCanWrite(ext) || ProbeIsResourceOutput(output) || ext == "tga" ||
         ext == "tif" || ext == "tiff" || ext == "gif" || ext == "jpg" || ext == "jpeg";
}

void ProbeConvert(const std::string& input, const std::string& output) {
  const std::string ext = GetFileExtLower(output);
  // Refused before the input is loaded, so an unknown type costs no read and creates no file.
  if (!ProbeCanConvertTo(output)) throw Exception(output + ": unknown output type");
  Document doc;
  Load(input, doc);
  // Resource outputs are recognised from the whole name and come before the extension tests. They
  // also need the cursor flag, which the icon alone does not carry here.
  if (ProbeIsResourceOutput(output)) {
    ProbeConvertResource(*doc.project.Icon, doc.cursor, output);
  } else if (ext == "ico") {
    doc.project.Icon->SaveToFile(output);
  } else if (ext == "cur") {
    doc.project.Icon->SaveCursorToFile(output);
  } else if (ext == "icpr") {
    doc.project.SaveToFile(output);
  } else if (ProbeFormatCanWrite(ext)) {
    ProbeFormatWrite(*doc.project.Icon, output);
  } else if (ext == "tga" || ext == "tif" || ext == "tiff") {
    TBitmapFix32 picture;
    // From here on the formats take a single picture, image 0; Load has made sure that it exists.
    ProbeImageTo32(*doc.images().Get(0), picture);
    SaveBitmapViaImageEn(picture, output);
  } else if (ext == "gif") {
    TGIFImage gif;
    SubIconToGif(*doc.images().Get(0), kGifExportAlphaThreshold, gif);
    gif.SaveToFile(output);
  } else if (ext == "jpg" || ext == "jpeg") {
    SaveJpeg(*doc.images().Get(0), output);
  } else {
    TBitmapFix32 picture;
    ProbeImageTo32(*doc.images().Get(0), picture);
    // Only bmp and png get this far, given the check at the top.
    if (ext == "bmp")
      picture.SaveToFile(output);
    else
      SavePng(picture, output);
  }
}
