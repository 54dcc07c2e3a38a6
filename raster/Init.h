// Start-up of the raster library.
#pragma once

void InitRaster();
