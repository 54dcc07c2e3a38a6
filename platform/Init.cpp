#include "platform/Init.h"

#include "platform/Picture.h"
#include "platform/PngImage.h"
#include "platform/Svg.h"

void InitPlatform() {
  RegisterFileFormat<TBitmap>("bmp", "Bitmap");
  RegisterFileFormat<TPNGImage>("png", "Portable Network Graphics");
  RegisterSvgFormat();
}
