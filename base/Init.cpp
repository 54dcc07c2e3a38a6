/*
 * The start-up function has an empty body and changes nothing.
 */
#include "base/Init.h"

void InitBase() {}
