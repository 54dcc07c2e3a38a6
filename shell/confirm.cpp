/*
 * Shows a modal OK and Cancel box with a tick that lets the user switch the question off. Both
 * public functions go through RunConfirm and differ just in the caption. It builds a TfmConfirm on
 * the stack, fills in the text, runs it and writes the tick back into the caller's ask flag.
 * Storing that flag, and skipping the call once it is false, is left to the caller.
 */
#include "shell/confirm.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "shell/Main.h"
#include "shell/Messages.h"
#include "shell/UiServices.h"

TfmConfirm::TfmConfirm(QWidget* owner) : QDialog(owner) {
  setObjectName("fmConfirm");
  setWindowTitle("Confirmation");
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  setFixedSize(364, 117);
  img = new QLabel(this);
  img->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
  lb = new QLabel(this);
  lb->setObjectName("lb");
  lb->setWordWrap(true);
  cbFuture = new QCheckBox("&Do not prompt in the future", this);
  cbFuture->setObjectName("cbFuture");
  cbFuture->hide();
  btOk = new QPushButton("OK", this);
  btOk->setObjectName("btOk");
  btOk->setDefault(true);
  btCancel = new QPushButton("Cancel", this);
  btCancel->setObjectName("btCancel");
  connect(btOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* top = new QHBoxLayout;
  top->addWidget(img, 0, Qt::AlignTop);
  top->addWidget(lb, 1);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(cbFuture);
  bottom->addStretch();
  bottom->addWidget(btOk);
  bottom->addWidget(btCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top, 1);
  layout->addLayout(bottom);
  // Comes last, when the fixed captions exist. RunConfirm sets the message and any caption of its
  // own afterwards.
  TranslateForm(this);
}

namespace {

// An empty caption keeps the title the constructor gave the box.
bool RunConfirm(const std::string& text, bool& ask, const std::string& caption) {
  TfmConfirm dialog(fmMain);
  if (!caption.empty()) dialog.setWindowTitle(QString::fromStdString(caption));
  dialog.lb->setText(QString::fromStdString(text));
  dialog.cbFuture->setVisible(ask);
  const bool shown = ask;
  dialog.btOk->setFocus();
  // Returns before ask is touched, so a tick followed by Cancel has no effect.
  if (RunDialog(dialog) != QDialog::Accepted) return false;
  // Needed because a hidden box is unticked: without the test, an ask of false would come back as
  // true.
  if (shown) ask = !dialog.cbFuture->isChecked();
  return true;
}

}  // namespace

bool ConfirmDoNotAsk(const std::string& text, bool& ask) { return RunConfirm(text, ask, ""); }

bool InformDoNotAsk(const std::string& text, bool& ask) {
  return RunConfirm(text, ask, Msg(sInformation));
}
