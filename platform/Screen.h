// The screen as the program sees it: its size, its colour depth and the colour of one pixel.
// The desktop's screen is installed by platform_gui; without it a fixed 24-bit 1024 x 768
// black screen answers, which is what headless code and tests see.
#pragma once

#include "platform/Types.h"

class IScreen {
public:
  virtual ~IScreen() = default;
  virtual TRect Bounds() = 0;
  virtual int BitsPerPixel() = 0;
  // The colour of a pixel of the screen; black outside it.
  virtual TColor Pixel(const TPoint& point) = 0;
};

// Installs the screen (not owned; nullptr restores the fixed one).
void SetScreen(IScreen* screen);
IScreen& Screen();
