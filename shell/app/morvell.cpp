// The program's entry point.
#include <cstdio>

#include "base/Init.h"
#include "canvas/Init.h"
#include "document/Init.h"
#include "platform/Init.h"
#include "raster/Init.h"
#include "shell/Init.h"

int main() {
  InitPlatform();
  InitBase();
  InitRaster();
  InitDocument();
  InitCanvas();
  InitShell();
  std::puts("Tessaly: the main window is not built yet.");
  return 0;
}
