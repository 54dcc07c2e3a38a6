// Whole-image operations of the image window: the canvas does the work (on the floating
// selection while the frame is active), the window refreshes its list and preview.
#include "canvas/icobox.h"
#include "shell/uIcon.h"

void TfmIcon::RotateImage(int angle) {
  box->Rotate(angle);
  RefreshImageList(-1);
}

void TfmIcon::FlipImage(bool horizontal) {
  if (horizontal)
    box->FlipHorizontal();
  else
    box->FlipVertical();
  RefreshImageList(-1);
}

void TfmIcon::RollImage(int dx, int dy) {
  box->Roll(dx, dy);
  RefreshImageList(-1);
}

void TfmIcon::Grayscale() {
  box->Grayscale();
  RefreshImageList(-1);
}
