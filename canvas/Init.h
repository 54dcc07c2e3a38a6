// Start-up of the canvas library.
#pragma once

void InitCanvas();
