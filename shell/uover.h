// The overwrite question of the export of every image: an existing file, the image that would
// replace it, and six answers.
#pragma once

#include <QDialog>
#include <string>

class QLabel;

class TfmOver : public QDialog {
public:
  // The dialog's results (QDialog codes 0 and 1 are never used).
  enum TAnswer { Cancel = 10, RenameAuto, Overwrite, Skip, OverwriteAll, SkipAll };

  explicit TfmOver(QWidget* owner = nullptr);
  QLabel* lbFile;
  QLabel* lbSource;
  // "Existing file: path" and "Source: text", then the modal run; Cancel when closed.
  TAnswer Ask(const std::string& path, const std::string& source);
};
