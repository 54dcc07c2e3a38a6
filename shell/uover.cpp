/*
 * Asks what to do about an existing file and returns one of six answers. Each button closes the
 * dialog with its TAnswer as the result code; Ask sets the texts, runs the dialog and turns that
 * code back into an answer.
 */
#include "shell/uover.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/Messages.h"
#include "shell/UiServices.h"

TfmOver::TfmOver(QWidget* owner) : QDialog(owner) {
  setObjectName("fmOver");
  setWindowTitle(QString::fromStdString(Msg(sWarning)));
  auto* layout = new QVBoxLayout(this);
  lbFile = new QLabel(this);
  lbSource = new QLabel(this);
  layout->addWidget(lbFile);
  layout->addWidget(lbSource);
  auto* buttons = new QGridLayout;
  const struct {
    const char* Text;
    TAnswer Answer;
  } items[] = {{"&Overwrite", Overwrite}, {"&Skip", Skip},         {"&Rename auto", RenameAuto},
               {"Overwrite &all", OverwriteAll}, {"S&kip all", SkipAll}, {"&Cancel", Cancel}};
  int i = 0;
  for (const auto& item : items) {
    auto* button = new QPushButton(item.Text, this);
    button->setObjectName(QString("bt%1").arg(static_cast<int>(item.Answer)));
    // The loop's item refers to a local array that is gone when a button is clicked, so the lambda
    // holds a copy.
    const TAnswer answer = item.Answer;
    connect(button, &QPushButton::clicked, this, [this, answer] { done(answer); });
    buttons->addWidget(button, i / 3, i % 3);
    ++i;
  }
  layout->addLayout(buttons);
}

TfmOver::TAnswer TfmOver::Ask(const std::string& path, const std::string& source) {
  lbFile->setText(QString::fromStdString(Msg(31) + ": " + path));
  lbSource->setText(QString::fromStdString(Msg(32) + ": " + source));
  const int result = RunDialog(*this);
  // Escape ends with QDialog's 0, outside 10 to 15, and so counts as Cancel.
  return result >= Cancel && result <= SkipAll ? static_cast<TAnswer>(result) : Cancel;
}
