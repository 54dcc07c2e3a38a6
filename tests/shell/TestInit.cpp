#include <QApplication>

#include <cstdlib>

#include "base/Init.h"
#include "canvas/Init.h"
#include "document/Init.h"
#include "platform/Init.h"
#include "platform/gui/Init.h"
#include "raster/Init.h"
#include "shell/Init.h"
#include "tests/common/TestSupport.h"

// Widgets need an application object for the whole run.
void TestInitLayers() {
  static int argc = 1;
  static char name[] = "test_shell";
  static char* argv[] = {name, nullptr};
  setenv("QT_QPA_PLATFORM", "offscreen", 0);  // discovery runs without the test environment
  // Kept to the end of the process: destroyed among the static objects it would clean up
  // caches and devices of Qt's that are already gone.
  static QApplication* app = new QApplication(argc, argv);
  (void)app;
  InitPlatform();
  InitPlatformGui();
  InitBase();
  InitRaster();
  InitDocument();
  InitCanvas();
  InitShell();
}
