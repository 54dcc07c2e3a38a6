#include "platform/Init.h"
#include "tests/common/TestSupport.h"

void TestInitLayers() { InitPlatform(); }
