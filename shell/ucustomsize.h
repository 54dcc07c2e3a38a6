// Width and height of the canvas's large grid cell.
#pragma once

#include <QDialog>

class QPushButton;
class QSpinBox;

class TfmCustomSize : public QDialog {
public:
  explicit TfmCustomSize(QWidget* owner);
  QSpinBox *edW, *edH;
  QPushButton *btOk, *btCancel;
};

// True on OK with the edits' values; a side may be 0.
bool AskCustomGridSize(int& width, int& height);
