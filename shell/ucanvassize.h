// The new canvas size and where the old picture lies in it.
#pragma once

#include <QDialog>
#include <array>

class QLabel;
class QPushButton;
class QSpinBox;
class TImageButton;

class TfmCanvasSize : public QDialog {
public:
  explicit TfmCanvasSize(QWidget* owner);

  QLabel *lbWidth0, *lbHeight0;
  QSpinBox *edWidth, *edHeight;
  // Row by row: btLT, btCT, btRT / btLC, btCC, btRC / btLB, btCB, btRB.
  std::array<TImageButton*, 9> Anchors{};
  QPushButton *btOk, *btCancel;

  int NewHeight = 0, NewWidth = 0;
  char VAnchor = 'T';  // 'T', 'C' or 'B'
  char HAnchor = 'L';  // 'L', 'C' or 'R'

  // The edits and the pressed anchor from the fields.
  void FormActivate();
  // The pressed anchor white, the others button face.
  void PaintAnchors();
  // OK: the results; false (the dialog stays open) when the user keeps away from a size above
  // 256 pixels.
  bool FormCloseQuery();
  void done(int result) override;
};

// New width and height of the canvas and the anchors of the old picture; true on OK.
bool AskCanvasSize(int& width, int& height, char& hAnchor, char& vAnchor);
