// Shared set-up of the fuzz targets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "document/Init.h"
#include "platform/Exceptions.h"
#include "platform/Init.h"
#include "base/Init.h"
#include "raster/Init.h"

inline void FuzzInitOnce() {
  static bool done = [] {
    InitPlatform();
    InitBase();
    InitRaster();
    InitDocument();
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
