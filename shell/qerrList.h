// The error-list window: one line per failure of a batch.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

class QPlainTextEdit;
class QPushButton;

class TfmErrList : public QDialog {
public:
  explicit TfmErrList(QWidget* owner);
  QPlainTextEdit* me;
  QPushButton* btOk;
};

void ShowErrorList(const std::vector<std::string>& lines);
