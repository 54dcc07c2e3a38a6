/*
 * InitCanvas has an empty body, so calling it changes nothing.
 */
#include "canvas/Init.h"

void InitCanvas() {}
