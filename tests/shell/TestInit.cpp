#include <QApplication>

#include <cstdlib>
#include <gtest/gtest.h>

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
  // Freed when the tests are done, before the exit handlers free Qt's own statics (freeing it
  // after them crashes in its clean-up routines once a print preview has run).
  static QApplication* app = new QApplication(argc, argv);
  struct TFreeApplication : ::testing::Environment {
    void TearDown() override {
      delete app;
      app = nullptr;
    }
  };
  ::testing::AddGlobalTestEnvironment(new TFreeApplication);
  InitPlatform();
  InitPlatformGui();
  InitBase();
  InitRaster();
  InitDocument();
  InitCanvas();
  InitShell();
}
