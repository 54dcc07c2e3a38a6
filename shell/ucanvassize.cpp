/*
 * Asks for a new canvas size and for the place of the old picture in it. AskCanvasSize copies its
 * arguments into the dialog's fields, FormActivate carries them to the controls, and on OK done
 * calls FormCloseQuery, which reads the controls back into the fields. The caller's variables are
 * written only after the dialog has been accepted.
 */
#include "shell/ucanvassize.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <string>

#include "canvas/ImageButton.h"
#include "shell/DialogControls.h"
#include "shell/Main.h"
#include "shell/Messages.h"
#include "shell/UiServices.h"
#include "shell/unewimagesize.h"

namespace {

// The position of a letter is its column or row in the anchor grid, and the same letters make up
// the button names and the HAnchor and VAnchor values.
const char* const Columns = "LCR";
const char* const Rows = "TCB";

// An unknown letter counts as the first, which is left or top.
int Position(const char* letters, char letter) {
  for (int i = 0; i < 3; ++i)
    if (letters[i] == letter) return i;
  return 0;
}

}  // namespace

TfmCanvasSize::TfmCanvasSize(QWidget* owner) : QDialog(owner) {
  setObjectName("fmCanvasSize");
  setWindowTitle("Canvas Size");
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

  auto* current = new QGroupBox("Current size", this);
  lbWidth0 = new QLabel(current);
  lbWidth0->setObjectName("lbWidth0");
  lbHeight0 = new QLabel(current);
  lbHeight0->setObjectName("lbHeight0");
  auto* currentGrid = new QGridLayout(current);
  currentGrid->addWidget(new QLabel("Width:", current), 0, 0);
  currentGrid->addWidget(lbWidth0, 0, 1);
  currentGrid->addWidget(new QLabel("Height:", current), 1, 0);
  currentGrid->addWidget(lbHeight0, 1, 1);

  // A side of 0 would leave an image without pixels, which no icon entry can hold.
  auto* fresh = new QGroupBox("New size", this);
  edWidth = MakeSpinEdit(fresh, "edWidth", 1, 3000);
  edHeight = MakeSpinEdit(fresh, "edHeight", 1, 3000);
  auto* freshGrid = new QGridLayout(fresh);
  auto* lbWidth = new QLabel("&Width:", fresh);
  lbWidth->setBuddy(edWidth);
  auto* lbHeight = new QLabel("&Height:", fresh);
  lbHeight->setBuddy(edHeight);
  freshGrid->addWidget(lbWidth, 0, 0);
  freshGrid->addWidget(edWidth, 0, 1);
  freshGrid->addWidget(lbHeight, 1, 0);
  freshGrid->addWidget(edHeight, 1, 1);

  auto* placement = new QLabel("Placement:", this);
  auto* anchorGrid = new QGridLayout;
  anchorGrid->setSpacing(1);
  for (int i = 0; i < 9; ++i) {
    auto* button = new TImageButton(this);
    // i runs row by row, so i % 3 is the column and i / 3 the row: i = 5 gives 'R' and 'C', hence
    // btRC.
    const std::string name = std::string("bt") + Columns[i % 3] + Rows[i / 3];
    button->setObjectName(QString::fromStdString(name));
    button->SetDrawStyle(ibdsColored);
    button->SetGroupIndex(1);
    button->setFixedSize(22, 22);
    button->OnClick = [this] { PaintAnchors(); };
    anchorGrid->addWidget(button, i / 3, i % 3);
    Anchors[static_cast<size_t>(i)] = button;
  }
  Anchors[0]->SetDown(true);

  MakeOkCancel(this, btOk, btCancel);

  auto* groups = new QVBoxLayout;
  groups->addWidget(current);
  groups->addWidget(fresh);
  auto* anchors = new QVBoxLayout;
  anchors->addWidget(placement);
  anchors->addLayout(anchorGrid);
  anchors->addStretch();
  auto* top = new QHBoxLayout;
  top->addLayout(groups, 1);
  top->addLayout(anchors);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btOk);
  buttons->addWidget(btCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(buttons);
  resize(266, 174);
  TranslateForm(this);
}

void TfmCanvasSize::FormActivate() {
  edWidth->setValue(NewWidth);
  edHeight->setValue(NewHeight);
  // The reverse of the numbering in the constructor: VAnchor 'B' and HAnchor 'C' give 2 * 3 + 1 =
  // 7, which is btCB.
  Anchors[static_cast<size_t>(Position(Rows, VAnchor) * 3 + Position(Columns, HAnchor))]
      ->SetDown(true);
  PaintAnchors();
}

void TfmCanvasSize::PaintAnchors() {
  for (auto* button : Anchors) button->SetColor(button->Down() ? clWhite : clBtnFace);
}

bool TfmCanvasSize::FormCloseQuery() {
  // A side of exactly 256 passes without a question. The fields are written only after the answer,
  // so a refusal leaves them as they were.
  if ((edWidth->value() > 256 || edHeight->value() > 256) && !ConfirmAbove256()) return false;
  NewWidth = edWidth->value();
  NewHeight = edHeight->value();
  // If no anchor is down, both letters keep their former values.
  for (int i = 0; i < 9; ++i) {
    if (!Anchors[static_cast<size_t>(i)]->Down()) continue;
    HAnchor = Columns[i % 3];
    VAnchor = Rows[i / 3];
  }
  return true;
}

void TfmCanvasSize::done(int result) {
  // QDialog's accept ends in done, so a refused size can keep the dialog open here. Cancel skips
  // the query and closes at once.
  if (result == QDialog::Accepted && !FormCloseQuery()) return;
  QDialog::done(result);
}

bool AskCanvasSize(int& width, int& height, char& hAnchor, char& vAnchor) {
  TfmCanvasSize dialog(fmMain);
  dialog.NewWidth = width;
  dialog.NewHeight = height;
  dialog.lbWidth0->setNum(width);
  dialog.lbHeight0->setNum(height);
  dialog.HAnchor = hAnchor;
  dialog.VAnchor = vAnchor;
  CenterOverMainForm(&dialog);
  // Has to follow the assignments above, as it fills the edits and presses the anchor from those
  // fields.
  dialog.FormActivate();
  if (RunDialog(dialog) != QDialog::Accepted) return false;
  width = dialog.NewWidth;
  height = dialog.NewHeight;
  hAnchor = dialog.HAnchor;
  vAnchor = dialog.VAnchor;
  return true;
}
