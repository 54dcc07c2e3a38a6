// A question or information box that can stop asking.
#pragma once

#include <QDialog>
#include <string>

class QCheckBox;
class QLabel;
class QPushButton;

class TfmConfirm : public QDialog {
public:
  explicit TfmConfirm(QWidget* owner);
  QLabel* img;
  QLabel* lb;
  QCheckBox* cbFuture;
  QPushButton* btOk;
  QPushButton* btCancel;
};

// The box "Do not prompt in the future" shows while ask is true. OK: true, and (when the box
// was shown) ask becomes "box not ticked". Cancel: false, ask unchanged.
bool ConfirmDoNotAsk(const std::string& text, bool& ask);
// The same captioned "Information".
bool InformDoNotAsk(const std::string& text, bool& ask);
