// Rotation, flips, rolls, conversion, canvas size and the effects of the current image.
#include <QAction>

#include "canvas/icobox.h"
#include "platform/Graphics.h"
#include "shell/Main.h"
#include "shell/uIcon.h"
#include "shell/uiconorani.h"

namespace {
// Null when nothing is current or the current window is not a TfmIcon, so flips and rolls then do
// nothing.
TfmIcon* CurrentIconWindow() { return dynamic_cast<TfmIcon*>(CurrentIconOrAni); }
}  // namespace

// "Right" turns clockwise, which the rotation counts as 270.
void TfmMain::aRotate90Execute() {
  if (CurrentIconOrAni) CurrentIconOrAni->RotateImage(270);
}
void TfmMain::aRotate270Execute() {
  // A left turn: 270 degrees clockwise is 90 in the rotation's own counting.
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
  // The arguments are the steps across and down, so right is (1, 0) and up is (0, -1).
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

void TfmMain::aDrawConvertExecute() {
  // Conversion starts from CurrentIcon, unlike the other commands here, which use
  // CurrentIconOrAni.
  if (TfmIcon* icon = dynamic_cast<TfmIcon*>(CurrentIcon)) icon->ConvertImageFormat();
}
void TfmMain::mnToolsCanvasSizeExecute() {
  if (CurrentIconOrAni) CurrentIconOrAni->ChangeCanvasSize();
}
void TfmMain::mnEffectsStrokeExecute() {
  if (CurrentIconOrAni) CurrentIconOrAni->Stroke();
}
void TfmMain::mnEffectsHotImageExecute() {
  if (CurrentIconOrAni) CurrentIconOrAni->HotImage();
}
void TfmMain::mnEffectsDisabledImageExecute() {
  if (CurrentIconOrAni) CurrentIconOrAni->DisabledImage();
}
void TfmMain::mnEffectsMergeBCExecute() {
  if (CurrentIconOrAni) CurrentIconOrAni->MergeWithBackground();
}
void TfmMain::mnEffectsClearMaskExecute() {
  if (CurrentIconOrAni) CurrentIconOrAni->ClearMask();
}

// Brings the image commands in line with the current window. Every action named here must exist,
// since the result of Action is used unchecked.
void TfmMain::UpdateImageActions() {
  // Both a canvas and an icon window are needed, so rotation is disabled for other documents
  // although its handlers would accept them.
  const bool canvas = CurrentCanvas != nullptr && CurrentIconWindow() != nullptr;
  for (const char* name : {"aRotate90", "aRotate270", "aRotate180", "aFlipH", "aFlipV", "aRollR",
                           "aRollL", "aRollU", "aRollD", "mnEffectsGrayscale",
                           "mnEffectsClearMask"})
    Action(name)->setEnabled(canvas);
  // Conversion and canvas size do not apply in layer mode, where they are hidden as well as
  // disabled.
  const bool formats = CurrentIconOrAni != nullptr && !CurrentIconOrAni->LayerMode;
  Action("aDrawConvert")->setEnabled(formats);
  Action("aDrawConvert")->setVisible(formats);
  Action("mnToolsCanvasSize")->setEnabled(formats);
  Action("mnToolsCanvasSize")->setVisible(formats);
  // These two values mark transparent and inverted pixels and are not colours to paint with.
  const auto pseudo = [](int32_t c) { return c == ColorTransparent || c == ColorInverted; };
  // Without a usable canvas the image stays null and is32 is false, so the tests below do not
  // touch CurrentCanvas.
  const TBitmap* image = canvas ? CurrentCanvas->GetImage() : nullptr;
  const bool is32 = image && image->PixelFormat() == pf32bit;
  Action("mnEffectsStroke")->setEnabled(canvas && !pseudo(CurrentCanvas->ColorA));
  // A 32-bit image can be merged whatever ColorB is; at other depths a transparent or inverted
  // ColorB disables the command.
  Action("mnEffectsMergeBC")->setEnabled(canvas && (is32 || !pseudo(CurrentCanvas->ColorB)));
  // These stay enabled without a document; their handlers check for one themselves.
  Action("mnEffectsHotImage")->setEnabled(true);
  Action("mnEffectsDisabledImage")->setEnabled(true);
}
