#include "document/Init.h"

#include "document/BitmapFix32.h"
#include "document/FileLoaders.h"
#include "document/IconFromBitmap.h"
#include "document/iconproject.h"
#include "platform/Graphics.h"

#include <memory>

namespace {
std::unique_ptr<TBitmap> scratch;
}

void InitDocument() {
  RegisterBitmapFix32Format();
  RegisterIconClipboardFormat();
  RegisterIconProjectFormat();
  RegisterDocumentFileLoaders();
  if (!scratch) scratch = std::make_unique<TBitmap>(1, 1, pf24bit);
}

TBitmap& DocumentScratchBitmap() {
  if (!scratch) scratch = std::make_unique<TBitmap>(1, 1, pf24bit);
  return *scratch;
}
