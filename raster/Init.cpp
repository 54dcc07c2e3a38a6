#include "raster/Init.h"

void InitRaster() {}
