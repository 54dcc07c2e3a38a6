// The image-I/O layer between the program's bitmaps and the picture codecs: loading any picture
// file the codecs read (TGA, TIFF, JPEG, JPEG 2000, PNG, BMP, GIF) as 24-bit colour with an
// optional alpha channel, saving by extension, and the sharpen and contrast effects.
#pragma once

#include <string>

class TBitmap;
class TBitmapFix32;

// The picture in the file, found by its content (files with no signature are read as TGA):
// pf24bit or pf32bit (alpha 0 everywhere reads as opaque), or pf1bit for 1-bit TIFF pages.
// Raises the codec's error.
void LoadPackPicture(const std::string& fileName, TBitmap& bitmap);

// Any file the codecs read -> a colour bitmap and a mask, split as a PNG of the picture is
// (SplitToColorAndMask: true-colour pictures keep their alpha and only alpha 0 is masked; the
// threshold serves 1-bit pictures).
void LoadFileToBitmapsViaImageEn(const std::string& fileName, int threshold, TBitmapFix32& color,
                                 TBitmap* mask);
// Any file the codecs read -> a 24- or 32-bit bitmap with alpha (1-bit pictures become
// 24-bit black and white).
void LoadFileToBitmap32ViaImageEn(const std::string& fileName, TBitmapFix32& bitmap);
// Writes the bitmap in the format of the file's extension: tga (pf32bit with 4 samples of 8
// bits, palette formats as 8-bit colour-mapped, others 24-bit), tif and tiff. Other extensions
// raise EInvalidGraphic "Unknown picture file extension (.%s)".
void SaveBitmapViaImageEn(const TBitmap& bitmap, const std::string& fileName);

// amount > 0: SharpenBitmap(bitmap, amount, 4); otherwise count > 0 softens count times. Either
// way a 32-bit bitmap's mask is then rebuilt from its alpha (white below the threshold).
void SmoothOrSharpenBitmap(TBitmap& bitmap, TBitmap* mask, int count, int threshold, int amount);
// Contrast around the channel means (when contrast is non-zero), then brightness percent; the
// colour under white mask pixels of a non-32-bit bitmap becomes black (inverted pixels kept).
void AdjustBitmapContrast(TBitmap& bitmap, TBitmap* mask, int brightness, int contrast);
// The sharpen filter over the whole bitmap; 32-bit bitmaps keep their alpha handling: all
// alpha 0 unchanged, all 255 joined opaque, mixed alpha sharpened too.
void SharpenBitmap(TBitmap& bitmap, int amount, int neighbourhood);
