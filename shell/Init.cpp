#include "shell/Init.h"

void InitShell() {}
