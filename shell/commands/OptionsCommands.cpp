// The Options command of the View menu.
#include "shell/Config.h"
#include "shell/Main.h"
#include "shell/ucfg.h"

void TfmMain::mnOptionsExecute() {
  const TConfig before = Cfg();
  if (!ShowOptions(0)) return;
  const TConfig& after = Cfg();
  if (after.OldBI != before.OldBI || after.CustomToolbar != before.CustomToolbar ||
      after.FileCustomToolbar != before.FileCustomToolbar)
    LoadToolbarImages(true);
  // The open image windows take the new colours when they exist.
  ApplyMenuImages();
}
