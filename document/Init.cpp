#include "document/Init.h"

#include "document/BitmapFix32.h"
#include "document/FileLoaders.h"
#include "document/IconFromBitmap.h"
#include "document/ImageImport.h"
#include "document/iconproject.h"

void InitDocument() {
  RegisterBitmapFix32Format();
  RegisterIconClipboardFormat();
  RegisterIconProjectFormat();
  RegisterDocumentFileLoaders();
  RegisterImageImportLoader();
}
