// The Options dialog: the settings of config.ini that the user edits, on five pages.
#pragma once

#include <QDialog>

#include "platform/Colors.h"

class QCheckBox;
class QComboBox;
class QMenu;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QWidget;

class TfmConfiguration : public QDialog {
public:
  explicit TfmConfiguration(QWidget* owner);

  QTabWidget* pc;
  QCheckBox* cbiif;
  QRadioButton *rbCreateNothing, *rbCreateImage;
  QPushButton *btBack1, *btBack4, *btBack8;
  QMenu* pmBack1;
  QComboBox* cbXpmCharType;
  QCheckBox* cbStoreSaveFileExt;
  QRadioButton *rbPasteSelection, *rbPasteMetafile, *rbPasteBitmap;
  QCheckBox *cbShowMMI, *cbCustomToolbar, *cbSaveWinSize;
  QPushButton* btCustomToolbar;
  QComboBox* cbResampleFilter;
  QPushButton *btDefault, *btOK, *btCancel;

  // The dialog's own copies of the colours and styles.
  TColor Back1 = 0, Back4 = 0, Back8 = 0, WorkSpace = 0;
  int TransparencyStyle = 0, PreviewStyle = 0, ListStyle = 0;
  TColor Transparency = 0, Transparency2 = 0, Preview = 0, Preview2 = 0, List = 0, List2 = 0;
  std::string FileCustomToolbar;

  void LoadOptions();
  void ApplyOptions();
  void SetDefaults();

private:
  void ShowBackColors();
};

// Shows the dialog on a page; true (and the settings applied and saved) after OK.
bool ShowOptions(int page);
