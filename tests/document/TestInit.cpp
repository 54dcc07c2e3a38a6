/*
 * Brings up the platform, base, raster and document layers, in that order.
 */
#include "base/Init.h"
#include "document/Init.h"
#include "platform/Init.h"
#include "raster/Init.h"
#include "tests/common/TestSupport.h"

void TestInitLayers() {
  InitPlatform();
  InitBase();
  InitRaster();
  InitDocument();
}
