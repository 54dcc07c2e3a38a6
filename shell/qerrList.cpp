/*
 * Shows a batch's messages in a modal, read-only text window, built anew for each call and gone
 * when ShowErrorList returns.
 */
#include "shell/qerrList.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/Main.h"
#include "shell/UiServices.h"

TfmErrList::TfmErrList(QWidget* owner) : QDialog(owner) {
  setObjectName("fmErrList");
  setWindowTitle("Errors");
  resize(444, 218);
  me = new QPlainTextEdit(this);
  me->setObjectName("me");
  me->setReadOnly(true);
  // Without wrapping, one message stays one row, and long ones scroll sideways.
  me->setLineWrapMode(QPlainTextEdit::NoWrap);
  btOk = new QPushButton("Close", this);
  btOk->setObjectName("btOk");
  btOk->setDefault(true);
  connect(btOk, &QPushButton::clicked, this, &QDialog::accept);
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(btOk);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(me);
  layout->addLayout(row);
}

void ShowErrorList(const std::vector<std::string>& lines) {
  TfmErrList dialog(fmMain);
  QStringList text;
  for (const auto& l : lines) text << QString::fromStdString(l);
  // Joined by line breaks, so a message that contains a break itself takes several rows.
  dialog.me->setPlainText(text.join('\n'));
  RunDialog(dialog);
}
