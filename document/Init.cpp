#include "document/Init.h"

void InitDocument() {}
