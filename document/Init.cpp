#include "document/Init.h"

#include "document/BitmapFix32.h"
#include "document/FileLoaders.h"
#include "document/IconFromBitmap.h"
#include "document/PaletteFileReaders.h"
#include "document/PictureLoaders.h"
#include "document/WBMPIMAGE.h"
#include "document/iconproject.h"
#include "document/psdimage.h"
#include "document/xpmimage.h"

void InitDocument() {
  RegisterBitmapFix32Format();
  RegisterIconClipboardFormat();
  RegisterIconProjectFormat();
  RegisterWbmpFormat();
  RegisterXpmFormats();
  RegisterPsdFormat();
  RegisterDocumentFileLoaders();
  RegisterPictureFileLoaders();
  InstallPaletteFileReaders();
}
