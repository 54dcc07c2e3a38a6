/*
 * Asks in which of two formats the clipboard is pasted, and remembers the answer in the ini file.
 * The constructor preselects the stored answer, accept writes the new one, and AskPasteFormat runs
 * the dialog and turns its widgets into the two output values. The tick against further prompts
 * isn't stored here but handed to the caller through pasteSetting.
 */
#include "shell/uSelPaste.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "platform/IniFiles.h"
#include "shell/Config.h"
#include "shell/Main.h"
#include "shell/Messages.h"
#include "shell/UiServices.h"

TfmSelPaste::TfmSelPaste(QWidget* owner) : QDialog(owner) {
  setObjectName("fmSelPaste");
  setWindowTitle("Paste from Clipboard");
  setFixedSize(252, 117);
  rg = new QGroupBox("Paste as", this);
  rg->setObjectName("rg");
  rbMetafile = new QRadioButton("&Metafile", rg);
  rbBitmap = new QRadioButton("&Bitmap", rg);
  auto* group = new QButtonGroup(rg);
  group->addButton(rbMetafile);
  group->addButton(rbBitmap);
  auto* radios = new QVBoxLayout(rg);
  radios->addWidget(rbMetafile);
  radios->addWidget(rbBitmap);
  cbFuture = new QCheckBox("&Do not prompt in the future", this);
  cbFuture->setObjectName("cbFuture");
  btOk = new QPushButton("OK", this);
  btOk->setObjectName("btOk");
  btOk->setDefault(true);
  btCancel = new QPushButton("Cancel", this);
  btCancel->setObjectName("btCancel");
  connect(btOk, &QPushButton::clicked, this, &TfmSelPaste::accept);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(btOk);
  buttons->addWidget(btCancel);
  buttons->addStretch();
  auto* top = new QHBoxLayout;
  top->addWidget(rg, 1);
  top->addLayout(buttons);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(cbFuture);
  TranslateForm(this);
  // Bitmap is the choice as long as nothing has been stored.
  TIniFile ini(GetConfigPath());
  (ini.ReadBool("Last", "PasteAsBMP", true) ? rbBitmap : rbMetafile)->setChecked(true);
}

void TfmSelPaste::accept() {
  // OK does nothing while neither button is checked, so the caller can rely on a choice after
  // Accepted.
  if (!rbMetafile->isChecked() && !rbBitmap->isChecked()) return;
  try {
    TIniFile ini(GetConfigPath());
    ini.WriteBool("Last", "PasteAsBMP", rbBitmap->isChecked());
  } catch (const Exception&) {
    // The choice still holds for this paste.
  }
  QDialog::accept();
}

bool AskPasteFormat(bool& asMetafile, int& pasteSetting) {
  TfmSelPaste dialog(fmMain);
  if (RunDialog(dialog) != QDialog::Accepted) {
    pasteSetting = 0;
    return false;
  }
  asMetafile = dialog.rbMetafile->isChecked();
  // Without the tick pasteSetting keeps the value that the caller passed in.
  if (dialog.cbFuture->isChecked()) pasteSetting = asMetafile ? 1 : 2;
  return true;
}
