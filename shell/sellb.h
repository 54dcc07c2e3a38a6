// Choosing one entry from a list.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

class QLabel;
class QListWidget;
class QPushButton;

class TfmListBoxSelect : public QDialog {
public:
  explicit TfmListBoxSelect(QWidget* owner);
  void accept() override;
  QLabel* lbText;
  QListWidget* ListBox;
  QPushButton* btOk;
  QPushButton* btCancel;
};

// The chosen index after OK (or a double click), -1 after Cancel. An empty caption keeps
// "Select from list"; an empty label text shrinks the label.
int SelectFromList(const std::string& caption, const std::string& labelText,
                   const std::vector<std::string>& items, int startIndex);
