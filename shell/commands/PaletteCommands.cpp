// The Palette menu: the predefined palettes, palette files, and when they are enabled.
#include <QAction>
#include <QMenu>

#include "canvas/palview.h"
#include "canvas/qpalopd.h"
#include "document/subIcon.h"
#include "raster/Palettes.h"
#include "shell/Main.h"
#include "shell/ShellHelpers.h"
#include "shell/UiServices.h"
#include "shell/dmu.h"
#include "shell/uIcon.h"
#include "shell/uiconorani.h"

namespace {

// Both casts accept a null pointer and give null back, so a missing document and one of another
// kind look the same to the callers, which need a single test.
TPalPanel* CurrentPalPanel() {
  auto* doc = dynamic_cast<TfmIconOrAni*>(CurrentIcon);
  return doc ? doc->PalPanel : nullptr;
}

// The depth of the image on the canvas; 0 without one.
int CanvasImageBits() {
  // The canvas, the image window and its image are tested separately; if one is missing the depth
  // is 0, which makes every comparison in UpdatePaletteActions false.
  auto* icon = dynamic_cast<TfmIcon*>(CurrentIcon);
  if (!fmMain || !fmMain->CurrentCanvas || !icon || !icon->CurrentImage) return 0;
  return icon->CurrentImage->GetBitsPerPixel();
}

// lastIndex is the index of the final entry, not a count: the web table passes 215 for its 216
// colours. A table that changes length needs its number changed with it.
void LoadTable(const uint32_t* table, int lastIndex) {
  if (TPalPanel* panel = CurrentPalPanel()) panel->LoadBuiltInPalette(table, lastIndex);
}

}  // namespace

void TfmMain::mnPalDefExecute() {
  if (TPalPanel* panel = CurrentPalPanel()) panel->LoadDefaultPalette();
}
void TfmMain::mnPalSysExecute() {
  if (TPalPanel* panel = CurrentPalPanel()) panel->LoadSystemPalette();
}
void TfmMain::mnPalWindowsExecute() { LoadTable(kWindowsPaletteRgb.data(), 255); }
void TfmMain::mnPalWindowsXPExecute() { LoadTable(kWindowsXPPaletteRgb.data(), 46); }
void TfmMain::mnPalMacOSExecute() { LoadTable(kMacOSPaletteRgb.data(), 255); }
void TfmMain::mnPalWebExecute() { LoadTable(kWebPaletteRgb.data(), 215); }
void TfmMain::mnPalBlackBodyExecute() { LoadTable(kBlackBodyPaletteRgb.data(), 255); }
void TfmMain::mnPalSpectrumExecute() { LoadTable(kSpectrumPaletteRgb.data(), 255); }
void TfmMain::mnPalGrayScaleExecute() {
  if (TPalPanel* panel = CurrentPalPanel()) panel->LoadGrayscale();
}

// The dialog is built on the first use of this command. The panel is looked up after the dialog
// closes, so the file goes to the window that is current then.
void TfmMain::aPalOpenExecute() {
  TOpenPalDialog& dialog = *dm->OpenPaletteDialog;
  if (!RunFileDialog(dialog, false)) return;
  if (CurrentIconOrAni && CurrentIconOrAni->PalPanel)
    CurrentIconOrAni->PalPanel->LoadFromFile(dialog.DialogFile);
}

// Unlike opening, saving needs the panel's colours, so the command returns before a dialog appears
// when there is no panel.
void TfmMain::aPalSaveExecute() {
  TPalPanel* panel = CurrentPalPanel();
  if (!panel) return;
  TSavePalDialog& dialog = *dm->SavePaletteDialog;
  if (!RunFileDialog(dialog, true)) return;
  // The chosen filter's extension replaces the typed one; it selects the writer.
  panel->SaveToFile(PaletteSaveName(dialog));
}

// The depth decides what is enabled. At 1 bit the menu is off, though saving stays on; at 4 bits
// the menu opens but the predefined palettes are off; at 8 bits they are on too. With no image,
// bits is 0 and everything here is off.
void TfmMain::UpdatePaletteActions() {
  const int bits = CanvasImageBits();
  if (QMenu* palette = findChild<QMenu*>("mnPalette")) palette->menuAction()->setEnabled(bits > 1);
  Action("aPalSave")->setEnabled(bits > 0);
  for (const char* name : {"mnPalSys", "mnPalWindows", "mnPalWindowsXP", "mnPalMacOS", "mnPalWeb",
                           "mnPalBlackBody", "mnPalSpectrum", "mnPalGrayScale"})
    Action(name)->setEnabled(bits > 4);
}
