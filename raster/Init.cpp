/*
 * InitRaster does its work by calling BlendTableInit and nothing else.
 */
#include "raster/Init.h"

#include "raster/BlendTable.h"

void InitRaster() { BlendTableInit(); }
