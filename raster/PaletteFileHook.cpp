/*
 * Keeps the one installed set of readers in a function-local static, built on first use.
 */
#include "raster/PaletteFileHook.h"

namespace {

TPaletteFileHook& Installed() {
  static TPaletteFileHook hook;
  return hook;
}

}  // namespace

void SetPaletteFileHook(const TPaletteFileHook& hook) { Installed() = hook; }

const TPaletteFileHook& GetPaletteFileHook() { return Installed(); }
