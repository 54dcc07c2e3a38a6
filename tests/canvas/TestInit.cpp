#include <QApplication>
#include <QInputDevice>

#include <cstdlib>
#include "base/Init.h"
#include "canvas/Init.h"
#include "document/Init.h"
#include "platform/Init.h"
#include "platform/gui/Init.h"
#include "raster/Init.h"
#include "tests/common/TestSupport.h"
// Widgets need an application object for the whole run.
void TestInitLayers() {
  static int argc = 1;
  static char name[] = "test_canvas";
  static char* argv[] = {name, nullptr};
  setenv("QT_QPA_PLATFORM", "offscreen", 0);  // discovery runs without the test environment
  // Qt's device list is made before the application, so that it is still there when the
  // application (a static, ended at exit) frees a device Qt made for an event without one.
  QInputDevice::devices();
  static QApplication app(argc, argv);
  InitPlatform();
  InitPlatformGui();
  InitBase();
  InitRaster();
  InitDocument();
  InitCanvas();
}
