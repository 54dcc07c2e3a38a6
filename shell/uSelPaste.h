// Choosing whether the clipboard is pasted as a metafile or as a bitmap.
#pragma once

#include <QDialog>

class QCheckBox;
class QGroupBox;
class QPushButton;
class QRadioButton;

class TfmSelPaste : public QDialog {
public:
  explicit TfmSelPaste(QWidget* owner);
  void accept() override;
  QGroupBox* rg;
  QRadioButton* rbMetafile;
  QRadioButton* rbBitmap;
  QCheckBox* cbFuture;
  QPushButton* btOk;
  QPushButton* btCancel;
};

// OK: asMetafile from the choice; with "Do not prompt" ticked pasteSetting becomes 1
// (metafile) or 2 (bitmap). Cancel: pasteSetting becomes 0, false.
bool AskPasteFormat(bool& asMetafile, int& pasteSetting);
