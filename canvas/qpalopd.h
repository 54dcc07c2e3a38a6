// Open and save dialogs for palettes: the preview pane of the picture dialogs showing the
// palette of palette files and of images that carry one as swatches with the number of
// colours; other pictures are shown as pictures. There is no icon grid.
#pragma once

#include "canvas/qiclopd.h"

class TListLongint;

// The palette as swatches in a picture of width x height.
QImage DrawPaletteSwatches(const TListLongint& colors, int width = 152, int height = 194);

class TOpenPalDialog : public TPreviewFileDialog {
public:
  explicit TOpenPalDialog(QWidget* owner = nullptr, bool save = false);
  void PreviewFile(const std::string& path) override;
  // Whether a file of that kind and name is previewed as a palette.
  static bool ShowsPalette(int kind, const std::string& path);

  QImage PreviewWindowImage() override;

  int ColorCount = 0;
};

// The save dialog asks before it overwrites a file.
class TSavePalDialog : public TOpenPalDialog {
public:
  explicit TSavePalDialog(QWidget* owner = nullptr) : TOpenPalDialog(owner, true) {
    ConfirmOverwrite = true;
  }
};
