/*
 * Registers the document formats, file loaders and palette readers in one start-up call, and owns
 * one scratch bitmap that its callers share.
 */
#include "document/Init.h"

#include "document/AniCursorImage.h"
#include "document/BitmapFix32.h"
#include "document/CodecLoaders.h"
#include "document/FileLoaders.h"
#include "document/IconFromBitmap.h"
#include "document/iconproject.h"
#include "document/ImageImport.h"
#include "document/PaletteFileReaders.h"
#include "document/PictureLoaders.h"
#include "document/psdimage.h"
#include "document/ResourceLoaders.h"
#include "document/WBMPIMAGE.h"
#include "document/xpmimage.h"
#include "platform/Graphics.h"

#include <memory>

namespace {
std::unique_ptr<TBitmap> scratch;
}

void InitDocument() {
  RegisterBitmapFix32Format();
  RegisterIconClipboardFormat();
  RegisterIconProjectFormat();
  RegisterWbmpFormat();
  RegisterXpmFormats();
  RegisterPsdFormat();
  RegisterAniCursorFormat();
  RegisterDocumentFileLoaders();
  RegisterImageImportLoader();
  RegisterPictureFileLoaders();
  RegisterCodecFileLoaders();
  InstallPaletteFileReaders();
  RegisterResourceFileLoaders();
  // Made only when absent, so a reference handed out earlier stays valid.
  if (!scratch) scratch = std::make_unique<TBitmap>(1, 1, pf24bit);
}

TBitmap& DocumentScratchBitmap() {
  // Covers a call that comes before InitDocument. Callers get the same object, so a size or
  // picture left by one is seen by the next.
  if (!scratch) scratch = std::make_unique<TBitmap>(1, 1, pf24bit);
  return *scratch;
}
