/*
 * Shows the program's options on five tabs and writes them to the configuration on OK. ShowOptions
 * controls the order: it builds the dialog, fills the list of char types, calls LoadOptions, runs
 * the dialog, and only when it is accepted calls ApplyOptions and has the main window save. In
 * between, the settings live in the widgets and in plain fields of the dialog, some of which have
 * no control that edits them. SetDefaults changes these same widgets and fields, but writes the
 * new-image values straight to the configuration.
 */
#include "shell/ucfg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "base/Paths.h"
#include "platform/System.h"
#include "shell/Config.h"
#include "shell/Main.h"
#include "shell/Messages.h"
#include "shell/UiServices.h"

namespace {

// The position in this list is the number stored as ResampleFilter, so reordering it would change
// the meaning of saved settings. SetDefaults picks 6, which is Mitchell.
const char* const FilterNames[] = {"None", "Triangle", "Hermite", "Bell", "BSpline",
                                   "Lanczos3", "Mitchell", "Nearest", "Linear"};

// The group box must already have its layout, as the new button is added to it without a test.
QRadioButton* Radio(QGroupBox* group, const char* text, QButtonGroup* buttons) {
  auto* r = new QRadioButton(text, group);
  buttons->addButton(r);
  group->layout()->addWidget(r);
  return r;
}

// A row of the Editor page: its colour pickers come with the picker dialogs.
void ColourRow(QVBoxLayout* page, const char* text) {
  // The label and the button are made without a parent; they get one when the row joins the page's
  // layout.
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(text));
  row->addStretch();
  auto* more = new QPushButton("...");
  more->setFixedWidth(28);
  more->setEnabled(false);
  row->addWidget(more);
  page->addLayout(row);
}

}  // namespace

TfmConfiguration::TfmConfiguration(QWidget* owner) : QDialog(owner) {
  setObjectName("fmConfiguration");
  setWindowTitle("Options");
  pc = new QTabWidget(this);

  // Like the other pages this one has no parent at first; addTab hands it to the tab widget.
  auto* creating = new QWidget;
  auto* cl = new QVBoxLayout(creating);
  cbiif = new QCheckBox("&Choose an initial image format when creating a new  image");
  cbiif->setObjectName("cbiif");
  cl->addWidget(cbiif);
  auto* startup = new QGroupBox("Create at startup");
  startup->setObjectName("rgCreateAtStartup");
  startup->setLayout(new QVBoxLayout);
  auto* startupButtons = new QButtonGroup(startup);
  rbCreateNothing = Radio(startup, "&Nothing", startupButtons);
  rbCreateImage = Radio(startup, "&Image", startupButtons);
  cl->addWidget(startup);
  cl->addStretch();
  pc->addTab(creating, "Creating");

  auto* editor = new QWidget;
  auto* el = new QVBoxLayout(editor);
  for (const char* t : {"Transparent color", "Editor workspace color", "Preview pane background",
                        "Frame list background"})
    ColourRow(el, t);
  el->addStretch();
  pc->addTab(editor, "Editor");

  auto* exportPage = new QWidget;
  auto* xl = new QVBoxLayout(exportPage);
  auto* back = new QGroupBox("Bitmap background colors");
  auto* bl = new QVBoxLayout(back);
  bl->addWidget(new QLabel("Icon color formats:"));
  btBack1 = new QPushButton("Monochrome (1 bit)");
  pmBack1 = new QMenu(btBack1);
  QAction* black = pmBack1->addAction("&Black");
  QAction* white = pmBack1->addAction("&White");
  black->setCheckable(true);
  white->setCheckable(true);
  // The menu changes only the dialog's Back1 and the caption; the configuration gets the value in
  // ApplyOptions.
  connect(black, &QAction::triggered, this, [this] { Back1 = 0x000000; ShowBackColors(); });
  connect(white, &QAction::triggered, this, [this] { Back1 = 0xFFFFFF; ShowBackColors(); });
  // The ticks are set each time the menu opens, because a click flips a checkable item by itself
  // and LoadOptions and SetDefaults change Back1 without the menu. Any value but 0 counts as
  // white.
  connect(pmBack1, &QMenu::aboutToShow, this, [this, black, white] {
    black->setChecked(Back1 == 0x000000);
    white->setChecked(Back1 != 0x000000);
  });
  btBack1->setMenu(pmBack1);
  btBack4 = new QPushButton("16-colors (4 bits)");
  btBack8 = new QPushButton("256-colors and more");
  btBack4->setEnabled(false);  // the colour pickers come with their dialogs
  btBack8->setEnabled(false);
  for (auto* b : {btBack1, btBack4, btBack8}) bl->addWidget(b);
  xl->addWidget(back);
  auto* form = new QFormLayout;
  // Left empty here: ShowOptions adds the entries, and must do so before LoadOptions looks for the
  // stored word among them.
  cbXpmCharType = new QComboBox;
  form->addRow("XPM/XBM char type", cbXpmCharType);
  xl->addLayout(form);
  cbStoreSaveFileExt = new QCheckBox("Store file format in \"Save File\" dialog");
  xl->addWidget(cbStoreSaveFileExt);
  xl->addStretch();
  pc->addTab(exportPage, "Export");

  auto* import = new QWidget;
  auto* il = new QVBoxLayout(import);
  auto* paste = new QGroupBox("Paste images from clipboard");
  paste->setLayout(new QVBoxLayout);
  auto* pasteButtons = new QButtonGroup(paste);
  rbPasteSelection = Radio(paste, "by Selection", pasteButtons);
  rbPasteMetafile = Radio(paste, "as Metafile", pasteButtons);
  rbPasteBitmap = Radio(paste, "as Bitmap", pasteButtons);
  il->addWidget(paste);
  il->addStretch();
  pc->addTab(import, "Import");

  auto* tuning = new QWidget;
  auto* tl = new QVBoxLayout(tuning);
  cbShowMMI = new QCheckBox("&Show images in the main menu");
  tl->addWidget(cbShowMMI);
  auto* customRow = new QHBoxLayout;
  cbCustomToolbar = new QCheckBox("Custom toolbar buttons");
  btCustomToolbar = new QPushButton("...");
  btCustomToolbar->setFixedWidth(28);
  btCustomToolbar->setToolTip("Open image list");
  connect(btCustomToolbar, &QPushButton::clicked, this, [this] {
    TFileDialogState dialog;
    dialog.Filter = "Images (*.bmp;*.png)|*.bmp;*.png|Windows bitmaps (*.bmp)|*.bmp|PNG images "
                    "(*.png)|*.png";
    // The path is kept in its shortened form, so it is expanded for the file test and the dialog
    // and shortened again afterwards. A file that no longer exists isn't offered, and cancelling
    // the file dialog keeps the old path.
    const std::string current = ExpandProgramPath(FileCustomToolbar);
    if (FileExists(current)) dialog.FileName = current;
    if (RunOpenDialog(this, dialog)) FileCustomToolbar = ShortenProgramPath(dialog.FileName);
  });
  customRow->addWidget(cbCustomToolbar);
  customRow->addWidget(btCustomToolbar);
  customRow->addStretch();
  tl->addLayout(customRow);
  cbSaveWinSize = new QCheckBox("Save &window size and position");
  tl->addWidget(cbSaveWinSize);
  auto* filterForm = new QFormLayout;
  cbResampleFilter = new QComboBox;
  for (const char* f : FilterNames) cbResampleFilter->addItem(f);
  filterForm->addRow("Screen &resample filter", cbResampleFilter);
  tl->addLayout(filterForm);
  tl->addStretch();
  pc->addTab(tuning, "Tuning");

  btDefault = new QPushButton("Default");
  btDefault->setObjectName("btDefault");
  btOK = new QPushButton("OK");
  btOK->setObjectName("btOK");
  btOK->setDefault(true);
  btCancel = new QPushButton("Cancel");
  btCancel->setObjectName("btCancel");
  connect(btDefault, &QPushButton::clicked, this, &TfmConfiguration::SetDefaults);
  connect(btOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btDefault);
  buttons->addStretch();
  buttons->addWidget(btOK);
  buttons->addWidget(btCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pc);
  layout->addLayout(buttons);
  setFixedSize(sizeHint());
}

void TfmConfiguration::ShowBackColors() {
  btBack1->setText(Back1 == 0 ? "Monochrome (1 bit): Black" : "Monochrome (1 bit): White");
}

void TfmConfiguration::LoadOptions() {
  // Settings without a control that edits them, such as Back4 or WorkSpace, are copied into the
  // dialog's fields as well. ApplyOptions writes every one of these fields back, so one that
  // wasn't loaded here would overwrite the configuration with a wrong value.
  const TConfig& c = Cfg();
  cbiif->setChecked(c.ChooseInitalImageFormat);
  (c.CreateAtStartup == 1 ? rbCreateImage : rbCreateNothing)->setChecked(true);
  Back1 = c.Back1bpp;
  Back4 = c.Back4bpp;
  Back8 = c.Back8bpp;
  WorkSpace = c.WorkSpace;
  TransparencyStyle = c.TransparencyStyle;
  Transparency = c.Transparency;
  Transparency2 = c.Transparency2;
  PreviewStyle = c.PreviewBGStyle;
  Preview = c.Preview;
  Preview2 = c.Preview2;
  ListStyle = c.ListBGStyle;
  List = c.List;
  List2 = c.List2;
  FileCustomToolbar = c.FileCustomToolbar;
  ShowBackColors();
  // findText gives -1 for a word that isn't in the list, and the box then shows no entry.
  // ApplyOptions tests for this and keeps the stored word.
  cbXpmCharType->setCurrentIndex(cbXpmCharType->findText(QString::fromStdString(c.xpmchartype)));
  cbStoreSaveFileExt->setChecked(c.StoreSaveFileExt);
  (c.PasteImageAs == 1 ? rbPasteMetafile : c.PasteImageAs == 2 ? rbPasteBitmap : rbPasteSelection)
      ->setChecked(true);
  cbShowMMI->setChecked(c.ShowMMI);
  cbCustomToolbar->setChecked(c.CustomToolbar);
  cbSaveWinSize->setChecked(c.SaveWinSize);
  cbResampleFilter->setCurrentIndex(c.ResampleFilter);
}

void TfmConfiguration::ApplyOptions() {
  // The counterpart of LoadOptions: a setting added to one has to be added to the other.
  TConfig& c = Cfg();
  c.ChooseInitalImageFormat = cbiif->isChecked();
  // Any stored value other than 1 was shown as "Nothing" and is written back as 0.
  c.CreateAtStartup = rbCreateImage->isChecked() ? 1 : 0;
  c.Back1bpp = Back1;
  c.Back4bpp = Back4;
  c.Back8bpp = Back8;
  c.WorkSpace = WorkSpace;
  c.TransparencyStyle = TransparencyStyle;
  c.Transparency = Transparency;
  c.Transparency2 = Transparency2;
  c.PreviewBGStyle = PreviewStyle;
  c.Preview = Preview;
  c.Preview2 = Preview2;
  c.ListBGStyle = ListStyle;
  c.List = List;
  c.List2 = List2;
  if (cbXpmCharType->currentIndex() >= 0) c.xpmchartype = cbXpmCharType->currentText().toStdString();
  c.StoreSaveFileExt = cbStoreSaveFileExt->isChecked();
  // 0 means by selection, 1 metafile and 2 bitmap; 1 and 2 are also what AskPasteFormat puts in
  // pasteSetting.
  c.PasteImageAs = rbPasteMetafile->isChecked() ? 1 : rbPasteBitmap->isChecked() ? 2 : 0;
  c.ShowMMI = cbShowMMI->isChecked();
  c.CustomToolbar = cbCustomToolbar->isChecked();
  c.FileCustomToolbar = FileCustomToolbar;
  c.SaveWinSize = cbSaveWinSize->isChecked();
  // A stored number outside the list leaves the box without a selection, with index -1, which
  // becomes 0 or "None" here.
  c.ResampleFilter = std::max(0, cbResampleFilter->currentIndex());
  if (c.IconMask.empty()) c.IconMask = DefaultIconMask;
}

void TfmConfiguration::SetDefaults() {
  // Most defaults go only to the dialog's fields and widgets, so they take effect with OK and are
  // dropped by Cancel. FileCustomToolbar keeps its path; only the check box for it is cleared
  // further down.
  Back1 = 0xFFFFFF;
  Back4 = Back8 = 0xC0C0C0;
  cbiif->setChecked(true);
  rbCreateImage->setChecked(true);
  cbShowMMI->setChecked(DefaultMenuImages());
  cbSaveWinSize->setChecked(true);
  rbPasteSelection->setChecked(true);
  TransparencyStyle = 3;
  Transparency = 0xFFFFFF;
  Transparency2 = 0xCCCCCC;
  ListStyle = PreviewStyle = 0;
  List = Preview = clBtnFace;
  List2 = Preview2 = 0xFFFFFF;
  WorkSpace = clAppWorkSpace;
  cbStoreSaveFileExt->setChecked(true);
  cbResampleFilter->setCurrentIndex(6);
  cbCustomToolbar->setChecked(false);
  // The text has to match an entry of XpmCharTypes, otherwise the box is left without a selection.
  cbXpmCharType->setCurrentIndex(cbXpmCharType->findText("static const unsigned"));
  // The new-image defaults change at once, also when the dialog is then cancelled.
  TConfig& c = Cfg();
  c.NewIconW = 32;
  c.NewIconH = 32;
  c.NewIconBPP = 24;
  c.NewIconPal.clear();
  // Back1 was set above without the menu, so the caption on its button has to be brought up to
  // date here.
  ShowBackColors();
  update();
}

bool ShowOptions(int page) {
  TfmConfiguration dialog(fmMain);
  TranslateForm(&dialog);
  // These words are C source text, so they are added only after TranslateForm has gone over the
  // dialog.
  for (const char* word : XpmCharTypes) dialog.cbXpmCharType->addItem(word);
  dialog.pc->setCurrentIndex(page);
  dialog.LoadOptions();
  // On Cancel nothing is applied or saved by this function, and false tells the caller so.
  if (RunDialog(dialog) != QDialog::Accepted) return false;
  dialog.ApplyOptions();
  if (fmMain) fmMain->SaveConfig();
  return true;
}
