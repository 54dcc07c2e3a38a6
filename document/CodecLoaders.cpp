/*
 * Turns picture files read through codecs into images of an icon project or of a single icon. The
 * loaders decode into local bitmaps and hand them to AddFromBitmap, with a mask where one is
 * produced; a still GIF passes through a temporary icon instead. The GIF frame walk is shared by
 * the project loader and the icon loader, which differ in the callback they supply. Registration
 * ties the loaders to file kinds and has to run before they can be found by kind.
 */
#include "document/CodecLoaders.h"

#include <vector>

#include "document/AdvancedIcon.h"
#include "document/BitmapFix32.h"
#include "document/FileKind.h"
#include "document/FileLoaders.h"
#include "document/GifFrames.h"
#include "document/ImageIOBridge.h"
#include "document/ImageImport.h"
#include "document/iconproject.h"
#include "document/subIcon.h"
#include "platform/Exceptions.h"
#include "platform/GifImage.h"
#include "platform/Jpeg2000Bitmap.h"
#include "platform/JpegImage.h"
#include "platform/Picture.h"
#include "platform/Streams.h"
#include "platform/TiffImage.h"
#include "raster/ColorReduce.h"
#include "raster/MaskAlpha.h"

namespace {

constexpr int kAlphaThreshold = 80;

// The 8-bit frame mask (255 transparent) as a 1-bit mask, white where transparent.
void FrameMaskTo1Bit(const TBitmap& mask8, TBitmap& mask) {
  const int w = mask8.Width(), h = mask8.Height();
  const int64_t stride = DibStride(w, 1);
  // Zeroed rows start out black, palette entry 0, so the loop sets just the transparent bits.
  std::vector<uint8_t> rows(static_cast<size_t>(stride * h));
  mask.SetImage(w, h, pf1bit, {clBlack, clWhite}, std::move(rows));
  for (int y = 0; y < h; ++y) {
    const uint8_t* s = mask8.ScanLine(y);
    uint8_t* d = mask.ScanLine(y);
    // The leftmost pixel is the high bit: x = 10 sets 0x20 in byte 1.
    for (int x = 0; x < w; ++x)
      if (s[x] == 255) d[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
  }
}

// Every frame as an image with its mask.
template <class Add>
void AddGifFrames(const std::string& fileName, Add add) {
  TGIFImage gif;
  gif.LoadFromFile(fileName);
  TFrameItemList items;
  ExtractGifFrames(&gif, &items);
  // A file that yields no frames raises here instead of silently adding nothing.
  if (items.empty()) throw EInvalidGraphic(SInvalidImage);
  for (const auto& item : items) {
    // Both bitmaps live for one pass of the loop, so add must not keep references to them after it
    // returns.
    TBitmap mask, image;
    FrameMaskTo1Bit(*item->Mask, mask);
    // Clearing comes before the colour reduction, so the reduction works on the cleared image.
    bmpClearMasked(*item->Image, mask, false);
    ConvertTo256Colors(*item->Image, image, false, 0, 1);
    add(image, mask);
  }
}

// An animated GIF frame by frame, any other as one picture at its own size.
void LoadGifFile(const TFileLoadRequest& request, TIconProject& project) {
  if (IsAnimatedGifFile(request.FileName)) {
    AddGifFrames(request.FileName,
                 [&](TBitmap& image, TBitmap& mask) { project.AddFromBitmap(&image, &mask, 0); });
    return;
  }
  TAdvancedIcon icon;
  int w = 0, h = 0;
  LoadGifFileIntoIcon(icon, request.FileName, true, h, w);
  project.TakeAllImages(&icon);
}

// The JPEG class's decoder straight into the bitmap the document takes (the same pixels as a
// TJPEGImage assigned to it, without the copy).
void LoadJpegFile(const TFileLoadRequest& request, TIconProject& project) {
  TMemoryStream file;
  file.LoadFromFile(request.FileName);
  TBitmapFix32 bitmap;
  LoadJpegFromMemory(file.Memory(), static_cast<size_t>(file.Size()), bitmap);
  project.AddFromBitmap(&bitmap, nullptr, 0);
}

void LoadTgaFile(const TFileLoadRequest& request, TIconProject& project) {
  TBitmapFix32 colour;
  TBitmap mask;
  // The threshold goes to the decoder, which fills the colour bitmap and the mask in one call.
  LoadFileToBitmapsViaImageEn(request.FileName, kAlphaThreshold, colour, &mask);
  project.AddFromBitmap(&colour, &mask, 0);
}

// Shared by TIFF and four-component JPEG. No separate mask is passed, so transparency can come
// from the bitmap alone.
void LoadBitmap32File(const TFileLoadRequest& request, TIconProject& project) {
  TBitmapFix32 bitmap;
  LoadFileToBitmap32ViaImageEn(request.FileName, bitmap);
  project.AddFromBitmap(&bitmap, nullptr, 0);
}

}  // namespace

// Unlike LoadGifFile, this does not ask whether the GIF is animated, so a still one goes through
// the same frame walk.
void LoadGifFramesIntoIcon(const std::string& fileName, TAdvancedIcon& icon) {
  AddGifFrames(fileName, [&](TBitmap& image, TBitmap& mask) {
    icon.Images.AddFromBitmap(&image, &mask, 0);
  });
}

// Two registries are filled: file kinds get loader functions, while extensions get picture
// classes. TIFF appears in both.
void RegisterCodecFileLoaders() {
  RegisterFileKindLoader(fkJpeg, LoadJpegFile);
  RegisterFileKindLoader(fkGif, LoadGifFile);
  RegisterFileKindLoader(fkTga, LoadTgaFile);
  RegisterFileKindLoader(fkTiff, LoadBitmap32File);
  RegisterFileKindLoader(fkJpegCmyk, LoadBitmap32File);
  RegisterFileFormat<TTIFFImage>("tiff", "TIFF Image");
  RegisterFileFormat<TTIFFImage>("tif", "TIFF Image");
  RegisterFileFormat<TJpeg2000Bitmap>("jp2", "JPEG 2000 Image");
  RegisterFileFormat<TJpeg2000Bitmap>("j2k", "JPEG 2000 Image");
  RegisterFileFormat<TJpeg2000Bitmap>("jpc", "JPEG 2000 Image");
}
