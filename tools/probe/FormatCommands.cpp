/*
 * Lists and saves the layers of layered documents, reads and converts palettes, and writes the
 * icon formats that ProbeConvert hands over. Listings are built up as text and printed at the end,
 * after the work that can raise. Two predicates tell callers which extensions the writers take,
 * and each must match the chain of branches in its writer.
 */
#include "tools/probe/FormatCommands.h"

#include <cstdio>

#include "base/Lists.h"
#include "base/Paths.h"
#include "document/AdvancedIcon.h"
#include "document/ExportHelpers.h"
#include "document/FileKind.h"
#include "document/WBMPIMAGE.h"
#include "document/iconproject.h"
#include "document/psdimage.h"
#include "document/subIcon.h"
#include "platform/Exceptions.h"
#include "platform/PngImage.h"
#include "platform/SysUtils.h"
#include "platform/System.h"
#include "raster/PaletteFiles.h"
#include "raster/PaletteOps.h"
#include "tools/probe/DocumentCommands.h"

namespace {

// The threshold the export dispatcher passes.
constexpr int kExportAlphaThreshold = 80;

// Bytes outside printable ASCII, and the backslash, as \xHH.
std::string Escaped(const std::string& name) {
  // Unsigned char matters: as a signed char, a byte from 0x80 up would be negative. The backslash
  // is escaped as well, so that a literal one can't be mistaken for the start of an escape: A\B
  // becomes A\x5CB. Spaces stay as they are, which works because the name is the last field of its
  // line.
  std::string out;
  for (unsigned char c : name) {
    if (c < 0x20 || c > 0x7E || c == '\\')
      out += "\\x" + IntToHex(c, 2);
    else
      out += static_cast<char>(c);
  }
  return out;
}

void SaveRgba(const TBitmap& bitmap, const std::string& file) {
  // Works on a copy, since the conversion changes the pixel format and the caller's bitmap is
  // const.
  TBitmap rgba;
  rgba.Assign(&bitmap);
  // A bitmap of lower depth has no alpha of its own, so each pixel is made opaque; a 32-bit one
  // keeps the alpha it has. Alpha is the fourth byte of a pixel: for x = 2 it is byte 11 of the
  // row.
  if (rgba.PixelFormat() != pf32bit) {
    rgba.SetPixelFormat(pf32bit);
    for (int y = 0; y < rgba.Height(); ++y)
      for (int x = 0; x < rgba.Width(); ++x) rgba.ScanLine(y)[4 * x + 3] = 255;
  }
  TPNGImage png;
  png.Assign(&rgba);
  png.SaveToFile(file);
}

std::string LayerLine(int image, int layer, int left, int top, int w, int h,
                      const std::string& name) {
  return Format("%d %d %d,%d %dx%d ", image, layer, left, top, w, h) + Escaped(name) + "\n";
}

}  // namespace

void ProbeLayers(const std::string& file, const std::string& dir) {
  int kind = 0, sub = 0;
  DetectFileKind(file, kind, sub);
  if (!DirectoryExists(dir)) throw EFCreateError(dir + ": no such folder");
  const std::string folder = AddBackslash(dir);
  std::string text;
  if (kind == fkPsd) {
    TPSDImage psd;
    psd.LoadFromFile(file);
    // A PSD counts as image 0, so layer 3 is listed as "0 3 ..." and saved as 0-3.png. Empty
    // layers get a line but no picture, and later layers keep their numbers.
    for (size_t i = 0; i < psd.Layers.size(); ++i) {
      const TPSDLayer& layer = *psd.Layers[i];
      text += LayerLine(0, static_cast<int>(i), layer.Left, layer.Top, layer.Width(),
                        layer.Height(), layer.Name());
      TBitmap pixels;
      psd.GetLayerPixels(static_cast<int>(i), pixels);
      if (!pixels.Empty()) SaveRgba(pixels, folder + Format("0-%d.png", static_cast<int>(i)));
    }
  } else if (kind == fkIconProject) {
    TIconProject project;
    project.LoadFromFile(file);
    for (int i = 0; i < project.LayerListCount(); ++i) {
      // An image may have no layer list; it is passed over, but i still counts it, so the printed
      // index stays that of the image in the project.
      const TIconLayersList* list = project.GetLayerList(i);
      for (int j = 0; list != nullptr && j < list->Count(); ++j) {
        const TIconLayer* layer = list->GetLayer(j);
        const TBitmap& bitmap = *layer->Bitmap;
        text += LayerLine(i, j, layer->OffsetX, layer->OffsetY, bitmap.Width(), bitmap.Height(),
                          layer->Name);
        if (!bitmap.Empty()) SaveRgba(bitmap, folder + Format("%d-%d.png", i, j));
      }
    }
  } else {
    throw Exception(Format("%s: files of kind %d (%s) have no layers", file, kind,
                           FileKindName(kind, sub)));
  }
  // Comes after the pictures are written, so a failure on the way prints no listing.
  std::fputs(text.c_str(), stdout);
}

void ProbePalette(const std::string& file) {
  if (!FileExists(file)) throw EFOpenError(file + ": no such file");
  TListLongint list;
  LoadPaletteFromFile(file, list);
  if (list.Count() == 0) throw Exception(file + ": no palette read");
  std::string text = Format("COUNT %d\n", list.Count());
  for (int i = 0; i < list.Count(); ++i) {
    // Red is the low byte of a TColor, so the digits come out in the reverse order of its hex
    // value: 0x0080FF is printed as FF8000.
    const TColor c = static_cast<TColor>(list.Get(i));
    text += Format("%d ", i) + IntToHex(GetRValue(c), 2) + IntToHex(GetGValue(c), 2) +
            IntToHex(GetBValue(c), 2) + "\n";
  }
  std::fputs(text.c_str(), stdout);
}

// Must list the same extensions as the chain in ProbePaletteConvert, which raises on others.
bool ProbePaletteCanWrite(const std::string& output) {
  const std::string ext = GetFileExtLower(output);
  return ext == "pal" || ext == "act" || ext == "rc" || ext == "pas" || ext == "bmp" ||
         ext == "png" || ext == "gif";
}

void ProbePaletteConvert(const std::string& input, const std::string& output) {
  if (!FileExists(input)) throw EFOpenError(input + ": no such file");
  TListLongint list;
  LoadPaletteFromFile(input, list);
  // An empty list is treated as a failed read, so no empty palette file is written.
  if (list.Count() == 0) throw Exception(input + ": no palette read");
  const std::string ext = GetFileExtLower(output);
  if (ext == "pal") SaveRiffPalette(output, list);
  else if (ext == "act") SaveActPalette(output, list);
  else if (ext == "rc") SaveRcPalette(output, list);
  else if (ext == "pas") SaveSourcePalette(output, list);
  else if (ext == "bmp") SavePaletteAsBmp(output, list);
  else if (ext == "png") SavePaletteAsPng(output, list);
  else if (ext == "gif") SavePaletteAsGif(output, list);
  else throw Exception(output + ": unknown palette type");
}

// Takes a bare lower-case extension, not a file name. ProbeConvert sends what is accepted here to
// ProbeFormatWrite, so a new entry needs a branch there.
bool ProbeFormatCanWrite(const std::string& ext) {
  return ext == "psd" || ext == "xpm" || ext == "xbm" || ext == "wbmp";
}

void ProbeFormatWrite(const TAdvancedIcon& icon, const std::string& output) {
  const std::string ext = GetFileExtLower(output);
  if (ext == "psd") {
    SaveIconAsPsdFile(icon, output);
  } else if (ext == "xpm") {
    SaveSubIconAsXpmFile(icon, -1, kExportAlphaThreshold, output);
  } else if (ext == "xbm") {
    // Picked with the same -1 that is passed to the writer below, to read the hot spot of the
    // exported image.
    const TSubIcon& image = ImageForExport(icon, -1);
    const bool hotSpot = image.HotSpotX != 0 || image.HotSpotY != 0;
    // Packs y above x in one number: 3,5 becomes 5 << 16 | 3 = 327683. A hot spot at 0,0 counts as
    // none and is passed as -1.
    SaveSubIconAsXbmFile(icon, -1, hotSpot ? image.HotSpotY << 16 | image.HotSpotX : -1, output);
  } else if (ext == "wbmp") {
    TBitmap picture;
    // Needs at least one image in the icon; ProbeConvert's load raises when there are none.
    ProbeImageTo32(*icon.Images[0], picture);
    SaveWbmpFile(picture, output);
  } else {
    throw Exception(output + ": unknown output type");
  }
}
