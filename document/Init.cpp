#include "document/Init.h"

#include "document/IconFromBitmap.h"
#include "document/iconproject.h"

void InitDocument() {
  RegisterIconClipboardFormat();
  RegisterIconProjectFormat();
}
