// Rotation, flips, rolls and the simple effects of the current image.
#include <QAction>

#include "canvas/icobox.h"
#include "shell/Main.h"
#include "shell/uIcon.h"
#include "shell/uiconorani.h"

namespace {
TfmIcon* CurrentIconWindow() { return dynamic_cast<TfmIcon*>(CurrentIconOrAni); }
}  // namespace

// "Right" turns clockwise, which the rotation counts as 270.
void TfmMain::aRotate90Execute() {
  if (CurrentIconOrAni) CurrentIconOrAni->RotateImage(270);
}
void TfmMain::aRotate270Execute() {
  if (CurrentIconOrAni) CurrentIconOrAni->RotateImage(90);
}
void TfmMain::aRotate180Execute() {
  if (CurrentIconOrAni) CurrentIconOrAni->RotateImage(180);
}

void TfmMain::aFlipHExecute() {
  if (TfmIcon* icon = CurrentIconWindow()) icon->FlipImage(true);
}
void TfmMain::aFlipVExecute() {
  if (TfmIcon* icon = CurrentIconWindow()) icon->FlipImage(false);
}

void TfmMain::aRollRExecute() {
  if (TfmIcon* icon = CurrentIconWindow()) icon->RollImage(1, 0);
}
void TfmMain::aRollLExecute() {
  if (TfmIcon* icon = CurrentIconWindow()) icon->RollImage(-1, 0);
}
void TfmMain::aRollUExecute() {
  if (TfmIcon* icon = CurrentIconWindow()) icon->RollImage(0, -1);
}
void TfmMain::aRollDExecute() {
  if (TfmIcon* icon = CurrentIconWindow()) icon->RollImage(0, 1);
}

void TfmMain::mnEffectsGrayscaleExecute() {
  if (CurrentIconOrAni) CurrentIconOrAni->Grayscale();
}

void TfmMain::UpdateImageActions() {
  const bool canvas = CurrentCanvas != nullptr && CurrentIconWindow() != nullptr;
  for (const char* name : {"aRotate90", "aRotate270", "aRotate180", "aFlipH", "aFlipV", "aRollR",
                           "aRollL", "aRollU", "aRollD", "mnEffectsGrayscale"})
    Action(name)->setEnabled(canvas);
}
