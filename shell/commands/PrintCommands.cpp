// The Print and Printer Setup commands of the File menu.
#include <QAction>

#include "document/subIcon.h"
#include "platform/Graphics.h"
#include "shell/Config.h"
#include "shell/Main.h"
#include "shell/uIcon.h"
#include "shell/uprint.h"

namespace {
TfmIcon* CurrentIconWindow() { return dynamic_cast<TfmIcon*>(CurrentIconOrAni); }
}  // namespace

// Made on first use and kept by the main window, so printing and page setup work on one and the
// same view.
TPrintView& TfmMain::GetPrintView() {
  if (!PrintView) PrintView = std::make_unique<TPrintView>();
  return *PrintView;
}

// Paints straight to the given printer with no preview. False means there was no image and nothing
// was painted.
bool TfmMain::PrintCurrentImage(QPrinter& printer) {
  TfmIcon* icon = CurrentIconWindow();
  if (!icon || !icon->CurrentImage) return false;
  PaintPrintBitmap(printer, *MakePrintBitmap(*icon->CurrentImage));
  return true;
}

void TfmMain::aFilePrintExecute() {
  TfmIcon* icon = CurrentIconWindow();
  if (!icon || !icon->CurrentImage) return;
  TPrintView& view = GetPrintView();
  // The bitmap is made anew for each command and set before the preview runs, so the preview
  // starts with the image as it is now.
  view.SetBitmap(MakePrintBitmap(*icon->CurrentImage));
  view.RunPreview(this, GetConfigPath());
}

void TfmMain::aFilePrinterSetupExecute() { GetPrintView().RunPageSetup(this, GetConfigPath()); }

void TfmMain::UpdateFileActions() {
  // This tests just for a window; aFilePrintExecute itself checks the window's kind and its image.
  Action("aFilePrint")->setEnabled(CurrentIconOrAni != nullptr);
  Action("aFilePrinterSetup")->setEnabled(true);
}
