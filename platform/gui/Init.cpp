#include "platform/gui/Init.h"

void InitPlatformGui() {}
