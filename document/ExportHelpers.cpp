/*
 * Checks and repairs the way icon images store transparency, and turns images into PSD, XPM, XBM,
 * JPEG and GIF output. The check and the repair share ImageIsClean, which also hands back the
 * colour and mask bitmaps that the repair then edits. Savers that take an index choose their image
 * through ImageForExport, so a bad index raises before a file is written. In the masks used here
 * white means transparent.
 */
#include "document/ExportHelpers.h"

#include <memory>

#include "base/Paths.h"
#include "document/AdvancedIcon.h"
#include "document/psdimage.h"
#include "document/subIcon.h"
#include "document/xpmimage.h"
#include "platform/Exceptions.h"
#include "platform/GifImage.h"
#include "platform/Graphics.h"
#include "platform/JpegImage.h"
#include "platform/SysUtils.h"
#include "raster/BitmapAccess.h"
#include "raster/ColorReduce.h"
#include "raster/MaskAlpha.h"

namespace {

constexpr int kRepairThreshold = 96;

bool IsMasked(const TBitmap& mask, int x, int y) { return mask.PixelColor(x, y) == clWhite; }

bool AnyMasked(const TBitmap& mask) {
  for (int y = 0; y < mask.Height(); ++y)
    for (int x = 0; x < mask.Width(); ++x)
      if (IsMasked(mask, x, y)) return true;
  return false;
}

bool IsBlackOrWhite(TColor c) { return c == clBlack || c == clWhite; }

// The 32-bit pixels of the stored data; nullptr when the data is shorter than its rows.
uint8_t* StoredPixels32(TSubIcon& image, int64_t& count) {
  const int64_t w = image.GetWidth(), h = image.GetHeight();
  uint8_t* bits = image.GetPixelBits();
  count = w * h;
  if (bits == nullptr || w <= 0 || h <= 0) return nullptr;
  // Compares the end of the pixel rows with the end of the buffer: a 32 x 32 image needs 4096
  // bytes from this offset. The caller may use count only when the result is not null.
  const int64_t offset = bits - image.Data.data();
  if (offset + count * 4 > static_cast<int64_t>(image.Data.size())) return nullptr;
  return bits;
}

// 32-bit images that have colour but no alpha at all.
bool HasColourWithoutAlpha(const TBitmap& colour) {
  // One nonzero alpha byte settles the answer. An image that is black with zero alpha throughout
  // also gives false, since it can be meant as fully transparent. The bitmap must be pf32bit,
  // because the loop steps four bytes per pixel.
  bool colourSeen = false;
  for (int y = 0; y < colour.Height(); ++y) {
    const uint8_t* p = colour.ScanLine(y);
    for (int x = 0; x < colour.Width(); ++x, p += 4) {
      if (p[3] != 0) return false;
      colourSeen = colourSeen || p[0] != 0 || p[1] != 0 || p[2] != 0;
    }
  }
  return colourSeen;
}

// Fills colour and mask as a side effect, and FixIconTransparency goes on with both when the
// result is false. Depths without a case of their own count as clean.
bool ImageIsClean(const TSubIcon& image, TBitmap& colour, TBitmap& mask) {
  image.GetBitmaps(nullptr, &colour, &mask, clWhite);
  switch (image.GetBitsPerPixel()) {
    case 8: {
      // One black entry is enough. Without it the image fails only if some pixel is transparent.
      for (TColor c : colour.Palette())
        if ((c & 0xFFFFFF) == 0) return true;
      return !AnyMasked(mask);
    }
    case 4:
    case 24:
      for (int y = 0; y < colour.Height() && y < mask.Height(); ++y)
        for (int x = 0; x < colour.Width() && x < mask.Width(); ++x)
          if (IsMasked(mask, x, y) && !IsBlackOrWhite(colour.PixelColor(x, y))) return false;
      return true;
    case 32:
      return colour.PixelFormat() != pf32bit || !HasColourWithoutAlpha(colour);
    default:
      return true;
  }
}

// Appends the repaired bitmaps, puts the new image in the old one's place with its hot spot
// and packed flag, and deletes the old one.
void ReplaceImage(TAdvancedIcon& icon, int index, TBitmap& colour, TBitmap* mask) {
  // Hot spot and flag are read before the old image is deleted. With three images and index 1, the
  // new one is added at 3, swapped with 1, and the old one deleted at 3, so the other indices stay
  // valid for the caller's loop.
  const TSubIcon* old = icon.Images[index];
  const uint16_t hotX = old->HotSpotX, hotY = old->HotSpotY;
  const bool packed = old->Packed;
  icon.Images.AddFromBitmap(&colour, mask);
  const int added = icon.Images.Count() - 1;
  TSubIcon* repaired = icon.Images[added];
  repaired->HotSpotX = hotX;
  repaired->HotSpotY = hotY;
  repaired->Packed = packed;
  icon.Images.Exchange(index, added);
  icon.Images.Delete(added);
}

}  // namespace

bool IconTransparencyIsClean(const TAdvancedIcon& icon) {
  for (int i = 0; i < icon.Images.Count(); ++i) {
    const TSubIcon* image = icon.Images[i];
    if (image->IsPNG()) continue;
    TBitmap colour, mask;
    if (!ImageIsClean(*image, colour, mask)) return false;
  }
  return true;
}

void FixIconTransparency(TAdvancedIcon& icon) {
  for (int i = 0; i < icon.Images.Count(); ++i) {
    TSubIcon* image = icon.Images[i];
    if (image->IsPNG()) continue;
    TBitmap colour, mask;
    if (ImageIsClean(*image, colour, mask)) continue;
    const int w = colour.Width(), h = colour.Height();
    switch (image->GetBitsPerPixel()) {
      case 8: {
        TBitmap full, rebuilt;
        std::unique_ptr<TBitmap> newMask = NewMonochromeBitmap();
        // The first call merges the mask into a 32-bit picture. The second gets no mask, so the
        // new palette and the new mask both come from that picture.
        ConvertImage(colour, &mask, full, nullptr, pf32bit, w, h, ConvertModeNearest,
                     kRepairThreshold, false, 0, nullptr, true);
        ConvertImage(full, nullptr, rebuilt, newMask.get(), pf8bit, w, h, ConvertModeNearest,
                     kRepairThreshold, false, 0, nullptr, true);
        // Deletes the object that image points to, so the pointer must not be used after this
        // call.
        ReplaceImage(icon, i, rebuilt, newMask.get());
        break;
      }
      case 4:
      case 24: {
        // The raw value depends on the format: in a 4-bit image it is a palette index, so it is
        // looked up from the colour.
        const uint32_t black = colour.ColorToRaw(clBlack);
        for (int y = 0; y < h && y < mask.Height(); ++y)
          for (int x = 0; x < w && x < mask.Width(); ++x)
            if (IsMasked(mask, x, y) && !IsBlackOrWhite(colour.PixelColor(x, y)))
              colour.SetRawPixel(x, y, black);
        ReplaceImage(icon, i, colour, &mask);
        break;
      }
      case 32: {
        int64_t count = 0;
        // Alpha is the fourth byte of each pixel. The stored bytes are changed in place, so the
        // image needs no replacement; data too short for its rows is left alone.
        if (uint8_t* p = StoredPixels32(*image, count))
          for (int64_t k = 0; k < count; ++k) p[k * 4 + 3] = 255;
        image->FreeHandle();
        break;
      }
      default:
        break;
    }
  }
}

void DrawSubIconOnBackground(const TSubIcon& image, TBitmap& colour, TColor background) {
  TBitmap mask;
  image.GetBitmaps(nullptr, &colour, &mask, background);
  // The nearest entry must equal the background exactly: for 0x00FFFF a closest entry of 0x00FEFF
  // does not count. ColorToRGB resolves system colours before the comparison.
  const bool inPalette =
      colour.PaletteCount() > 0 &&
      colour.PaletteEntry(colour.NearestPaletteIndex(background)) == (ColorToRGB(background) & 0xFFFFFF);
  if (background == clNone || inPalette || !AnyMasked(mask))
    image.GetBitmaps(&colour, nullptr, nullptr, background);
  else
    bmpPutMaskColorIndex8(colour, mask, background);
}

const TSubIcon& ImageForExport(const TAdvancedIcon& icon, int index) {
  // An empty icon has no best match to return, so it ends in the same EListError as an index out
  // of range. The reference returned belongs to the icon and lasts only as long as that image
  // does.
  const int at = index < 0 ? icon.Images.FindBestMatch(255, 255, 0) : index;
  const TSubIcon* image = icon.Images.Get(at);
  if (image == nullptr) throw EListError(Format(PlatformMessages::ListIndexError, at));
  return *image;
}

void SaveIconAsPsdFile(const TAdvancedIcon& icon, const std::string& file) {
  TBitmap composite;
  // Runs first, so an icon without images raises before the document is built.
  ImageForExport(icon, -1).GetBitmaps(&composite, nullptr, nullptr, clWhite);
  TPSDImage psd;
  psd.Assign(&composite);
  if (psd.PixelFormat() != pf24bit && psd.PixelFormat() != pf32bit) psd.SetPixelFormat(pf24bit);
  for (int i = 0; i < icon.Images.Count(); ++i) {
    TBitmap colour, mask;
    icon.Images[i]->GetBitmaps(nullptr, &colour, &mask, clWhite);
    psd.AddLayer(colour, &mask, 0, 0);
  }
  psd.SaveToFile(file);
}

void SaveSubIconAsXpmFile(const TAdvancedIcon& icon, int index, int threshold,
                          const std::string& file) {
  const TSubIcon& image = ImageForExport(icon, index);
  TXPMImage xpm;
  xpm.ImageName = GetFileTitle(file);
  TBitmap colour, mask;
  image.GetBitmaps(nullptr, &colour, &mask, clWhite);
  xpm.AssignBitmapAndMask(colour, &mask, threshold);
  xpm.SaveToFile(file);
}

void SaveSubIconAsXbmFile(const TAdvancedIcon& icon, int index, int32_t hotSpot,
                          const std::string& file) {
  const TSubIcon& image = ImageForExport(icon, index);
  TXBMImage xbm;
  xbm.ImageName = GetFileTitle(file);
  xbm.Assign(&image);
  // The low half is read as signed: 0x00050003 gives the hot spot (3, 5), while 0x0005FFFF gives x
  // = -1 and therefore no hot spot at all.
  const int16_t x = static_cast<int16_t>(hotSpot & 0xFFFF);
  if (x >= 0) {
    xbm.HotSpotX = x;
    xbm.HotSpotY = hotSpot >> 16;
  } else {
    xbm.HotSpotX = xbm.HotSpotY = -1;
  }
  xbm.SaveToFile(file);
}

void SaveBitmapAsJpegFile(const TBitmap& bitmap, int quality, const std::string& file) {
  try {
    TJPEGImage jpeg;
    jpeg.CompressionQuality = quality;
    jpeg.Assign(&bitmap);
    jpeg.SaveToFile(file);
  } catch (const std::exception&) {
    // The retry uses a fresh object, so nothing left from the failed attempt carries over. Any
    // standard exception leads here, a failed file write included.
    TJPEGImage jpeg;
    jpeg.Assign(&bitmap);
    jpeg.CompressionQuality = 70;
    jpeg.SaveToFile(file);
  }
}

void SubIconToGif(const TSubIcon& image, int threshold, TGIFImage& gif) {
  TBitmap colour;
  std::unique_ptr<TBitmap> mask = NewMonochromeBitmap();
  image.GetBitmaps(nullptr, &colour, mask.get(), clWhite);
  const TPixelFormat format = colour.PixelFormat();
  // Must come before the mask is tested: for 32-bit images the mask is rebuilt from alpha, with
  // the threshold deciding what is opaque. The 15-bit, 16-bit and custom formats become 24-bit so
  // that they take the reducing branch below.
  if (format == pf32bit)
    bmpAlphaToMask(colour, colour, *mask, threshold, false);
  else if (format == pf15bit || format == pf16bit || format == pfCustom)
    colour.SetPixelFormat(pf24bit);
  const bool masked = AnyMasked(*mask);
  const int bits = colour.BitsPerPixel();
  // Clears what an earlier use left in gif, so the result has a single frame.
  gif.Frames.clear();
  gif.GlobalColorMap.clear();
  gif.ScreenWidth = gif.ScreenHeight = 0;
  if (bits > 8) {
    TBitmap reduced;
    // A GIF palette holds 256 entries; asking for 255 keeps one free for transparency.
    ReduceColors(colour, reduced, false, false, nullptr, nullptr, masked ? 255 : 256, 0,
                 threshold);
    gif.AddFrame(reduced, masked ? mask.get() : nullptr);
  } else if (masked && bits == 8) {
    // At 8 bits the palette may be full, so an entry has to be freed for the transparent pixels,
    // and that is done on a copy.
    TBitmap copy;
    copy.Assign(&colour);
    int index = -1;
    bmpMakeTransparentIndex8(copy, *mask, index, clNone);
    gif.AddFrame(copy, mask.get());  // index 0 is the only one no opaque pixel uses
  } else {
    gif.AddFrame(colour, masked ? mask.get() : nullptr);
  }
}
