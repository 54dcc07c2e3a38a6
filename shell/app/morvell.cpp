// The program's entry point.
#include <cstdio>

#include "base/Init.h"
#include "canvas/Init.h"
#include "document/Init.h"
#include "platform/Init.h"
#include "platform/System.h"
#include "raster/Init.h"
#include "shell/Init.h"

int main(int argc, char** argv) {
  SetProgramArguments(argc, argv);
  InitPlatform();
  InitBase();
  InitRaster();
  InitDocument();
  InitCanvas();
  InitShell();
  std::puts("Tessaly: the main window is not built yet.");
  return 0;
}
