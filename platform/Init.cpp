/*
 * Registers the platform's picture classes by file extension, with the one JPEG class under both
 * jpg and jpeg, and SVG through its own registration function.
 */
#include "platform/Init.h"

#include "platform/GifImage.h"
#include "platform/JpegImage.h"
#include "platform/Picture.h"
#include "platform/PngImage.h"
#include "platform/Svg.h"

void InitPlatform() {
  RegisterFileFormat<TBitmap>("bmp", "Bitmap");
  RegisterFileFormat<TPNGImage>("png", "Portable Network Graphics");
  RegisterSvgFormat();
  RegisterFileFormat<TJPEGImage>("jpg", "JPEG Image File");
  RegisterFileFormat<TJPEGImage>("jpeg", "JPEG Image File");
  RegisterFileFormat<TGIFImage>("gif", "GIF Image");
}
