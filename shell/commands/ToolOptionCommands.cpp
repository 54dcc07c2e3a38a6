// The drawing options of the Tools menu: pixel style, image transparency, paint over,
// resampling, channel locks and smooth lines.
#include <QAction>
#include <string>

#include "canvas/icobox.h"
#include "platform/Graphics.h"
#include "shell/Config.h"
#include "shell/Main.h"
#include "shell/uIcon.h"
#include "shell/uiconorani.h"

namespace {

// The pixel-style items in the order of their styles.
const char* const PixelStyles[] = {"mnFillEveryPixel", "mnFillOtherpixel", "mnFillEvenpixel",
                                   "mnFillOddpixel", "mnFillOtherHPixel", "mnFillOtherVPixel"};
// The filter number given to the canvas when smoothing is on. 0 is the off value, and
// UpdateToolOptionActions shows any other number as ticked.
constexpr uint8_t SmoothFilter = 6;

// False without a canvas or an image, so callers can pass CurrentCanvas unchecked.
bool Is32Bit(const TibDrawBox* c) {
  return c && c->GetImage() && c->GetImage()->PixelFormat() == pf32bit;
}

}  // namespace

// The position in PixelStyles is the style number itself, so reordering that array changes what
// the items do. Each lambda keeps its own copy of style, because the loop variable is gone when
// the item is clicked.
void TfmMain::ConnectPixelStyleActions() {
  for (int style = 0; style < int(std::size(PixelStyles)); ++style) {
    QAction* action = Action(PixelStyles[style]);
    action->setProperty("hasHandler", true);
    connect(action, &QAction::triggered, this, [this, style] {
      // The window is looked up at the click, not when connecting. An image window handles the
      // style itself; for other windows the number is stored directly in the canvas.
      if (auto* icon = dynamic_cast<TfmIcon*>(CurrentIconOrAni))
        icon->pmPixelStyleEvenClick(style);
      else if (CurrentCanvas)
        CurrentCanvas->PixelStyle = uint8_t(style);
    });
  }
  // The gradient items of the same submenu go to the image window.
  for (const char* name : {"mnGradientFill", "mnSelectGradientFill"}) {
    QAction* action = Action(name);
    action->setProperty("hasHandler", true);
    // Wrapped in std::string to compare the text; two const char pointers would compare addresses.
    const bool toggle = name == std::string("mnGradientFill");
    connect(action, &QAction::triggered, this, [toggle] {
      auto* icon = dynamic_cast<TfmIcon*>(CurrentIconOrAni);
      if (!icon) return;
      if (toggle)
        icon->ToggleGradientFill();
      else
        icon->SelectGradientFill();
    });
  }
}

// Off, on and blend are one choice held in two flags: off clears both, on sets ImageTrans, blend
// sets ATransparency. Each of the three commands writes both flags, so the two are not set
// together here. The settings come before the canvas test and are therefore kept even with no
// canvas open.
void TfmMain::aDrawTrOffExecute() {
  Cfg().ImageTrans = false;
  Cfg().ATransparency = false;
  if (!CurrentCanvas) return;
  CurrentCanvas->SetImageTransparency(false);
  CurrentCanvas->SetBlendImages(false);
}

void TfmMain::aDrawTrOnExecute() {
  Cfg().ImageTrans = true;
  Cfg().ATransparency = false;
  if (!CurrentCanvas) return;
  CurrentCanvas->SetImageTransparency(true);
  CurrentCanvas->SetBlendImages(false);
}

void TfmMain::aDrawTrBlendExecute() {
  Cfg().ImageTrans = false;
  Cfg().ATransparency = true;
  if (!CurrentCanvas) return;
  CurrentCanvas->SetImageTransparency(false);
  CurrentCanvas->SetBlendImages(true);
}

void TfmMain::aDrawBlendPixelsExecute() {
  if (CurrentCanvas) CurrentCanvas->PaintOver = Action("aDrawBlendPixels")->isChecked();
}

void TfmMain::aDrawSmoothExecute() {
  Cfg().BoxSmoothResample = Action("aDrawSmooth")->isChecked();
  // Ticked gives filter 6, unticked gives 0.
  if (CurrentCanvas) CurrentCanvas->SetResampleFilter(Cfg().BoxSmoothResample ? SmoothFilter : 0);
}

void TfmMain::aLockRGBExecute() {
  if (CurrentCanvas) CurrentCanvas->SetLockRGB(Action("aLockRGB")->isChecked());
}

void TfmMain::aLockAlphaExecute() {
  if (CurrentCanvas) CurrentCanvas->SetLockAlpha(Action("aLockAlpha")->isChecked());
}

// Flips the canvas's own state instead of reading the action; UpdateToolOptionActions later sets
// the tick from SmoothLines.
void TfmMain::aAntiAliasExecute() {
  if (CurrentCanvas) CurrentCanvas->SmoothLines = !CurrentCanvas->SmoothLines;
}

// Copies the canvas's state to the menu. Setting a tick from code emits toggled but not triggered,
// so the pixel-style handlers connected above do not run from here.
void TfmMain::UpdateToolOptionActions() {
  TibDrawBox* c = CurrentCanvas;
  const bool is32 = Is32Bit(c);
  for (int style = 0; style < int(std::size(PixelStyles)); ++style) {
    QAction* action = Action(PixelStyles[style]);
    action->setEnabled(c != nullptr);
    if (c && c->PixelStyle == style && !action->isChecked()) action->setChecked(true);
  }
  for (const char* name : {"aDrawTrOff", "aDrawTrOn", "aDrawSmooth"})
    Action(name)->setEnabled(c != nullptr);
  Action("aDrawTrBlend")->setEnabled(CurrentIconOrAni != nullptr);
  if (c) {
    // Blending is tested first, so it is the mode shown if both canvas flags should be set.
    if (c->BlendImages)
      Action("aDrawTrBlend")->setChecked(true);
    else if (c->ImageTransparency)
      Action("aDrawTrOn")->setChecked(true);
    else
      Action("aDrawTrOff")->setChecked(true);
  }
  // These four need a 32-bit image; is32 is also false without a canvas, which disables them then.
  for (const char* name : {"aDrawBlendPixels", "aLockRGB", "aLockAlpha", "aAntiAlias"})
    Action(name)->setEnabled(is32);
  // The test of c comes first in each of these, so without a canvas the ticks are cleared and no
  // null pointer is read.
  Action("aDrawBlendPixels")->setChecked(c && c->PaintOver);
  Action("aDrawSmooth")->setChecked(c && c->ResampleFilter != 0);
  Action("aLockRGB")->setChecked(c && c->LockRGB);
  Action("aLockAlpha")->setChecked(c && c->LockAlpha);
  Action("aAntiAlias")->setChecked(c && c->SmoothLines);
  Action("mnGradientFill")->setEnabled(c != nullptr);
  Action("mnSelectGradientFill")->setEnabled(c != nullptr);
  Action("mnGradientFill")->setChecked(c && c->UseGradient);
}
