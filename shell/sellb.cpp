/*
 * Lets the user choose one entry of a list in a modal dialog and returns its index. SelectFromList
 * fills a fresh dialog and runs it; the Ok button and a double click both end in accept, which
 * checks that a row is selected.
 */
#include "shell/sellb.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/Main.h"
#include "shell/Messages.h"
#include "shell/UiServices.h"

TfmListBoxSelect::TfmListBoxSelect(QWidget* owner) : QDialog(owner) {
  setObjectName("fmListBoxSelect");
  setWindowTitle("Select from list");
  resize(294, 253);
  lbText = new QLabel(this);
  lbText->setObjectName("lbText");
  lbText->setAlignment(Qt::AlignCenter);
  lbText->setFixedHeight(26);
  ListBox = new QListWidget(this);
  ListBox->setObjectName("ListBox");
  btOk = new QPushButton("Ok", this);
  btOk->setObjectName("btOk");
  btOk->setDefault(true);
  btCancel = new QPushButton("Cancel", this);
  btCancel->setObjectName("btCancel");
  connect(btOk, &QPushButton::clicked, this, &TfmListBoxSelect::accept);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(ListBox, &QListWidget::itemDoubleClicked, this, &TfmListBoxSelect::accept);
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(btOk);
  row->addWidget(btCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lbText);
  layout->addWidget(ListBox, 1);
  layout->addLayout(row);
}

void TfmListBoxSelect::accept() {
  // A list with entries needs a selection, or the warning appears and the dialog stays open. An
  // empty list may be accepted, since nothing could be selected; SelectFromList then returns -1,
  // as after Cancel.
  if (ListBox->currentRow() < 0 && ListBox->count() > 0) {
    MessageBoxes().Show(this, Msg(sListItemNotSelected), Msg(sWarning), TMsgIcon::Warning, mbOK);
    return;
  }
  QDialog::accept();
}

int SelectFromList(const std::string& caption, const std::string& labelText,
                   const std::vector<std::string>& items, int startIndex) {
  TfmListBoxSelect dialog(fmMain);
  if (!caption.empty()) dialog.setWindowTitle(QString::fromStdString(caption));
  if (labelText.empty()) dialog.lbText->setFixedHeight(12);
  dialog.lbText->setText(QString::fromStdString(labelText));
  for (const auto& i : items) dialog.ListBox->addItem(QString::fromStdString(i));
  // Tested after the entries are added, as the count is the limit. An index out of range, such as
  // -1, preselects nothing.
  if (startIndex >= 0 && startIndex < dialog.ListBox->count())
    dialog.ListBox->setCurrentRow(startIndex);
  if (RunDialog(dialog) != QDialog::Accepted) return -1;
  return dialog.ListBox->currentRow();
}
