#include "document/Init.h"

#include "document/BitmapFix32.h"
#include "document/FileLoaders.h"
#include "document/IconFromBitmap.h"
#include "document/PictureLoaders.h"
#include "document/iconproject.h"

void InitDocument() {
  RegisterBitmapFix32Format();
  RegisterIconClipboardFormat();
  RegisterIconProjectFormat();
  RegisterDocumentFileLoaders();
  RegisterPictureFileLoaders();
}
