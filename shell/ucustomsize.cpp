/*
 * Asks for two side lengths from 1 to 255 in a small modal dialog. The constructor builds the
 * edits and buttons with a title and bounds of its own; AskCustomGridSize reuses that dialog for
 * the grid, changing the title, lower bound and values before it is shown. The caller's width and
 * height are written only after OK.
 */
#include "shell/ucustomsize.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "shell/DialogControls.h"
#include "shell/Main.h"
#include "shell/Messages.h"
#include "shell/UiServices.h"

TfmCustomSize::TfmCustomSize(QWidget* owner) : QDialog(owner) {
  setObjectName("fmCustomSize");
  setWindowTitle("Select Custom Icon Size");
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  auto* group = new QGroupBox("Size", this);
  edW = MakeSpinEdit(group, "edW", 1, 255);
  edW->setValue(20);
  edH = MakeSpinEdit(group, "edH", 1, 255);
  edH->setValue(20);
  auto* lbW = new QLabel("&Width", group);
  lbW->setBuddy(edW);
  auto* lbH = new QLabel("&Height", group);
  lbH->setBuddy(edH);
  auto* grid = new QGridLayout(group);
  grid->addWidget(lbW, 0, 0);
  grid->addWidget(edW, 0, 1);
  grid->addWidget(lbH, 0, 2);
  grid->addWidget(edH, 0, 3);
  MakeOkCancel(this, btOk, btCancel);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btOk);
  buttons->addWidget(btCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group);
  layout->addLayout(buttons);
  resize(266, 107);
  TranslateForm(this);
}

bool AskCustomGridSize(int& width, int& height) {
  TfmCustomSize dialog(fmMain);
  dialog.setWindowTitle("Select Custom Grid Size");
  // The lower bound must drop to 0 before the values go in: QSpinBox raises a value below its
  // minimum, so a side of 0 would turn into 1.
  dialog.edW->setMinimum(0);
  dialog.edH->setMinimum(0);
  dialog.edW->setValue(width);
  dialog.edH->setValue(height);
  CenterOverMainForm(&dialog);
  if (RunDialog(dialog) != QDialog::Accepted) return false;
  width = dialog.edW->value();
  height = dialog.edH->value();
  return true;
}
