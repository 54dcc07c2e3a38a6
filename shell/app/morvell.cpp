// The program's entry point.
#include "base/Init.h"
#include "canvas/Init.h"
#include "document/Init.h"
#include "platform/Init.h"
#include "platform/System.h"
#include "raster/Init.h"
#include "shell/Init.h"
#include "shell/Main.h"

// Passes on the arguments first, then initialises the modules from platform up to shell before
// ProgramMain runs; its result becomes the exit code.
int main(int argc, char** argv) {
  SetProgramArguments(argc, argv);
  InitPlatform();
  InitBase();
  InitRaster();
  InitDocument();
  InitCanvas();
  InitShell();
  return ProgramMain(argc, argv);
}
