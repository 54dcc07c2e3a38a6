#include "platform/Init.h"

void InitPlatform() {}
