/*
 * Initialises the platform layer first and the GUI layer second.
 */
#include "platform/Init.h"
#include "platform/gui/Init.h"
#include "tests/common/TestSupport.h"

void TestInitLayers() {
  InitPlatform();
  InitPlatformGui();
}
