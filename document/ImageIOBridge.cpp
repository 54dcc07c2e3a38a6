/*
 * Decodes a picture file by its leading bytes and normalises the result, so that callers meet just
 * pf1bit, pf24bit or pf32bit. The two file-to-bitmap loaders build on that step: one splits off a
 * mask, the other turns 1-bit pictures into 24-bit colour. Sharpening and contrast run on 24-bit
 * colour, so 32-bit bitmaps are taken apart into colour and alpha and joined again, while palette
 * bitmaps pass through a 24-bit copy and are reduced back. Masks are handled last, once the pixels
 * have their final values.
 */
#include "document/ImageIOBridge.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "base/Paths.h"
#include "document/BitmapFix32.h"
#include "document/PngAdditions.h"
#include "platform/Exceptions.h"
#include "platform/GifImage.h"
#include "platform/Graphics.h"
#include "platform/Jpeg2000Bitmap.h"
#include "platform/JpegImage.h"
#include "platform/Picture.h"
#include "platform/PngImage.h"
#include "platform/Streams.h"
#include "platform/SysUtils.h"
#include "platform/TgaCodec.h"
#include "platform/TiffImage.h"
#include "raster/ColorReduce.h"
#include "raster/Effects.h"
#include "raster/MaskAlpha.h"
#include "raster/PackFilters.h"

namespace {

// The length is passed in because some signatures contain zero bytes, which would end a C string
// early. Testing the size first keeps memcmp inside files shorter than the signature, empty ones
// included.
bool StartsWith(const uint8_t* data, size_t size, const char* magic, size_t n) {
  return size >= n && std::memcmp(data, magic, n) == 0;
}

}  // namespace

void LoadPackPicture(const std::string& fileName, TBitmap& bitmap) {
  TMemoryStream file;
  file.LoadFromFile(fileName);
  const uint8_t* p = file.Memory();
  const size_t n = static_cast<size_t>(file.Size());
  if (StartsWith(p, n, "II*\0", 4) || StartsWith(p, n, "MM\0*", 4)) {
    LoadTiffFromMemory(p, n, bitmap);
  } else if (StartsWith(p, n, "\xFF\xD8\xFF", 3)) {
    LoadJpegFromMemory(p, n, bitmap);
  } else if (StartsWith(p, n, "\x89PNG", 4)) {
    TPNGImage png;
    // One above CodecMaxSide, so a side of exactly CodecMaxSide stays within it; the shared check
    // after decoding then decides for every format.
    png.SideLimit = CodecMaxSide + 1;
    png.LoadFromMemory(p, n);
    png.AssignTo(&bitmap);
  } else if (StartsWith(p, n, "BM", 2)) {
    TBitmapFix32 bmp;
    file.SetPosition(0);
    bmp.LoadFromStream(file);
    bitmap.Assign(&bmp);
  } else if (StartsWith(p, n, "GIF8", 4)) {
    TGIFImage gif;
    gif.LoadFromMemory(p, n);
    gif.RenderFrame(0, bitmap);
  } else if (StartsWith(p, n, "\0\0\0\x0CjP  ", 8) || StartsWith(p, n, "\xFF\x4F\xFF\x51", 4)) {
    TJpeg2000Bitmap jp2;
    jp2.LoadFromMemory(p, n);
    bitmap.Assign(&jp2);
  } else {
    LoadTgaFromMemory(p, n, bitmap);
  }
  if (bitmap.Width() > CodecMaxSide || bitmap.Height() > CodecMaxSide)
    throw EInvalidGraphic("Invalid image");
  // 1-bit pictures keep their format here because LoadFileToBitmapsViaImageEn picks its threshold
  // path by pf1bit.
  const TPixelFormat format = bitmap.PixelFormat();
  if (format == pf32bit)
    bmpOpaqueIfNoAlpha(bitmap);
  else if (format != pf24bit && format != pf1bit)
    bitmap.SetPixelFormat(pf24bit);
}

void LoadFileToBitmapsViaImageEn(const std::string& fileName, int threshold, TBitmapFix32& color,
                                 TBitmap* mask) {
  LoadPackPicture(fileName, color);
  if (color.PixelFormat() == pf1bit) {
    // color is both source and destination of the split, so the PNG carries the picture while
    // color is rewritten.
    TPNGImage png;
    png.Assign(&color);
    SplitToColorAndMask(png, &color, mask, threshold);
    return;
  }
  // What the split of a true-colour PNG of the picture gives, without the copies.
  SplitTrueColorAndMask(color, mask);
}

void LoadFileToBitmap32ViaImageEn(const std::string& fileName, TBitmapFix32& bitmap) {
  LoadPackPicture(fileName, bitmap);
  // After LoadPackPicture only pf1bit can still need this conversion.
  if (bitmap.PixelFormat() != pf24bit && bitmap.PixelFormat() != pf32bit)
    bitmap.SetPixelFormat(pf24bit);
}

void SaveBitmapViaImageEn(const TBitmap& bitmap, const std::string& fileName) {
  const std::string ext = GetFileExtLower(fileName);
  if (ext == "tga") {
    TTGAImage tga;
    tga.Assign(&bitmap);
    tga.SaveToFile(fileName);
  } else if (ext == "tif" || ext == "tiff") {
    TTIFFImage tiff;
    tiff.Assign(&bitmap);
    tiff.SaveToFile(fileName);
  } else {
    throw EInvalidGraphic(Format(PictureMessages::UnknownExtension, ext));
  }
}

void SharpenBitmap(TBitmap& bitmap, int amount, int neighbourhood) {
  if (bitmap.Empty()) return;
  if (bitmap.PixelFormat() == pf32bit) {
    TBitmap colour, alpha;
    bool anyNonZero = false, anyNotOpaque = false;
    bmpSplitColorAlpha(bitmap, colour, alpha, anyNonZero, anyNotOpaque);
    if (!anyNonZero) return;
    ieSharpen(colour, amount, neighbourhood);
    if (anyNotOpaque) {
      ieSharpen(alpha, amount, neighbourhood);
      bmpJoinColorAlpha(bitmap, colour, &alpha);
    } else {
      bmpJoinColorAlpha(bitmap, colour, nullptr);
    }
    return;
  }
  if (bitmap.PixelFormat() == pf24bit) {
    ieSharpen(bitmap, amount, neighbourhood);
    return;
  }
  // Palette bitmaps cannot hold the new in-between colours, so the filter runs on a 24-bit copy.
  // An 8-bit result then gets its 256 colours from ConvertTo256Colors; other formats go back by a
  // plain format change.
  TBitmap work;
  work.Assign(&bitmap);
  work.SetPixelFormat(pf24bit);
  ieSharpen(work, amount, neighbourhood);
  const TPixelFormat format = bitmap.PixelFormat();
  if (format == pf8bit) {
    ConvertTo256Colors(work, bitmap, true, 0, 1);
  } else {
    work.SetPixelFormat(format);
    bitmap.Assign(&work);
  }
}

void SmoothOrSharpenBitmap(TBitmap& bitmap, TBitmap* mask, int count, int threshold, int amount) {
  // Sharpening wins when both are given: amount 20 with count 3 sharpens once and softens nothing.
  // With neither positive, the return leaves the mask as it was.
  if (amount > 0) {
    SharpenBitmap(bitmap, amount, 4);
  } else if (count > 0) {
    for (int i = 0; i < count; ++i) bmpSoften(bitmap, mask);
  } else {
    return;
  }
  // Both paths change a 32-bit bitmap's alpha, so its mask follows.
  if (bitmap.PixelFormat() == pf32bit && mask != nullptr) bmpMaskFromAlpha(bitmap, *mask, threshold);
}

void AdjustBitmapContrast(TBitmap& bitmap, TBitmap* mask, int brightness, int contrast) {
  if (bitmap.Empty()) return;
  if (contrast != 0) {
    int r = 0, g = 0, b = 0;
    if (bitmap.PixelFormat() == pf32bit) {
      TBitmap colour, alpha;
      bool anyNonZero = false, anyNotOpaque = false;
      bmpSplitColorAlpha(bitmap, colour, alpha, anyNonZero, anyNotOpaque);
      // The averages are taken before the contrast changes the pixels, since they are the centre
      // it works around.
      ieChannelAverages(colour, r, g, b);
      ieContrast(colour, contrast, r, g, b);
      bmpJoinColorAlpha(bitmap, colour, &alpha);
      bmpClearTransparent32(bitmap);
    } else if (bitmap.PixelFormat() == pf24bit) {
      ieChannelAverages(bitmap, r, g, b);
      ieContrast(bitmap, contrast, r, g, b);
    } else {
      TBitmap work;
      work.Assign(&bitmap);
      work.SetPixelFormat(pf24bit);
      ieChannelAverages(work, r, g, b);
      ieContrast(work, contrast, r, g, b);
      if (bitmap.PixelFormat() == pf8bit) {
        ConvertTo256Colors(work, bitmap, true, 0, 1);
      } else {
        const TPixelFormat format = bitmap.PixelFormat();
        work.SetPixelFormat(format);
        bitmap.Assign(&work);
      }
    }
  }
  if (brightness != 0)
    bmpBrightness(bitmap, static_cast<int>(std::nearbyint(brightness * 255 / 100.0)));
  // Comes last because contrast and brightness also shift the pixels under the mask, which must
  // end up black. It runs even when both settings are zero.
  if (mask != nullptr && bitmap.PixelFormat() != pf32bit) bmpClearMasked(bitmap, *mask, true);
}
