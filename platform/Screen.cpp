/*
 * Keeps one process-wide pointer to the screen in use, which starts at a built-in fixed screen and
 * is never null.
 */
#include "platform/Screen.h"

namespace {

class FixedScreen : public IScreen {
public:
  TRect Bounds() override { return Rect(0, 0, 1024, 768); }
  int BitsPerPixel() override { return 24; }
  TColor Pixel(const TPoint&) override { return 0; }
};

FixedScreen fixedScreen;
IScreen* current = &fixedScreen;

}  // namespace

void SetScreen(IScreen* screen) { current = screen ? screen : &fixedScreen; }

IScreen& Screen() { return *current; }
