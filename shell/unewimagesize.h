// The size and resample filter for a picture too large to be added at its own size, with the
// answer a batch of files shares; the program-wide question about sizes above 256 pixels.
#pragma once

#include <QDialog>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class TRadioGroup;

// The batch answer: set by "All", then every further picture takes it without a dialog.
struct TSizeAnswer {
  bool ApplyToAll = false;
  int Height = 0;
  int Width = 0;  // 0: each picture keeps its own size
  bool Proportions = false;
  int Filter = 0;
  void Clear() { *this = TSizeAnswer{}; }
};
extern TSizeAnswer SizeAnswer;

// Whether sizes above 256 by 256 are questioned (true at start, for the program's run).
extern bool Warn256;
// The question about sizes above 256 pixels; true to go on.
bool ConfirmAbove256();

class TfmNewImageSize : public QDialog {
public:
  explicit TfmNewImageSize(QWidget* owner);

  QLabel *lbSource, *lbsourcesize;
  TRadioGroup* rgSize;
  QCheckBox* cbSquare;
  QLabel *lbWidth, *lbHeight;
  QSpinBox *edWidth, *edHeight;
  QCheckBox* cbProportions;
  QLabel* lbResample;
  QComboBox* cbResample;
  QPushButton *btAll, *btOk, *btCancel;

  int ResultHeight = 0, ResultWidth = 0;  // the source size on entry, the answer after OK
  bool AllPressed = false;
  bool Proportions = true;

  int GetResampleFilter(int oldWidth, int oldHeight, int newWidth, int newHeight) const;
  // Settings of section "NewImageResize", the source size and the enabling.
  void FormActivate();
  void rgSizeClick();
  // OK and All: the results and the settings; false (the dialog stays open) when the user
  // keeps away from a size above 256 pixels.
  bool FormCloseQuery();
  void done(int result) override;

private:
  void cbSquareClick();
  void EditChanged(QSpinBox* changed, QSpinBox* other);
  void UpdateEnabling();
  int sourceWidth_ = 0, sourceHeight_ = 0;
  bool loading_ = false;
};

// Size for a picture of width by height: from the batch answer when it applies to all, else
// from the dialog (caption "Add Image" unless one is given). True on OK; width, height,
// proportions and filter (0 to 8) are then the answer.
bool AskNewImageSize(const std::string& caption, int& width, int& height, bool& proportions,
                     TSizeAnswer& answer, int& filter);
