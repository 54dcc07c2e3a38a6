// Shared set-up of the fuzz targets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "document/AdvancedIcon.h"
#include "document/Init.h"
#include "platform/Exceptions.h"
#include "platform/Init.h"
#include "platform/PngImage.h"
#include "base/Init.h"
#include "raster/Init.h"

inline void FuzzInitOnce() {
  static bool done = [] {
    InitPlatform();
    InitBase();
    InitRaster();
    InitDocument();
    // Single inputs stay small: PNG data inside any file is refused from 1024 pixels a side,
    // and a file's images may take a few of those in all.
    TPNGImage::DefaultSideLimit = 1024;
    TAdvancedIcon::DecodeBudget = int64_t(16) << 20;
    return true;
  }();
  (void)done;
}

// Runs a reader; the exceptions of our own hierarchy are the expected answer to bad data.
template <typename F>
void FuzzRun(F&& reader) {
  try {
    reader();
  } catch (const Exception&) {
  }
}
